#pragma once

#include "config/ConfigFile.h"
#include "frames/LineJob.h"
#include "loopcheck/LoopCheckResult.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;

namespace Config
{
class SaveJob;
struct Setting;
} // namespace Config

namespace LoopCheck
{

struct Options {
    int station = 1;
    std::vector<int> channels{1};                   // 1..4
    std::vector<double> points{0, 25, 50, 75, 100}; // percent of the input range
    bool updown = false;                            // the points rising, then falling
    double tolerancePctSpan = 0.5;
    int samples = 5;             // the stability window
    double bandPctSpan = 0.05;   // its allowed spread
    int settleTimeoutMs = 30000; // then the point is unstable
    int sampleIntervalMs = 200;
    bool adjust = false;
    bool guardBand = false;
    Reference reference;
    int waitMs = 1000; // for the start of each reply
    int retries = 0;   // of each read of the settings and of each calibration write
};

// The points of one pass over a channel: points, and with updown the same falling again
// (without repeating the top one).
std::vector<double> passPoints(const std::vector<double> &points, bool updown);

// The signal to apply at percent of an input type (by its list entry, "4~20mA"), rounded to 3
// decimals, and its unit; nullopt for a type without a signal range.
struct Signal {
    double value = 0;
    QString unit;
};
std::optional<Signal> appliedSignal(const QString &type, double percent);
// lower + (upper - lower) * percent / 100
double expectedValue(double lower, double upper, double percent);

// What the job waits for the engineer (or a source) to apply.
struct Prompt {
    enum class Stage { AsFound, Adjusting, AsLeft };
    int station = 1;
    int channel = 1;
    double percent = 0;
    Signal signal;
    Stage stage = Stage::AsFound;

    // "station 3 CH1: apply 12.000 mA"
    QString text() const;
    // "12.000"
    QString valueText() const;
};

// The latest sample of the channel under way and how far it is from stable.
struct LiveReading {
    std::optional<double> value; // nullopt: no answer, or the error value
    int inBand = 0;              // the latest samples within the band, up to the window
    int window = 5;
    bool stable() const { return inBand >= window; }
};

// The loop check of one station as a line job. It reads the station's identity and settings
// (the input types, limits and calibration) first, then for each channel and point prompts for
// the signal and samples the channel all along, so the live reading shows meanwhile; once the
// signal is applied, the first window of samples within the band is the point's reading, or the
// point is unstable after the settle time-out. With adjust, a channel that fails at full scale
// is trimmed with its calibration (written and measured, at most three writes) and checked
// again as left.
class LoopCheckJob : public Frames::LineJob
{
public:
    LoopCheckJob(Options options, const Clock &clock);
    ~LoopCheckJob() override;
    LoopCheckJob(const LoopCheckJob &) = delete;
    LoopCheckJob &operator=(const LoopCheckJob &) = delete;

    std::optional<Frames::JobRequest> next() override;
    void take(const Frames::JobReply &reply) override;

    // The point waiting to be applied, or nullopt while none waits (reading the settings,
    // settling after applied(), writing the calibration, done).
    std::optional<Prompt> prompt() const;
    LiveReading live() const;

    // The signal of the prompt is applied: the point's window begins with the next sample.
    void applied();
    // The prompted point is skipped; with the signal of an adjustment, the adjustment is.
    void skip();
    // No more points: those not done are skipped, and the job ends after the exchange on the
    // line.
    void stop();
    // As stop, for an engineer who can answer no more: their input ended.
    void inputEnded();
    // The connection was lost: the result keeps what was done.
    void connectionLost();

    bool finished() const;
    const Result &result() const { return outcome; }

    // A point begins waiting for applied().
    std::function<void(const Prompt &)> prompted;
    // A point's reading (or why there is none) is recorded.
    std::function<void(const Channel &, const Point &)> pointDone;
    // Each sample of the channel under way.
    std::function<void(const LiveReading &)> sampled;
    // Before the first calibration write: the settings as read, to be kept as a backup. Returns
    // the backup's path, or empty when it could not be kept (then nothing is written).
    std::function<QString(const Config::SavedStation &)> beforeAdjusting;

    // Dates each point's window, from the tick its first sample went out.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };

private:
    struct State;
    const Config::Setting &calibrationSetting() const;
    void finishReading();
    void beginChannel();
    void beginPoint();
    void finishPass();
    void beginAdjusting();
    void finishAdjusting();
    void takeSample(const Frames::JobReply &reply);
    void measure();
    Point pointAt(double percent) const;
    void takeRaw(const Frames::JobReply &reply);
    void recordPoint(PointResult result);
    void skipTheRest();
    void adjustWith(double reading);
    void takeWrite(const Frames::JobReply &reply);
    void takeReadBack(const Frames::JobReply &reply);
    void resumeMeasuring();
    void end();

    Options options;
    const Clock &clock;
    Result outcome;
    std::unique_ptr<State> state;
};

} // namespace LoopCheck
