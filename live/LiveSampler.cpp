#include "live/LiveSampler.h"

#include "frames/ExchangeGate.h"
#include "platform/Clock.h"
#include "platform/Timer.h"

#include <algorithm>

namespace Live {

namespace {
// Timers may tick a little early; a sample due within this is due now.
constexpr std::int64_t EarlyToleranceMs = 60;
// The pause reason is looked at at least this often, whatever the interval.
constexpr int HeartbeatMaxMs = 1000;
// The wall clock may drift from the monotonic one by this much between two samples; more is a
// suspend or a step of the clock.
constexpr std::int64_t WallJumpMs = 2000;
} // namespace

LiveSampler::LiveSampler(ExchangeGate &gate, TimerFactory &timers, const Clock &clock,
                         QObject *parent)
    : QObject(parent), gate(gate), clock(clock), heartbeat(timers.createTimer(this))
{
    heartbeat->setEnabled(false);
    connect(heartbeat, &Timer::tick, this, &LiveSampler::poll);
    connect(&gate, &ExchangeGate::sampleEnded, this, &LiveSampler::onSampleEnded);
    connect(&gate, &ExchangeGate::freed, this, &LiveSampler::poll);
    connect(&gate, &ExchangeGate::lateReply, this, [this] {
        ++lateCount;
        emit stateChanged();
    });
}

void LiveSampler::setIntervalSeconds(int seconds)
{
    intervalMs = std::max(seconds, 1) * 1000;
    heartbeat->setInterval(std::min(intervalMs, HeartbeatMaxMs));
    if (running && lastSentMs >= 0)
        nextDueMs = lastSentMs + intervalMs;
}

void LiveSampler::start()
{
    if (running)
        return;
    running = true;
    paused.clear();
    lastTick = clock.tickCount();
    elapsed = 0;
    nextDueMs = 0;
    // A sample of the last run still on the line ends in this one: it is not lost.
    if (!gate.sampleWaits())
        waiting.reset();
    recentSends.clear();
    lastSentMs = -1;
    breakSinceLast = true;
    sentCount = waiting ? 1 : 0;
    answeredCount = missingCount = lateCount = 0;
    channelStats.clear();
    heartbeat->setInterval(std::min(intervalMs, HeartbeatMaxMs));
    heartbeat->setEnabled(true);
    poll();
    emit stateChanged();
}

void LiveSampler::stop()
{
    if (!running)
        return;
    running = false;
    heartbeat->setEnabled(false);
    // A sample on the line still ends as answered or missing.
    paused.clear();
    emit stateChanged();
}

std::int64_t LiveSampler::elapsedMs()
{
    const std::uint32_t now = clock.tickCount();
    elapsed += static_cast<std::uint32_t>(now - lastTick);
    lastTick = now;
    return elapsed;
}

double LiveSampler::effectiveRate() const
{
    if (recentSends.size() < 2 || recentSends.back() <= recentSends.front())
        return 0;
    return static_cast<double>(recentSends.size() - 1) * 1000.0 /
           static_cast<double>(recentSends.back() - recentSends.front());
}

void LiveSampler::poll()
{
    if (!running)
        return;
    const std::int64_t now = elapsedMs();
    QString reason = pauseReason ? pauseReason() : QString();
    if (reason.isEmpty() && !waiting && now + EarlyToleranceMs >= nextDueMs && gate.lineFree()) {
        std::optional<int> station;
        inSend = true;
        gate.sendSample([&] { station = sendReadAll(reason); });
        inSend = false;
        if (station) {
            LiveSample sample;
            sample.elapsedSeconds = static_cast<double>(now) / 1000.0;
            sample.time = wallClock();
            sample.station = *station;
            const std::int64_t wallMs = sample.time.toMSecsSinceEpoch();
            const std::int64_t drift = (wallMs - lastSentWallMs) - (now - lastSentMs);
            const int breaks = lineBreaks ? lineBreaks() : 0;
            sample.afterBreak = breakSinceLast || breaks != breaksAtLastSend ||
                                drift > WallJumpMs || drift < -WallJumpMs;
            breakSinceLast = false;
            breaksAtLastSend = breaks;
            waiting = sample;
            lastSentMs = now;
            lastSentWallMs = wallMs;
            recentSends.push_back(now);
            while (recentSends.front() < now - RateWindowMs)
                recentSends.pop_front();
            ++sentCount;
            // Keep to the schedule; a sample held back by a slow line starts it afresh.
            // No stateChanged() here: the counts are shown when this sample ends.
            nextDueMs = std::max(nextDueMs + intervalMs, now + intervalMs - EarlyToleranceMs);
        }
    }
    if (!reason.isEmpty())
        breakSinceLast = true;
    if (reason != paused) {
        paused = reason;
        emit stateChanged();
    }
}

void LiveSampler::onSampleEnded(const std::optional<ByteArray> &reply)
{
    if (!waiting)
        return;
    LiveSample sample = *waiting;
    waiting.reset();
    sample.sample = readAllSample(reply, sample.station, locale);
    if (sample.sample.outcome == Outcome::Answered) {
        ++answeredCount;
        channelStats.add(sample.sample.values);
    } else {
        ++missingCount;
    }
    emit sampled(sample);
    emit stateChanged();
}

} // namespace Live
