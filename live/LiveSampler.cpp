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
    startWall = wallClock();
    lastTick = clock.tickCount();
    elapsed = 0;
    nextDueMs = 0;
    waiting.reset();
    firstSentMs = lastSentMs = -1;
    sentCount = answeredCount = missingCount = lateCount = 0;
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
    waiting.reset();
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
    if (sentCount < 2 || lastSentMs <= firstSentMs)
        return 0;
    return (sentCount - 1) * 1000.0 / static_cast<double>(lastSentMs - firstSentMs);
}

void LiveSampler::poll()
{
    if (!running)
        return;
    const std::int64_t now = elapsedMs();
    QString reason = pauseReason ? pauseReason() : QString();
    if (reason.isEmpty() && !waiting && now + EarlyToleranceMs >= nextDueMs && gate.lineFree()) {
        std::optional<int> station;
        gate.sendSample([&] { station = sendReadAll(reason); });
        if (station) {
            LiveSample sample;
            sample.elapsedSeconds = static_cast<double>(now) / 1000.0;
            sample.time = startWall.addMSecs(now);
            sample.station = *station;
            waiting = sample;
            if (firstSentMs < 0)
                firstSentMs = now;
            lastSentMs = now;
            ++sentCount;
            // Keep to the schedule; a sample held back by a slow line starts it afresh.
            nextDueMs = std::max(nextDueMs + intervalMs, now + intervalMs - EarlyToleranceMs);
            emit stateChanged();
        }
    }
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
