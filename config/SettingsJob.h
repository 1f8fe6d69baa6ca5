#pragma once

#include "config/SettingTable.h"
#include "frames/LineJob.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace Config
{

// Why a job ended before its last exchange.
struct JobFailure {
    enum class Kind {
        NoReply,     // nothing, or bytes that are no reply to the request (see fit)
        Exception,   // the module answered with an exception
        Undecodable, // a reply that fits but shows no value
        Refused,     // the job would not go on (see detail)
    };
    Kind kind = Kind::NoReply;
    int station = 0;
    QString setting; // the name of the setting read or written
    ByteArray request;
    ByteArray reply; // what came, if anything
    Frames::Fit fit = Frames::Fit::Incomplete;
    QString detail; // Refused: why

    // "no reply from station 3 to the read of upper.ch1"; without the bytes. In the program's
    // language, and in English whatever the language for what a file keeps.
    QString text() const;
    QString textInEnglish() const;
};

// One exchange of a settings job as it went: the request handed out and what came back for it.
struct JobExchange {
    int tag = -1; // the step's own tag (see SettingsJob::Step)
    ByteArray request;
    // Nullopt while no reply has been taken: the job ended during the exchange (stopped, the
    // connection lost), so the request may or may not have reached the module.
    std::optional<Frames::JobReply> reply;
};

// A line job of reads and writes of named settings, one after the other. A request whose reply
// does not come or does not fit is sent again `retries` times; after that, or after an
// exception reply or a reply that shows nothing, the job ends with its failure: a value is only
// ever taken from the reply to its own request. Every exchange is kept in its journal.
class SettingsJob : public Frames::LineJob
{
public:
    SettingsJob() = default;
    // Steps refer to the job's own results.
    SettingsJob(const SettingsJob &) = delete;
    SettingsJob &operator=(const SettingsJob &) = delete;

    std::optional<Frames::JobRequest> next() override;
    void take(const Frames::JobReply &reply) override;

    const std::optional<JobFailure> &failure() const { return failed; }
    // The exchanges done and the exchanges known so far (for a progress bar).
    int done() const { return exchanges; }
    int total() const { return exchanges + static_cast<int>(steps.size()); }
    // Every request handed out, in order, each attempt of its own.
    const std::vector<JobExchange> &journal() const { return exchanged; }

    // Wait for the start of each reply, in ms.
    int waitMs = 1000;
    int retries = 0;

protected:
    struct Step {
        Request request;
        int station = 0;
        QString setting;
        // The fitting reply; false when it shows nothing.
        std::function<bool(const ByteArray &reply)> answered;
        // When set, called with what came (nothing, or bytes that do not fit) once the retries
        // are used up; true goes on with the job instead of failing it.
        std::function<bool(const ByteArray &reply)> gaveUp;
        // Kept with the step's exchanges in the journal.
        int tag = -1;
    };
    void append(Step step) { steps.push_back(std::move(step)); }
    void prepend(Step step) { steps.push_front(std::move(step)); }
    // Ends the job with failure; no further request goes out.
    void abandon(JobFailure failure) { failed = std::move(failure); }
    // A read of setting at station whose shown value goes to `shown`.
    Step readStep(const Setting &setting, int station,
                  std::function<void(const QString &value)> shown) const;

private:
    void fail(JobFailure::Kind kind, const Step &step, const Frames::JobReply &reply);

    std::deque<Step> steps;
    int attempt = 0;
    int exchanges = 0;
    std::optional<JobFailure> failed;
    std::vector<JobExchange> exchanged;
};

} // namespace Config
