/*
 * Runs the check as a state machine: next() builds the request of the current phase, take() hands
 * the reply to that phase's handler, and the handlers move the phase on. Reading the settings
 * yields the channels; each point is then sampled until it is stable and followed by one raw read,
 * and a channel that fails at full scale may pass through calibration writes and read-backs.
 * prompt(), applied() and skip() steer the sampling from outside, while a stop only sets a flag
 * that next() acts on. Progress lives in State and the findings in outcome, from which end() works
 * out the exit code.
 */
#include "loopcheck/LoopCheckJob.h"

#include "config/SaveJob.h"
#include "config/SettingTable.h"
#include "device/AnalogReadings.h"
#include "device/RegisterMap.h"
#include "live/ChannelSample.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace LoopCheck
{

namespace
{

// Samples in a row without a fitting reply after which the station has stopped answering.
constexpr int MissesToGiveUp = 3;
// The readings are tenths: a window that flickers by one step is as still as the module shows.
constexpr double Resolution = 0.1;
// Absorbs binary rounding: 20.1 - 20.0 comes out slightly above 0.1 and would otherwise break a
// window that moved by a single step. adjustWith() also takes a slope smaller than this as none.
constexpr double Slack = 1e-9;
// The trial write's step away from the calibration held, in its own units.
constexpr int TrialStep = 10;
constexpr int MostWrites = 3;
constexpr int CalibrationMin = -128;
constexpr int CalibrationMax = 127;

double rounded(double value, int decimals = 3)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The type's place in the module's own list, or -1 when the list lacks it. appliedSignal() and the
// raw conversion in takeRaw() both work from this place, so they depend on the order of that list.
int typePosition(const QString &type)
{
    return static_cast<int>(Device::listEntries(Device::Control::Analog_type1).indexOf(type));
}

// Gives an empty string when the setting was not read. finishReading() leans on that: the empty
// string fails toInt(), which leaves the calibration unset, and becomes 0 as a limit.
QString settingValue(const Config::SavedStation &saved, const QString &name)
{
    for (const Config::SettingValue &value : saved.values)
        if (value.setting->name == name)
            return value.value;
    return {};
}

} // namespace

// The falling half starts one before the last point: 0, 50, 100 gives 0, 50, 100, 50, 0. The size
// test also keeps rbegin() + 1 within range on an empty list.
std::vector<double> passPoints(const std::vector<double> &points, bool updown)
{
    std::vector<double> pass = points;
    if (updown && points.size() > 1)
        pass.insert(pass.end(), points.rbegin() + 1, points.rend());
    return pass;
}

// Maps percent linearly onto the type's range: 25 % of 4 to 20 mA is 4 + 16 * 0.25 = 8 mA. The
// case numbers are places in the device's list. A nullopt makes finishReading() set the channel
// aside.
std::optional<Signal> appliedSignal(const QString &type, double percent)
{
    const double p = percent / 100.0;
    switch (typePosition(type)) {
    case 0:
        return Signal{rounded(10 * p), QStringLiteral("V")};
    case 1:
        return Signal{rounded(2 + 8 * p), QStringLiteral("V")};
    case 2:
        return Signal{rounded(20 * p), QStringLiteral("mA")};
    case 3:
        return Signal{rounded(4 + 16 * p), QStringLiteral("mA")};
    default:
        return std::nullopt;
    }
}

double expectedValue(double lower, double upper, double percent)
{
    return rounded(lower + (upper - lower) * percent / 100.0);
}

QString Prompt::valueText() const
{
    return QString::number(signal.value, 'f', 3);
}

QString Prompt::text() const
{
    return QStringLiteral("station %1 CH%2: apply %3 %4")
        .arg(station)
        .arg(channel)
        .arg(valueText(), signal.unit);
}

// channelIndex, stage and pointIndex together name the point under way. values and sentTicks are
// parallel: entries at one index belong to the same sample, and an empty value marks a sample that
// gave none.
struct LoopCheckJob::State {
    enum class Phase { Reading, Sampling, Raw, Write, ReadBack, Done };
    enum class Adjusting { No, Measuring, Trimming };
    Phase phase = Phase::Reading;
    std::unique_ptr<Config::SaveJob> reading;
    Config::SavedStation saved;
    // Set once a backup is kept, so later channels do not ask for another; after a failed one the
    // next channel tries again.
    bool backedUp = false;

    std::size_t channelIndex = 0;
    Prompt::Stage stage = Prompt::Stage::AsFound;
    std::vector<double> pass;
    std::size_t pointIndex = 0;

    // Sampling: the values since the signal was applied, or of late while a prompt waits.
    bool waiting = true; // for applied()
    std::vector<std::optional<double>> values;
    std::optional<double> latest;
    std::uint32_t appliedAt = 0;
    std::optional<QDateTime> windowAt;
    std::vector<std::uint32_t> sentTicks;
    bool sentAny = false;
    std::uint32_t lastSentAt = 0;
    int misses = 0;
    Point point;

    // The adjustment: the calibration held and the full-scale readings measured at each value.
    Adjusting adjusting = Adjusting::No;
    int held = 0;
    std::vector<std::pair<int, double>> measured;
    int toWrite = 0;
    int attempts = 0;
    bool stopRequested = false;
    QString stopWhy = QStringLiteral("stopped");
};

// Brings the options into range before copying them, so the record shows the values in force. At
// least one sample is needed, because measure() divides by the count and a window of none would be
// stable at once.
LoopCheckJob::LoopCheckJob(Options options, const Clock &clock)
    : options(std::move(options)), clock(clock), state(std::make_unique<State>())
{
    this->options.samples = std::max(this->options.samples, 1);
    this->options.sampleIntervalMs = std::max(this->options.sampleIntervalMs, 0);
    outcome.station = this->options.station;
    outcome.tolerancePctSpan = this->options.tolerancePctSpan;
    outcome.rule = this->options.guardBand ? DecisionRule::GuardBand : DecisionRule::Simple;
    outcome.reference = this->options.reference;
    outcome.samples = this->options.samples;
    outcome.bandPctSpan = this->options.bandPctSpan;
    outcome.settleTimeoutMs = this->options.settleTimeoutMs;
    outcome.sampleIntervalMs = this->options.sampleIntervalMs;
    state->reading = std::make_unique<Config::SaveJob>(std::vector<int>{this->options.station});
    state->reading->waitMs = this->options.waitMs;
    state->reading->retries = this->options.retries;
}

// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares it.
LoopCheckJob::~LoopCheckJob() = default;

bool LoopCheckJob::finished() const
{
    return state->phase == State::Phase::Done;
}

std::optional<Prompt> LoopCheckJob::prompt() const
{
    const State &s = *state;
    if (s.phase != State::Phase::Sampling || !s.waiting ||
        s.channelIndex >= outcome.channels.size())
        return std::nullopt;
    const Channel &channel = outcome.channels[s.channelIndex];
    // An adjustment is always at full scale. It must not look into pass, because after a complete
    // as-found pass pointIndex lies past its end.
    const double percent = s.adjusting != State::Adjusting::No ? 100.0 : s.pass[s.pointIndex];
    Prompt prompt;
    prompt.station = options.station;
    prompt.channel = channel.channel;
    prompt.percent = percent;
    prompt.signal = appliedSignal(channel.type, percent).value_or(Signal{});
    prompt.stage = s.adjusting != State::Adjusting::No ? Prompt::Stage::Adjusting : s.stage;
    return prompt;
}

// Walks back from the newest sample until one without a value, a spread over the band or a full
// window ends the count. The whole run must fit in the band, not just neighbours: of 20.0, 20.3,
// 20.3, 20.4 with a band of 0.1, the latest three count.
LiveReading LoopCheckJob::live() const
{
    const State &s = *state;
    LiveReading live;
    live.value = s.latest;
    live.window = options.samples;
    if (s.channelIndex >= outcome.channels.size())
        return live;
    // The band is never narrower than one step of the reading: 0.05 % of a span of 100 is 0.05, so
    // 0.1 is used, while a span of 1000 gives 0.5.
    const double band =
        std::max(outcome.channels[s.channelIndex].span() * options.bandPctSpan / 100.0, Resolution);
    double low = 0;
    double high = 0;
    for (auto it = s.values.rbegin(); it != s.values.rend() && live.inBand < options.samples;
         ++it) {
        if (!*it)
            break;
        low = live.inBand == 0 ? **it : std::min(low, **it);
        high = live.inBand == 0 ? **it : std::max(high, **it);
        if (high - low > band + Slack)
            break;
        ++live.inBand;
    }
    return live;
}

// Drops the samples taken while the prompt waited and starts the settle time-out. Without a
// waiting prompt it does nothing, so a repeated call cannot restart the time-out.
void LoopCheckJob::applied()
{
    State &s = *state;
    if (s.phase != State::Phase::Sampling || !s.waiting)
        return;
    s.waiting = false;
    s.values.clear();
    s.sentTicks.clear();
    s.appliedAt = clock.tickCount();
}

// An ordinary point can be skipped while it waits or settles. An adjustment can be skipped only
// while its prompt waits, which is before the first write, so finishAdjusting() goes straight on
// to the next channel.
void LoopCheckJob::skip()
{
    State &s = *state;
    if (s.phase != State::Phase::Sampling)
        return;
    if (s.adjusting != State::Adjusting::No) {
        if (s.waiting) {
            outcome.channels[s.channelIndex].problem = QStringLiteral("adjustment skipped");
            finishAdjusting();
        }
        return;
    }
    recordPoint(PointResult::Skipped);
}

// next() does the rest, so the reply to an exchange under way is still taken first. While the
// settings are being read, the flag waits until that reading is over.
void LoopCheckJob::stop()
{
    state->stopRequested = true;
}

void LoopCheckJob::inputEnded()
{
    state->stopRequested = true;
    state->stopWhy = QStringLiteral("standard input ended");
}

// Ends at once, without listing the points left as a stop does. The problem on the channel under
// way is what makes Result::verdict() call that channel incomplete.
void LoopCheckJob::connectionLost()
{
    State &s = *state;
    if (s.phase == State::Phase::Done)
        return;
    outcome.connectionLost = true;
    outcome.problem = QStringLiteral("connection lost");
    if (s.channelIndex < outcome.channels.size())
        outcome.channels[s.channelIndex].problem = QStringLiteral("connection lost");
    end();
}

// When the settings job has nothing more to ask, the same call goes on to the first sampling
// request. The stop is tested before a new request is built, so a calibration value chosen but not
// yet sent is not written after a stop.
std::optional<Frames::JobRequest> LoopCheckJob::next()
{
    State &s = *state;
    if (s.phase == State::Phase::Reading) {
        if (std::optional<Frames::JobRequest> request = s.reading->next())
            return request;
        finishReading();
    }
    if (s.stopRequested && s.phase != State::Phase::Done) {
        outcome.stopped = true;
        outcome.problem = s.stopWhy;
        skipTheRest();
        end();
    }
    const int station = options.station;
    switch (s.phase) {
    case State::Phase::Reading:
    case State::Phase::Done:
        return std::nullopt;
    case State::Phase::Sampling: {
        Frames::JobRequest request{Live::readAllRequest(station), options.waitMs, std::nullopt};
        // Paces the requests from the sending of the last one: 150 ms after it, an interval of 200
        // leaves a pause of 50. A late turn gives 0, not a negative pause.
        if (s.sentAny) {
            const auto since = static_cast<std::int64_t>(clock.tickCount() - s.lastSentAt);
            request.pauseMs =
                static_cast<int>(std::max<std::int64_t>(0, options.sampleIntervalMs - since));
        }
        return request;
    }
    case State::Phase::Raw:
        return Frames::JobRequest{Live::rawValuesRequest(station), options.waitMs, std::nullopt};
    case State::Phase::Write: {
        const Config::WriteRequest write =
            Config::writeRequest(calibrationSetting(), QString::number(s.toWrite), station);
        return Frames::JobRequest{write.request ? write.request->frame : ByteArray{},
                                  options.waitMs, std::nullopt};
    }
    case State::Phase::ReadBack:
        return Frames::JobRequest{Config::readRequest(calibrationSetting(), station).frame,
                                  options.waitMs, std::nullopt};
    }
    return std::nullopt;
}

// The phase at this moment decides, not the one in which the request was built. A reply that
// arrives after the job has ended is dropped.
void LoopCheckJob::take(const Frames::JobReply &reply)
{
    State &s = *state;
    switch (s.phase) {
    case State::Phase::Reading:
        s.reading->take(reply);
        return;
    case State::Phase::Sampling:
        takeSample(reply);
        return;
    case State::Phase::Raw:
        takeRaw(reply);
        return;
    case State::Phase::Write:
        takeWrite(reply);
        return;
    case State::Phase::ReadBack:
        takeReadBack(reply);
        return;
    case State::Phase::Done:
        return;
    }
}

const Config::Setting &LoopCheckJob::calibrationSetting() const
{
    const int channel = outcome.channels[state->channelIndex].channel;
    return *Config::findSetting(QStringLiteral("cal.ch%1").arg(channel));
}

// A channel that cannot be checked stays in the list with its problem, so it is reported, and
// beginChannel() passes over it. Ruling out a zero span here lets takeRaw() and adjustWith()
// divide by it.
void LoopCheckJob::finishReading()
{
    State &s = *state;
    if (s.reading->failure()) {
        outcome.problem = s.reading->failure()->textInEnglish();
        end();
        return;
    }
    s.saved = s.reading->stations().front();
    outcome.identifier = s.saved.id;
    for (int number : options.channels) {
        Channel channel;
        channel.channel = number;
        channel.type = settingValue(s.saved, QStringLiteral("type.ch%1").arg(number));
        channel.lower = settingValue(s.saved, QStringLiteral("lower.ch%1").arg(number)).toDouble();
        channel.upper = settingValue(s.saved, QStringLiteral("upper.ch%1").arg(number)).toDouble();
        bool ok = false;
        const int calibration =
            settingValue(s.saved, QStringLiteral("cal.ch%1").arg(number)).toInt(&ok);
        // An unreadable calibration stays unset instead of becoming 0, which is a valid value;
        // beginAdjusting() then refuses to adjust.
        if (ok)
            channel.calibration.before = calibration;
        channel.calibration.after = channel.calibration.before;
        if (!appliedSignal(channel.type, 0))
            channel.problem = QStringLiteral("input type %1 has no signal range").arg(channel.type);
        else if (channel.span() == 0)
            channel.problem = QStringLiteral("the limits have no span");
        outcome.channels.push_back(channel);
    }
    s.channelIndex = 0;
    beginChannel();
}

// Starts looking at channelIndex itself, so callers that are done with a channel advance the index
// first. Calibration pairs of the previous channel are cleared, as they would give a false slope.
void LoopCheckJob::beginChannel()
{
    State &s = *state;
    while (s.channelIndex < outcome.channels.size() &&
           !outcome.channels[s.channelIndex].problem.isEmpty())
        ++s.channelIndex;
    if (s.channelIndex >= outcome.channels.size()) {
        end();
        return;
    }
    s.stage = Prompt::Stage::AsFound;
    s.pass = passPoints(options.points, options.updown);
    s.pointIndex = 0;
    s.adjusting = State::Adjusting::No;
    s.measured.clear();
    s.latest.reset();
    beginPoint();
}

// The phase and waiting are set before the callback because prompt() gives a value only with both
// in place. The callback comes last, so one that calls applied() straight away finds the point set
// up.
void LoopCheckJob::beginPoint()
{
    State &s = *state;
    if (s.pointIndex >= s.pass.size()) {
        finishPass();
        return;
    }
    s.phase = State::Phase::Sampling;
    s.waiting = true;
    s.values.clear();
    s.sentTicks.clear();
    if (prompted)
        prompted(*prompt());
}

// Only the as-found pass can lead to an adjustment, so a channel is adjusted at most once. Without
// a point at exactly 100 percent, or with that point skipped or unstable, the check goes on to the
// next channel.
void LoopCheckJob::finishPass()
{
    State &s = *state;
    Channel &channel = outcome.channels[s.channelIndex];
    if (s.stage == Prompt::Stage::AsFound && options.adjust) {
        const auto full = std::find_if(channel.asFound.begin(), channel.asFound.end(),
                                       [](const Point &p) { return p.percent == 100.0; });
        if (full != channel.asFound.end() &&
            (full->result == PointResult::Fail || full->result == PointResult::Indeterminate)) {
            beginAdjusting();
            return;
        }
    }
    ++s.channelIndex;
    beginChannel();
}

void LoopCheckJob::beginAdjusting()
{
    State &s = *state;
    Channel &channel = outcome.channels[s.channelIndex];
    if (!channel.calibration.before) {
        channel.problem = QStringLiteral("not adjusted: the calibration was not read");
        ++s.channelIndex;
        beginChannel();
        return;
    }
    if (!s.backedUp) {
        outcome.backup = beforeAdjusting ? beforeAdjusting(s.saved) : QString();
        if (outcome.backup.isEmpty()) {
            channel.problem = QStringLiteral("not adjusted: the settings could not be backed up");
            ++s.channelIndex;
            beginChannel();
            return;
        }
        s.backedUp = true;
    }
    s.held = *channel.calibration.before;
    s.adjusting = State::Adjusting::Measuring;
    s.measured.clear();
    s.phase = State::Phase::Sampling;
    s.waiting = true;
    s.values.clear();
    if (prompted)
        prompted(*prompt());
}

// Any write, even one that did not help, calls for a complete as-left pass; without writes the
// as-found points still hold. adjusting is cleared first because prompt() would otherwise go on
// asking for full scale.
void LoopCheckJob::finishAdjusting()
{
    State &s = *state;
    Channel &channel = outcome.channels[s.channelIndex];
    s.adjusting = State::Adjusting::No;
    channel.calibration.after = s.held;
    channel.adjusted = !channel.adjustment.empty();
    if (!channel.adjusted) {
        ++s.channelIndex;
        beginChannel();
        return;
    }
    s.stage = Prompt::Stage::AsLeft;
    s.pointIndex = 0;
    beginPoint();
}

// Also runs while a prompt waits, so a silent station ends the job even before the signal is
// applied. An answer without a value resets the misses but still breaks the window.
void LoopCheckJob::takeSample(const Frames::JobReply &reply)
{
    State &s = *state;
    s.sentAny = true;
    s.lastSentAt = reply.sentAt;
    const Channel &channel = outcome.channels[s.channelIndex];
    const Live::ChannelSample sample =
        reply.fit == Frames::Fit::Fits
            ? Live::readAllSample(reply.bytes, options.station, QLocale::c())
            : Live::ChannelSample{};
    const bool answered = sample.outcome == Live::Outcome::Answered;
    s.misses = answered ? 0 : s.misses + 1;
    s.latest =
        answered ? sample.values[static_cast<std::size_t>(channel.channel - 1)] : std::nullopt;
    s.values.push_back(s.latest);
    s.sentTicks.push_back(reply.sentAt);
    // While waiting only the last window is kept, so a long wait does not make the lists grow.
    // Both lose the same entry to stay parallel.
    if (s.waiting && s.values.size() > static_cast<std::size_t>(options.samples)) {
        s.values.erase(s.values.begin());
        s.sentTicks.erase(s.sentTicks.begin());
    }
    if (sampled)
        sampled(live());
    if (s.misses >= MissesToGiveUp) {
        outcome.problem = QStringLiteral("no reply from station %1").arg(options.station);
        if (s.adjusting != State::Adjusting::No) {
            outcome.channels[s.channelIndex].problem = outcome.problem;
            outcome.channels[s.channelIndex].calibration.after = s.held;
        } else {
            recordPoint(PointResult::NoReply);
        }
        end();
        return;
    }
    if (!s.waiting)
        measure();
}

// Stability is tested before the time-out, so a window completed by the very sample that reaches
// the time-out still counts. Its samples all hold a value, or live() would not have counted them.
void LoopCheckJob::measure()
{
    State &s = *state;
    const LiveReading now = live();
    if (now.stable()) {
        double sum = 0;
        for (auto it = s.values.end() - options.samples; it != s.values.end(); ++it)
            sum += **it;
        const double mean = rounded(sum / options.samples);
        const std::size_t first = s.values.size() - static_cast<std::size_t>(options.samples);
        const auto firstTick = s.sentTicks[first];
        // Ticks carry no date, so the age of the window's first sample is taken off the present
        // time: sent 900 ms ago, it is dated 900 ms back.
        s.windowAt =
            wallClock().addMSecs(-static_cast<std::int64_t>(clock.tickCount() - firstTick));
        if (s.adjusting != State::Adjusting::No) {
            adjustWith(mean);
            return;
        }
        s.point = pointAt(s.pass[s.pointIndex]);
        s.point.reading = mean;
        s.point.at = s.windowAt;
        s.phase = State::Phase::Raw;
        return;
    }
    if (static_cast<std::int64_t>(clock.tickCount() - s.appliedAt) >= options.settleTimeoutMs) {
        if (s.adjusting != State::Adjusting::No) {
            Channel &channel = outcome.channels[s.channelIndex];
            channel.problem = QStringLiteral("adjustment stopped: the reading did not settle");
            finishAdjusting();
            return;
        }
        recordPoint(PointResult::Unstable);
    }
}

Point LoopCheckJob::pointAt(double percent) const
{
    const Channel &channel = outcome.channels[state->channelIndex];
    Point point;
    point.percent = percent;
    const Signal signal = appliedSignal(channel.type, percent).value_or(Signal{});
    point.applied = signal.value;
    point.unit = signal.unit;
    point.expected = expectedValue(channel.lower, channel.upper, percent);
    return point;
}

// The raw value is an extra: when its reply does not fit or is too short, raw stays empty and the
// point is still judged by its reading.
void LoopCheckJob::takeRaw(const Frames::JobReply &reply)
{
    State &s = *state;
    const Channel &channel = outcome.channels[s.channelIndex];
    // CH1..CH4 in one reply: station, function, byte count, then two bytes a channel.
    const std::size_t at = 3 + 2 * static_cast<std::size_t>(channel.channel - 1);
    if (reply.fit == Frames::Fit::Fits && reply.bytes.size() >= at + 2) {
        const auto raw = static_cast<std::uint16_t>((reply.bytes[at] << 8) | reply.bytes[at + 1]);
        s.point.raw = raw;
        if (const std::optional<double> signal =
                Device::analogValue(Device::RawReading12Bit, typePosition(channel.type), raw))
            s.point.rawSignal = rounded(*signal);
    }
    const double error = rounded(*s.point.reading - s.point.expected);
    s.point.error = error;
    s.point.errorPctSpan = rounded(error / channel.span() * 100.0);
    recordPoint(decide(*s.point.errorPctSpan, options.tolerancePctSpan, outcome.rule,
                       options.reference.uncertaintyPctSpan.value_or(0)));
}

// Judged results use the point just measured; the others build a fresh one, so a reading left from
// an earlier point cannot slip in. After no reply the next point is not begun, because
// takeSample() ends the job right away.
void LoopCheckJob::recordPoint(PointResult result)
{
    State &s = *state;
    Channel &channel = outcome.channels[s.channelIndex];
    Point point = result == PointResult::Pass || result == PointResult::Fail ||
                          result == PointResult::Indeterminate
                      ? s.point
                      : pointAt(s.pass[s.pointIndex]);
    point.result = result;
    std::vector<Point> &points =
        s.stage == Prompt::Stage::AsLeft ? channel.asLeft : channel.asFound;
    points.push_back(point);
    if (pointDone)
        pointDone(channel, points.back());
    ++s.pointIndex;
    if (result != PointResult::NoReply)
        beginPoint();
}

void LoopCheckJob::skipTheRest()
{
    State &s = *state;
    if (s.phase == State::Phase::Reading || s.channelIndex >= outcome.channels.size())
        return;
    Channel &channel = outcome.channels[s.channelIndex];
    if (s.adjusting != State::Adjusting::No) {
        channel.calibration.after = s.held;
        channel.problem = QStringLiteral("adjustment stopped");
        channel.adjusted = !channel.adjustment.empty();
        // After a write the as-left pass is still owed in full, so it starts from 0. Without one
        // the as-found list is complete, and an index at the end keeps the loop below from adding
        // to it.
        s.stage = channel.adjusted ? Prompt::Stage::AsLeft : Prompt::Stage::AsFound;
        s.pointIndex = channel.adjusted ? 0 : s.pass.size();
    }
    std::vector<Point> &points =
        s.stage == Prompt::Stage::AsLeft ? channel.asLeft : channel.asFound;
    for (; s.pointIndex < s.pass.size(); ++s.pointIndex) {
        Point point = pointAt(s.pass[s.pointIndex]);
        points.push_back(point);
    }
    for (std::size_t c = s.channelIndex + 1; c < outcome.channels.size(); ++c) {
        if (!outcome.channels[c].problem.isEmpty())
            continue;
        for (double percent : passPoints(options.points, options.updown))
            outcome.channels[c].asFound.push_back(pointAt(percent));
    }
}

// One step of a secant search on the two latest measurements. With 100 expected and a calibration
// of 0 reading 99, the trial writes 10; if that reads 99.5, the slope is 0.05 a step and the next
// value is 10 + 0.5 / 0.05 = 20. Each call either chooses a write or ends the adjustment.
void LoopCheckJob::adjustWith(double reading)
{
    State &s = *state;
    Channel &channel = outcome.channels[s.channelIndex];
    const double expected = expectedValue(channel.lower, channel.upper, 100.0);
    if (!channel.adjustment.empty())
        channel.adjustment.back().reading = reading;
    s.measured.emplace_back(s.held, reading);
    const double errorPctSpan = rounded((reading - expected) / channel.span() * 100.0);
    const bool good = decide(errorPctSpan, options.tolerancePctSpan, outcome.rule,
                             options.reference.uncertaintyPctSpan.value_or(0)) == PointResult::Pass;
    // The trial only measures the slope: the value that cancels the error follows it.
    const bool afterTrial = s.measured.size() == 2;
    if ((good && !afterTrial) || static_cast<int>(channel.adjustment.size()) >= MostWrites) {
        finishAdjusting();
        return;
    }
    int value = 0;
    if (s.measured.size() < 2) {
        // The trial: a step towards the error's correction, within the range.
        const int direction = reading < expected ? 1 : -1;
        // From 125 a step up is cut to 127. If the reading moves the other way, the measured slope
        // is negative and the next value allows for it.
        value = std::clamp(s.held + direction * TrialStep, CalibrationMin, CalibrationMax);
    } else {
        const auto &[c0, r0] = s.measured[s.measured.size() - 2];
        const auto &[c1, r1] = s.measured.back();
        const double slope = c1 == c0 ? 0.0 : (r1 - r0) / (c1 - c0);
        if (std::abs(slope) < Slack) {
            channel.problem = QStringLiteral("adjustment stopped: the calibration does not move "
                                             "the reading");
            finishAdjusting();
            return;
        }
        value = std::clamp(static_cast<int>(std::lround(c1 + (expected - r1) / slope)),
                           CalibrationMin, CalibrationMax);
    }
    if (value == s.held) {
        if (value == CalibrationMin || value == CalibrationMax)
            channel.problem = QStringLiteral("adjustment stopped: the calibration is at its limit");
        finishAdjusting();
        return;
    }
    s.toWrite = value;
    s.attempts = 0;
    s.phase = State::Phase::Write;
}

// A fitting reply confirms the write. Without one the module may or may not have stored the value,
// so it is read back, not written again. The entry is added first, as takeReadBack() completes the
// last one in the list.
void LoopCheckJob::takeWrite(const Frames::JobReply &reply)
{
    State &s = *state;
    Channel &channel = outcome.channels[s.channelIndex];
    CalibrationWrite write;
    write.written = s.toWrite;
    if (reply.fit == Frames::Fit::Fits) {
        write.confirmed = CalibrationWrite::Confirmed::Echo;
        write.held = s.toWrite;
        channel.adjustment.push_back(write);
        s.held = s.toWrite;
        resumeMeasuring();
        return;
    }
    channel.adjustment.push_back(write);
    s.attempts = 0;
    s.phase = State::Phase::ReadBack;
}

void LoopCheckJob::takeReadBack(const Frames::JobReply &reply)
{
    State &s = *state;
    Channel &channel = outcome.channels[s.channelIndex];
    CalibrationWrite &write = channel.adjustment.back();
    std::optional<QString> shown;
    if (reply.fit == Frames::Fit::Fits)
        shown = Config::shownValue(calibrationSetting(), reply.bytes);
    bool ok = false;
    const int held = shown ? shown->toInt(&ok) : 0;
    if (!ok) {
        // With retries at 0 the first failure is final; with 2 there are three reads in all.
        if (++s.attempts <= options.retries)
            return;
        outcome.problem = QStringLiteral("no reply from station %1").arg(options.station);
        channel.problem = QStringLiteral("calibration unknown: may have changed");
        // Neither the old value nor the new one can be claimed, so after is emptied, and no
        // as-left pass follows.
        channel.calibration.after.reset();
        channel.adjusted = false;
        end();
        return;
    }
    write.confirmed = CalibrationWrite::Confirmed::ReadBack;
    write.held = held;
    s.held = held;
    if (held != write.written) {
        channel.problem = QStringLiteral("adjustment stopped: the module holds %1, not %2")
                              .arg(held)
                              .arg(write.written);
        finishAdjusting();
        return;
    }
    resumeMeasuring();
}

// The exit code is worked out from outcome, so problems, flags and points must be in place before
// this call.
void LoopCheckJob::end()
{
    state->phase = State::Phase::Done;
    outcome.exit = outcome.exitCode();
}

// Samples taken under the previous calibration must not share a window with new ones. Each write
// gets the full settle time-out again.
void LoopCheckJob::resumeMeasuring()
{
    State &s = *state;
    // The signal stays applied: the reading is measured again at once.
    s.adjusting = State::Adjusting::Trimming;
    s.phase = State::Phase::Sampling;
    s.waiting = false;
    s.values.clear();
    s.sentTicks.clear();
    s.appliedAt = clock.tickCount();
}

} // namespace LoopCheck
