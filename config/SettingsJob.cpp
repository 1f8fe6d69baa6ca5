/*
 * Runs queued requests one at a time: next hands out the front step's frame, and take judges the
 * reply, then drops the step, keeps it for another attempt or ends the job. The step's callbacks
 * run inside take and may queue further steps. Once a failure is set, next returns nothing and
 * take ignores what it is given.
 */
#include "config/SettingsJob.h"

namespace Config
{

namespace
{
// The setting goes in with its own leading space, so an empty name leaves no gap: station 3 and
// "upper.ch1" give "no reply from station 3 to upper.ch1".
QString describe(const JobFailure &failure, bool english)
{
    const auto say = [english](const char *text) {
        return english ? QString::fromLatin1(text) : translated(text);
    };
    const QString to = failure.setting.isEmpty()
                           ? QString()
                           : say(QT_TRANSLATE_NOOP("Config", " to %1")).arg(failure.setting);
    switch (failure.kind) {
    case JobFailure::Kind::Exception: {
        const int code = exceptionCode(failure.reply).value_or(0);
        return say(QT_TRANSLATE_NOOP("Config", "station %1 answered%2 with %3"))
            .arg(failure.station)
            .arg(to, english ? exceptionTextInEnglish(code) : exceptionText(code));
    }
    case JobFailure::Kind::Undecodable:
        return say(QT_TRANSLATE_NOOP("Config", "the reply of station %1%2 cannot be decoded"))
            .arg(failure.station)
            .arg(to);
    case JobFailure::Kind::Refused:
        return failure.detail;
    case JobFailure::Kind::NoReply:
        break;
    }
    if (failure.reply.empty())
        return say(QT_TRANSLATE_NOOP("Config", "no reply from station %1%2"))
            .arg(failure.station)
            .arg(to);
    return say(QT_TRANSLATE_NOOP("Config", "no fitting reply from station %1%2 (%3)"))
        .arg(failure.station)
        .arg(to, english ? QString::fromLatin1(Frames::fitText(failure.fit))
                         : Frames::fitTextTranslated(failure.fit));
}
} // namespace

QString JobFailure::text() const
{
    return describe(*this, false);
}

QString JobFailure::textInEnglish() const
{
    return describe(*this, true);
}

// Leaves the step in the queue, since take alone removes it; a retry therefore sends the same
// frame under a new journal entry.
std::optional<Frames::JobRequest> SettingsJob::next()
{
    if (failed || steps.empty())
        return std::nullopt;
    // Asked again before its reply, it is the same exchange.
    if (exchanged.empty() || exchanged.back().reply)
        exchanged.push_back({steps.front().tag, steps.front().request.frame, std::nullopt});
    return Frames::JobRequest{steps.front().request.frame, waitMs, std::nullopt};
}

void SettingsJob::take(const Frames::JobReply &reply)
{
    if (failed || steps.empty())
        return;
    // Retries count too, so total() grows by one with each attempt that is repeated.
    ++exchanges;
    if (!exchanged.empty() && !exchanged.back().reply)
        exchanged.back().reply = reply;
    if (reply.fit == Frames::Fit::Fits) {
        // Taken off first: what the step does may put further steps in front.
        const Step step = std::move(steps.front());
        steps.pop_front();
        attempt = 0;
        // A callback that has called abandon must return true, or fail replaces its failure with
        // Undecodable.
        if (step.answered && !step.answered(reply.bytes))
            fail(JobFailure::Kind::Undecodable, step, reply);
        return;
    }
    if (reply.fit == Frames::Fit::Exception) {
        fail(JobFailure::Kind::Exception, steps.front(), reply);
        return;
    }
    // With retries at 2 a step goes out three times: attempt runs 0, 1, 2, and the third miss
    // falls through to gaveUp.
    if (attempt < retries) {
        ++attempt;
        return;
    }
    const Step step = std::move(steps.front());
    steps.pop_front();
    attempt = 0;
    if (!step.gaveUp || !step.gaveUp(reply.bytes))
        fail(JobFailure::Kind::NoReply, step, reply);
}

SettingsJob::Step SettingsJob::readStep(const Setting &setting, int station,
                                        std::function<void(const QString &)> shown) const
{
    // The lambda keeps this pointer, not a copy, so setting must outlive the step.
    const Setting *read = &setting;
    return {readRequest(setting, station),
            station,
            setting.name,
            [read, shown = std::move(shown)](const ByteArray &reply) {
                const std::optional<QString> value = shownValue(*read, reply);
                if (value)
                    shown(*value);
                return value.has_value();
            },
            {},
            -1};
}

void SettingsJob::fail(JobFailure::Kind kind, const Step &step, const Frames::JobReply &reply)
{
    // The last field, detail, stays empty because describe reads it for Refused alone.
    failed =
        JobFailure{kind, step.station, step.setting, step.request.frame, reply.bytes, reply.fit, {}};
}

} // namespace Config
