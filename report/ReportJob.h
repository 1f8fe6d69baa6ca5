#pragma once

#include "config/ConfigFile.h"
#include "frames/LineJob.h"
#include "live/ChannelStats.h"
#include "report/Expectations.h"
#include "report/LoopCheckFiles.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;

namespace Config
{
class SaveJob;
}

// The commissioning report's line job: for each station, its identity and every setting as a
// configuration file holds them, then CH1-CH4 sampled at an interval, and the checks of what
// was expected of it. A station that does not answer is recorded as such and the next one
// follows.
namespace Report
{

struct ChannelReading {
    QString
        last; // the last answered sample's text ("12.0", "错误 ERROR"); empty when none answered
    int errors = 0; // samples that answered with the error value
    // One per sample sent: the value, nullopt for the error value or a missing sample.
    std::vector<std::optional<double>> trend;
};

struct Check {
    QString name;     // "ch1", "upper.ch1"
    QString expected; // "12 ± 0.1", or the file's value as shown
    QString measured; // empty when nothing was measured
    bool pass = false;
    // Why it failed, in English as the files keep it ("4 error values; 2 of 10 samples
    // missing"); empty when it passed.
    QString why;
    // A reading's check: the band expected, and the lowest and highest reading (nullopt: none).
    struct Band {
        ReadingExpectation expected;
        std::optional<double> low;
        std::optional<double> high;
    };
    std::optional<Band> band = std::nullopt;
};

enum class Verdict {
    Pass,       // every check passed and every sample came
    Fail,       // a check failed, a sample is missing or the loop check did not pass
    NotChecked, // nothing was expected, and every sample came
    NoAnswer,   // the station's identity and settings could not be read, or no sample came
    Incomplete, // the connection was lost during the station's reading
};

struct StationReport {
    int station = 0;
    QDateTime startedAt; // when its first request went out
    // Why the station's section is incomplete ("no reply from station 3 to id"); empty when
    // its identity and every setting were read.
    // In English whatever the window's language, as the report's files keep it; problemShown
    // is the same in the window's language.
    QString problem;
    QString problemShown;
    Config::SavedStation saved; // identity and settings as a configuration file holds them
    QString temperature;        // the module temperature as shown; empty when not read
    int samplesSent = 0;
    int samplesAnswered = 0;
    // Per sample, when its request went out: seconds since the station's first sample went out.
    std::vector<double> sampleTimes;
    // Per sample: what became of it, as the live view says it ("ok", "error value", "no reply").
    std::vector<QString> sampleStatus;
    std::array<ChannelReading, Live::ChannelStats::Channels> channels;
    // The converters' raw 12-bit values, read once after the samples when a channel read the
    // error value (4094 open circuit, 4095 over range); nullopt where not read.
    std::array<std::optional<std::uint16_t>, Live::ChannelStats::Channels> raw;
    Live::ChannelStats stats;
    std::vector<Check> checks;
    std::vector<ReadingExpectation> expectedReadings; // what checks holds of the readings
    bool interrupted = false;                         // the connection was lost during its reading
    // A loop check done earlier proves its channels: they were not sampled.
    std::optional<LoopCheckFile> loopCheck;

    int missing() const { return samplesSent - samplesAnswered; }
    // "2 of 10 samples missing"; empty when none is.
    QString missingText() const;
    bool answered() const { return problem.isEmpty() && samplesAnswered > 0; }
    Verdict verdict() const;
    // The shown value of a setting read, empty when not read.
    QString value(const QString &name) const;
};

struct ReportOptions {
    std::vector<int> stations{1};
    int intervalMs = 1000;
    int samples = 10;
    int waitMs = 1000; // for the start of each reply
    int retries = 0;   // of each setting's read
    Expectations expectations;
    std::vector<LoopCheckFile> loopChecks; // of some of the stations, not sampled then
};

class ReportJob : public Frames::LineJob
{
public:
    ReportJob(ReportOptions options, const Clock &clock);
    ~ReportJob() override;
    ReportJob(const ReportJob &) = delete;
    ReportJob &operator=(const ReportJob &) = delete;

    std::optional<Frames::JobRequest> next() override;
    void take(const Frames::JobReply &reply) override;

    // The stations reported so far; the last one may still be under way.
    const std::vector<StationReport> &stations() const { return reports; }
    const ReportOptions &settings() const { return options; }
    // A station begins, and a station's section is complete.
    std::function<void(const StationReport &)> stationStarted;
    std::function<void(const StationReport &)> stationDone;

    // The connection was lost: the station under way is kept as far as it went.
    void connectionLost();
    // The stations expected of by the expectations and not reported.
    std::vector<int> notFound() const { return options.expectations.notAmong(options.stations); }

    // Exchanges done and an estimate of all of them, for a progress bar.
    int done() const { return exchanges; }
    int total() const;

private:
    void beginStation();
    void finishStation();
    void takeSample(const Frames::JobReply &reply);
    void takeRaw(const Frames::JobReply &reply);
    void check(StationReport &report) const;

    ReportOptions options;
    const Clock &clock;
    std::vector<StationReport> reports;
    std::unique_ptr<Config::SaveJob> reading; // the station's identity and settings
    std::size_t stationIndex = 0;
    bool sampling = false;
    std::uint32_t firstSentAt = 0; // the ticks when the station's first and last samples went out
    std::uint32_t lastSentAt = 0;
    bool rawAsked = false;   // the station's raw values
    bool readingRaw = false; // the request out is that read
    int exchanges = 0;
};

// "PASS", "FAIL", "NOT CHECKED", "NO ANSWER", "INCOMPLETE"
const char *verdictText(Verdict verdict);
// "合格", "不合格", "未检查", "无应答", "未完成"
QString verdictChinese(Verdict verdict);

} // namespace Report
