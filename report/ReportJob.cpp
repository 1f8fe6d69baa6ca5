/*
 * Works through the stations one after another and turns the replies into a report for each. The
 * caller alternates next(), which gives the request to send, with take(), which stores its reply;
 * the sample count moves in take(), so a skipped take() would repeat or drop a step. A station
 * first has its settings read by a SaveJob, then is sampled, then has its raw values read once if
 * a channel showed an error, and is finally held against the expectations by check(). A station
 * with a loop check skips the sampling. Where the job stands is kept in stationIndex, sampling and
 * readingRaw, and the last entry of reports is the station at work.
 */
#include "report/ReportJob.h"

#include "config/SaveJob.h"
#include "live/ChannelSample.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <algorithm>

namespace Report
{

namespace
{

// Readings are tenths: a bound is met within rounding of the decimal text.
constexpr double Slack = 1e-9;

QString readingText(double value)
{
    return QString::number(value, 'f', 1);
}

// Read with function 03, the raw values are the 12-bit converter's, as the window's reading shows.
constexpr std::uint16_t OpenCircuit = 4094;
constexpr std::uint16_t OverRange = 4095;

} // namespace

// The order of the tests is the order of precedence: an interruption outranks whatever was found
// before it, and no answer outranks a failed check.
Verdict StationReport::verdict() const
{
    if (interrupted)
        return Verdict::Incomplete;
    // Such a station takes no samples, so problem alone tells whether it answered and the sample
    // counts play no part.
    if (loopCheck) {
        if (!problem.isEmpty())
            return Verdict::NoAnswer;
        const bool failed = std::any_of(checks.begin(), checks.end(),
                                        [](const Check &check) { return !check.pass; });
        // A loop check whose own verdict is anything but Pass fails the station, even when the
        // checks here all hold.
        return failed || loopCheck->result.verdict() != LoopCheck::Verdict::Pass ? Verdict::Fail
                                                                                 : Verdict::Pass;
    }
    if (!answered())
        return Verdict::NoAnswer;
    const bool failed =
        std::any_of(checks.begin(), checks.end(), [](const Check &check) { return !check.pass; });
    // Missing samples fail the station even when nothing was expected of it, so NotChecked below
    // means that all samples came.
    if (failed || missing() > 0)
        return Verdict::Fail;
    return checks.empty() ? Verdict::NotChecked : Verdict::Pass;
}

QString StationReport::missingText() const
{
    return missing() > 0
               ? QStringLiteral("%1 of %2 samples missing").arg(missing()).arg(samplesSent)
               : QString();
}

// Empty when the setting was not read, which check() reports as "not read".
QString StationReport::value(const QString &name) const
{
    for (const Config::SettingValue &value : saved.values)
        if (value.setting->name == name)
            return value.value;
    return {};
}

ReportJob::ReportJob(ReportOptions options, const Clock &clock)
    : options(std::move(options)), clock(clock)
{
    // Zero or negative samples become 1 and a negative interval 0. The parameters hide the members
    // and have been moved from, hence this->.
    this->options.samples = std::max(this->options.samples, 1);
    this->options.intervalMs = std::max(this->options.intervalMs, 0);
}

// Defined here, where SaveJob is a complete type, as deleting it through the unique_ptr requires.
ReportJob::~ReportJob() = default;

int ReportJob::total() const
{
    // The settings of a station: its identity, every savable setting and its temperature.
    const int settings = 2 + static_cast<int>(std::count_if(
                                 Config::settings().begin(), Config::settings().end(),
                                 [](const Config::Setting &s) { return Config::savable(s); }));
    // Loop-checked stations take no samples, so theirs come off again: 3 stations with 22 settings
    // and 10 samples, one of them loop-checked, give 3 * 32 - 10 = 86.
    const int all = static_cast<int>(options.stations.size()) * (settings + options.samples) -
                    static_cast<int>(options.loopChecks.size()) * options.samples;
    // Raw reads are not in the estimate, so the total grows with the exchanges made rather than
    // fall behind them.
    return std::max(all, exchanges);
}

void ReportJob::beginStation()
{
    StationReport report;
    report.station = options.stations[stationIndex];
    // Its first request goes out as next() returns.
    report.startedAt = QDateTime::currentDateTime();
    // Runs to the end without a break: of several files for one station the last one counts.
    for (const LoopCheckFile &file : options.loopChecks)
        if (file.result.station == report.station)
            report.loopCheck = file;
    // From here reports holds one entry more than stationIndex, which is how next(), take() and
    // connectionLost() know that a station is under way.
    reports.push_back(std::move(report));
    // A job for this station alone, so front() of its results is always this station's.
    reading = std::make_unique<Config::SaveJob>(std::vector<int>{reports.back().station}, true);
    rawAsked = false;
    readingRaw = false;
    reading->waitMs = options.waitMs;
    reading->retries = options.retries;
    sampling = false;
    if (stationStarted)
        stationStarted(reports.back());
}

// Closes the station under way as interrupted and ends the job. What was read so far is kept, but
// check() is not run and stationDone is not called.
void ReportJob::connectionLost()
{
    // No station is under way before the first request or after the last station, so there is no
    // report to mark.
    if (stationIndex >= reports.size())
        return;
    StationReport &report = reports.back();
    // Once sampling has begun, next() has already copied the settings.
    if (!sampling && reading)
        report.saved = reading->stations().front();
    report.temperature = reading->temperatures().front();
    report.interrupted = true;
    report.problem = QStringLiteral("connection lost");
    report.problemShown = QCoreApplication::translate("Report", "connection lost");
    reading.reset();
    sampling = false;
    // Past the end, next() gives no more requests and take() ignores a late reply.
    stationIndex = options.stations.size();
}

// Runs after a failed read too, so settings that were expected but not reached appear as "not
// read".
void ReportJob::finishStation()
{
    StationReport &report = reports.back();
    check(report);
    reading.reset();
    sampling = false;
    // Moved on before the callback, so a connectionLost() called from inside it leaves the
    // finished report alone.
    ++stationIndex;
    if (stationDone)
        stationDone(report);
}

// Gives the next request, or none when all stations are done. It loops because a station can end
// without a request of its own, and the next one then starts in the same call.
std::optional<Frames::JobRequest> ReportJob::next()
{
    while (stationIndex < options.stations.size()) {
        if (reports.size() == stationIndex)
            beginStation();
        StationReport &report = reports.back();
        if (!sampling) {
            // No further request means that the settings are read or that the reading has failed;
            // failure() below tells which.
            if (std::optional<Frames::JobRequest> request = reading->next())
                return request;
            report.saved = reading->stations().front();
            report.temperature = reading->temperatures().front();
            if (reading->failure()) {
                report.problem = reading->failure()->textInEnglish();
                report.problemShown = reading->failure()->text();
                finishStation();
                continue;
            }
            if (report.loopCheck) {
                finishStation();
                continue;
            }
            sampling = true;
        }
        // Counts the samples sent, not those answered, so a silent station still comes to an end.
        if (report.samplesSent >= options.samples) {
            // A channel that read the error value: its converter's raw value may say why.
            const bool errors = std::any_of(report.channels.begin(), report.channels.end(),
                                            [](const ChannelReading &c) { return c.errors > 0; });
            // rawAsked stays set for the station, so the raw values are asked for once and the
            // next call finishes it, whether or not a fitting reply came.
            if (errors && !rawAsked) {
                rawAsked = true;
                readingRaw = true;
                return Frames::JobRequest{Live::rawValuesRequest(report.station), options.waitMs,
                                          std::nullopt};
            }
            finishStation();
            continue;
        }
        // A sample is due an interval after the last one went out: after a stall (a missing
        // sample, a slow line) sampling resumes at the interval rather than catching up.
        Frames::JobRequest request{Live::readAllRequest(report.station), options.waitMs,
                                   std::nullopt};
        // The first sample goes out without a pause. With an interval of 1000 ms, 300 ms since the
        // last one give a pause of 700 ms, and 1400 ms give 0.
        if (report.samplesSent > 0) {
            const auto since = static_cast<std::int64_t>(clock.tickCount() - lastSentAt);
            request.pauseMs =
                static_cast<int>(std::max<std::int64_t>(0, options.intervalMs - since));
        }
        return request;
    }
    return std::nullopt;
}

void ReportJob::take(const Frames::JobReply &reply)
{
    // A reply that comes when no station is under way is dropped and not counted.
    if (stationIndex >= reports.size())
        return;
    ++exchanges;
    // Tested first, because sampling is still true during the raw read.
    if (readingRaw)
        takeRaw(reply);
    else if (sampling)
        takeSample(reply);
    else
        reading->take(reply);
}

void ReportJob::takeSample(const Frames::JobReply &reply)
{
    StationReport &report = reports.back();
    // Counted whether or not the reply fits. The first sample's sending time is the zero of
    // sampleTimes.
    if (report.samplesSent++ == 0)
        firstSentAt = reply.sentAt;
    lastSentAt = reply.sentAt;
    // In seconds: 2500 ms gives 2.5. Kept to 32 bits, the difference stays right when a 32-bit
    // tick count wraps between the two sendings.
    report.sampleTimes.push_back(static_cast<std::uint32_t>(lastSentAt - firstSentAt) / 1000.0);
    // Only a fitting reply is decoded; anything else is a missing sample.
    const Live::ChannelSample sample =
        reply.fit == Frames::Fit::Fits
            ? Live::readAllSample(reply.bytes, report.station, QLocale::c())
            : Live::ChannelSample{};
    const bool answered = sample.outcome == Live::Outcome::Answered;
    report.sampleStatus.push_back(Live::statusText(sample));
    for (std::size_t ch = 0; ch < report.channels.size(); ++ch) {
        ChannelReading &channel = report.channels[ch];
        // A missing sample adds an empty entry, so the trend keeps step with sampleTimes and
        // sampleStatus. An error value is empty here too; only errors tells the two apart.
        channel.trend.push_back(answered ? sample.values[ch] : std::nullopt);
        if (!answered)
            continue;
        // The error value in both languages of the document.
        channel.last = sample.values[ch] ? sample.shown[ch] : QStringLiteral("错误 ERROR");
        if (!sample.values[ch])
            ++channel.errors;
    }
    if (answered) {
        ++report.samplesAnswered;
        report.stats.add(sample.values);
    }
}

void ReportJob::takeRaw(const Frames::JobReply &reply)
{
    // Cleared before the reply is looked at, so an unfit one ends the raw read as well and leaves
    // raw as it was.
    readingRaw = false;
    StationReport &report = reports.back();
    // Three bytes come before the values and each value takes two; a shorter reply would be read
    // past its end.
    if (reply.fit != Frames::Fit::Fits || reply.bytes.size() < 3 + 2 * report.raw.size())
        return;
    // High byte first: 0x0F 0xFE gives 4094.
    for (std::size_t ch = 0; ch < report.raw.size(); ++ch)
        report.raw[ch] =
            static_cast<std::uint16_t>(reply.bytes[3 + 2 * ch] << 8 | reply.bytes[4 + 2 * ch]);
}

// Adds the checks in a fixed order: the loop check's module, the expected readings, the expected
// settings. Each failed check carries its reasons in why.
void ReportJob::check(StationReport &report) const
{
    const StationExpectations expected =
        options.expectations.forStation(report.station, options.stations.size() == 1);
    report.expectedReadings = expected.readings;
    // A check of one module is no proof of another put in its place since.
    if (report.loopCheck && !report.loopCheck->result.identifier.isEmpty()) {
        // A file without an identifier adds no such check; a station whose identifier was not read
        // fails it.
        const QString id = report.loopCheck->result.identifier;
        const bool same = id == report.saved.id;
        report.checks.push_back(
            {QStringLiteral("loopcheck.id"), id, report.saved.id, same,
             same ? QString() : QStringLiteral("the loop check is of module %1").arg(id)});
    }
    for (const ReadingExpectation &e : expected.readings) {
        // Channels count from 0 here and from 1 in the names shown: channel 0 is "ch1".
        const std::size_t ch = static_cast<std::size_t>(e.channel);
        const auto min = report.stats.minimum(ch);
        const auto max = report.stats.maximum(ch);
        Check check{QStringLiteral("ch%1").arg(e.channel + 1),
                    expectedText(e),
                    {},
                    false,
                    {},
                    Check::Band{e, min, max}};
        QStringList why;
        if (min && max) {
            check.measured = *min == *max
                                 ? readingText(*min)
                                 : readingText(*min) + QStringLiteral(" … ") + readingText(*max);
            // With 12.0 ± 0.1 a reading of 12.1 is inside, even if the binary sum falls a hair
            // below it.
            const double low = e.value - e.tolerance - Slack;
            const double high = e.value + e.tolerance + Slack;
            const std::vector<std::optional<double>> &trend = report.channels[ch].trend;
            // Empty entries are passed over here; they count as error values or missing samples
            // below.
            const auto outside = std::count_if(trend.begin(), trend.end(), [&](const auto &v) {
                return v && (*v < low || *v > high);
            });
            if (outside > 0)
                why << QStringLiteral("%1 of %2 readings outside the band")
                           .arg(outside)
                           .arg(report.stats.count(ch));
        } else if (report.channels[ch].errors == 0) {
            // Left out when there were error values, as their count below already explains the
            // lack.
            why << QStringLiteral("no reading");
        }
        // Every sample a reading within the band: an error value or a missing sample is none.
        if (const int errors = report.channels[ch].errors; errors > 0) {
            why << (errors == 1 ? QStringLiteral("1 error value")
                                : QStringLiteral("%1 error values").arg(errors));
            // Only a live-zero input flags its faults so.
            const QString type = report.value(QStringLiteral("type.ch%1").arg(ch + 1));
            const bool liveZero = type == QLatin1String("2~10V") || type == QLatin1String("4~20mA");
            // The raw value was read once after the last sample, so it shows the input at that
            // moment, not at the time of each error.
            if (liveZero && report.raw[ch] == OpenCircuit)
                why << QStringLiteral("open circuit (raw 4094)");
            else if (liveZero && report.raw[ch] == OverRange)
                why << QStringLiteral("over range (raw 4095)");
        }
        // A missing sample is missing for the whole station, so it fails the check of every
        // expected channel.
        if (report.missing() > 0)
            why << report.missingText();
        // Any reason collected above fails the check; the band alone does not decide.
        check.pass = why.isEmpty();
        check.why = why.join(QStringLiteral("; "));
        report.checks.push_back(check);
    }
    for (const Config::ApplyEntry &entry : expected.settings)
        for (const Config::Setting *read : Config::readsOf(*entry.setting)) {
            // One entry may be read back through several settings, and each of them gets its own
            // check.
            const Config::CompareRow row =
                Config::compareRow(report.station, entry, *read, report.value(read->name));
            // An empty text from the module means that nothing was read, and that fails even if
            // the comparison calls the two the same.
            const bool wasRead = !row.module.isEmpty();
            report.checks.push_back({read->name, row.file, row.module, row.same && wasRead,
                                     !wasRead    ? QStringLiteral("not read")
                                     : !row.same ? QStringLiteral("differs")
                                                 : QString()});
        }
}

// NoAnswer leaves the switch for the return below it, so the function gives a text for any value.
// Without a default, compilers can warn of a verdict added but not handled.
const char *verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Fail:
        return "FAIL";
    case Verdict::NotChecked:
        return "NOT CHECKED";
    case Verdict::Incomplete:
        return "INCOMPLETE";
    case Verdict::NoAnswer:
        break;
    }
    return "NO ANSWER";
}

// Built like verdictText(); a new verdict needs its case in both.
QString verdictChinese(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("合格");
    case Verdict::Fail:
        return QStringLiteral("不合格");
    case Verdict::NotChecked:
        return QStringLiteral("未检查");
    case Verdict::Incomplete:
        return QStringLiteral("未完成");
    case Verdict::NoAnswer:
        break;
    }
    return QStringLiteral("无应答");
}

} // namespace Report
