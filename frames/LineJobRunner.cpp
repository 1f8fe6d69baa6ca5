#include "frames/LineJobRunner.h"

#include "frames/ExchangeGate.h"
#include "frames/FrameCodec.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "serial/cComm.h"

#include <algorithm>
#include <cmath>

namespace
{
// A talking line cannot hold a request's wait for ever.
constexpr int MaxRestarts = 3;
// 11 bits a character covers parity and a second stop bit.
constexpr int BitsPerCharacter = 11;

int wireMs(std::size_t bytes, int rate)
{
    if (rate <= 0)
        return 0;
    return static_cast<int>(
        std::ceil(static_cast<double>(bytes) * BitsPerCharacter * 1000.0 / rate));
}
} // namespace

LineJobRunner::LineJobRunner(cComm &comm, ExchangeGate *gate, TimerFactory &timers,
                             const Clock &clock, QObject *parent)
    : QObject(parent), comm(comm), gate(gate), clock(clock), timer(timers.createTimer(this))
{
    timer->setEnabled(false);
    timer->setInterval(cComm::PollIntervalMs);
    connect(timer, &Timer::tick, this, &LineJobRunner::onTick);
}

LineJobRunner::~LineJobRunner()
{
    if (started)
        end(false);
}

bool LineJobRunner::start(Frames::LineJob &newJob)
{
    // A search has the line on its own port and rate: a job would run on them and end its turn.
    if (gate && gate->searchRuns())
        refused = gate->busyReason();
    else if (job)
        refused = QStringLiteral("另一项任务正在进行");
    else if (!comm.PortOpen())
        refused = QStringLiteral("串口未打开");
    else
        refused.clear();
    if (!refused.isEmpty())
        return false;
    job = &newJob;
    stopAsked = false;
    lost = false;
    if (gate)
        gate->whenFree([this] { begin(); });
    else
        begin();
    return true;
}

void LineJobRunner::stop()
{
    if (!job)
        return;
    stopAsked = true;
    // Nothing on the line yet (the job still waits for it): it ends at once.
    if (!started)
        end(false);
}

void LineJobRunner::begin()
{
    if (!job || started)
        return;
    if (stopAsked || !comm.PortOpen()) {
        end(false);
        return;
    }
    started = true;
    if (gate)
        gate->jobStarted();
    portBaud = comm.Rate();
    settling.reset();
    sendNext();
}

void LineJobRunner::sendNext()
{
    if (!job)
        return;
    lost = comm.PortLost();
    if (stopAsked || !comm.PortOpen() || lost) {
        end(false);
        return;
    }
    if (settling.settling()) {
        // On the rate of the exchange that was given up: its late answer comes at that rate.
        // The job's end waits too, so no late answer reaches the window's own cycle.
        settlingFirst = true;
        timer->setEnabled(false);
        timer->setEnabled(true);
        onSettleTick();
        return;
    }
    const std::optional<Frames::JobRequest> next = job->next();
    if (!next) {
        end(true);
        return;
    }
    if (next->pauseMs > 0) {
        paused = *next;
        pauseUntil = clock.tickCount() + static_cast<std::uint32_t>(next->pauseMs);
        timer->setEnabled(false);
        timer->setEnabled(true);
        return;
    }
    transmit(*next);
}

void LineJobRunner::transmit(const Frames::JobRequest &next)
{
    if (next.baud && *next.baud != comm.Rate() && !comm.SetRate(*next.baud)) {
        end(false);
        return;
    }
    settleAfterSilence = next.settlesAfterSilence;
    restarts = 0;
    request = next.frame;
    reply.clear();
    comm.DiscardInput();
    comm.SendData(request);
    log(QStringLiteral("发送: "), request);
    sentAt = clock.tickCount();
    lastByteAt = sentAt;
    const std::size_t replyBytes = Frames::replyLength(request).value_or(0);
    // The serial object collects on its own poll: a reply is seen one poll late at the most.
    waitMs = std::max(next.waitMs, 0) + wireMs(replyBytes, comm.Rate()) + cComm::PollIntervalMs;
    timer->setEnabled(false);
    timer->setEnabled(true);
}

void LineJobRunner::onSettleTick()
{
    const std::uint32_t now = clock.tickCount();
    if (comm.DataLen() > 0) {
        log(QStringLiteral("迟到: "), comm.GetData());
        settling.bytesCame(now);
    }
    if (stopAsked) {
        end(false);
        return;
    }
    if (settling.msLeft(now) > 0)
        return;
    settlingFirst = false;
    timer->setEnabled(false);
    sendNext();
}

void LineJobRunner::onTick()
{
    if (!job || !started)
        return;
    if (!comm.PortOpen()) {
        end(false);
        return;
    }
    // The exchange under way is not taken: what it sent may or may not have arrived. A stop
    // ends the wait at once; the reply that may still come is no one's.
    lost = comm.PortLost();
    if (lost || stopAsked) {
        end(false);
        return;
    }
    if (settlingFirst) {
        onSettleTick();
        return;
    }
    const std::uint32_t now = clock.tickCount();
    if (paused) {
        if (static_cast<std::int32_t>(now - pauseUntil) < 0)
            return;
        const Frames::JobRequest next = *paused;
        paused.reset();
        transmit(next);
        return;
    }
    if (comm.DataLen() > 0) {
        const ByteArray got = comm.GetData();
        reply.insert(reply.end(), got.begin(), got.end());
        lastByteAt = now;
    }
    const std::optional<std::size_t> expected = Frames::expectedLength(request, reply);
    const bool complete = expected && reply.size() >= *expected;
    const auto since = [now](std::uint32_t tick) { return static_cast<std::int64_t>(now - tick); };
    // The answer to an earlier request, then a poll without bytes: the module was busy with that
    // one, and may answer this one as late after it. Dropped, and the wait starts anew.
    if (!complete && settleAfterSilence && restarts < MaxRestarts &&
        since(lastByteAt) >= cComm::PollIntervalMs &&
        Frames::answersAnotherRequest(request, reply)) {
        log(QStringLiteral("迟到: "), reply);
        reply.clear();
        sentAt = now;
        lastByteAt = now;
        ++restarts;
        return;
    }
    // A reply under way is read on while bytes keep coming, up to the serial object's quiet time.
    const bool overdue =
        since(sentAt) >= waitMs && (reply.empty() || since(lastByteAt) > comm.IdleTimeout());
    if (complete || overdue)
        takeReply();
}

void LineJobRunner::takeReply()
{
    timer->setEnabled(false);
    if (!reply.empty())
        log(QStringLiteral("接收: "), reply);
    const Frames::Fit fit =
        reply.empty() ? Frames::Fit::Incomplete : Frames::replyFit(request, reply);
    if (!Frames::isAnswer(fit) && (settleAfterSilence || !reply.empty()))
        settling.begin(clock.tickCount(), std::max(waitMs, comm.IdleTimeout()));
    job->take({reply, fit});
    emit exchanged();
    sendNext();
}

void LineJobRunner::end(bool completed)
{
    timer->setEnabled(false);
    const bool wasStarted = started;
    started = false;
    job = nullptr;
    settlingFirst = false;
    paused.reset();
    if (wasStarted) {
        if (comm.PortOpen()) {
            if (portBaud > 0 && comm.Rate() != portBaud)
                comm.SetRate(portBaud);
            // A reception still under way is the job's: nothing of it reaches the cycle.
            comm.DiscardInput();
        }
        if (gate)
            gate->jobEnded();
    }
    emit finished(completed);
}

void LineJobRunner::log(const QString &prefix, const ByteArray &frame)
{
    if (appendMonitor)
        appendMonitor(prefix + QStringLiteral("\r\n") + GetHEXString(frame));
}
