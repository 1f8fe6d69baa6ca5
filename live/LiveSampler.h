#pragma once

#include "live/ChannelSample.h"
#include "live/ChannelStats.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class Clock;
class ExchangeGate;
class Timer;
class TimerFactory;

namespace Live {

// One sample as the live view keeps it: when its request went out (wall clock), at which
// station, and what came of it.
struct LiveSample {
    QDateTime time;
    double elapsedSeconds = 0; // since start, on the monotonic clock
    int station = 0;
    // The line was not sampled since the sample before (a pause, a suspend of the machine, a
    // step of the wall clock): the chart breaks its lines before this one.
    bool afterBreak = false;
    ChannelSample sample;
};

// Sends a read-all sample at each interval through the exchange gate, never while another
// exchange waits, and turns what the gate reports into samples and counts. Pauses while
// pauseReason() says why (port closed, search running) and resumes by itself.
class LiveSampler : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalSeconds = 1;

    LiveSampler(ExchangeGate &gate, TimerFactory &timers, const Clock &clock,
                QObject *parent = nullptr);

    // Empty while samples may go; otherwise what keeps them back, for the window.
    std::function<QString()> pauseReason;
    // Counts the times the line was broken (the port closed or opened), however briefly: a
    // pause between two polls is a break too.
    std::function<int()> lineBreaks;
    // Sends the read-all request; the station address it went to, or nullopt when the address
    // cannot be sent (the text says why).
    std::function<std::optional<int>(QString &whyNot)> sendReadAll;
    // The samples' times; the monotonic clock only tells where the wall clock jumped. In UTC:
    // the record shows them in local time, and a local time costs a look at the zone's file.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTimeUtc(); };
    QLocale locale;

    void setIntervalSeconds(int seconds);
    int intervalSeconds() const { return intervalMs / 1000; }
    void start();
    void stop();
    bool isRunning() const { return running; }

    // Empty while sampling goes on.
    QString pausedBecause() const { return paused; }
    int sent() const { return sentCount; }
    int answered() const { return answeredCount; }
    int missing() const { return missingCount; }
    int late() const { return lateCount; }
    // A sample waits for its reply: neither answered nor missing yet.
    bool waitingForReply() const { return waiting.has_value(); }
    // Within the send of a sample's request.
    bool sending() const { return inSend; }
    // Samples sent per second over the last minute; 0 with fewer than two in it.
    double effectiveRate() const;
    static constexpr std::int64_t RateWindowMs = 60 * 1000;
    const ChannelStats &stats() const { return channelStats; }

signals:
    void sampled(const Live::LiveSample &sample);
    // Running, paused or counts changed; not for a request sent, which changes the counts
    // again when its exchange ends (sampled()), a fraction of a second later.
    void stateChanged();

private:
    void poll();
    void onSampleEnded(const std::optional<ByteArray> &reply);
    std::int64_t elapsedMs();

    ExchangeGate &gate;
    const Clock &clock;
    QPointer<Timer> heartbeat;
    int intervalMs = DefaultIntervalSeconds * 1000;
    bool running = false;
    QString paused;
    std::uint32_t lastTick = 0;
    std::int64_t elapsed = 0;
    int breaksAtLastSend = 0;
    std::int64_t nextDueMs = 0;
    std::optional<LiveSample> waiting;
    std::deque<std::int64_t> recentSends; // monotonic ms, the last minute's
    std::int64_t lastSentMs = -1;
    std::int64_t lastSentWallMs = 0;
    bool breakSinceLast = true;
    bool inSend = false;
    int sentCount = 0;
    int answeredCount = 0;
    int missingCount = 0;
    int lateCount = 0;
    ChannelStats channelStats;
};

} // namespace Live
