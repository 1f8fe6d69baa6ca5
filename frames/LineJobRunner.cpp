#include "frames/LineJobRunner.h"

#include "frames/ExchangeGate.h"
#include "frames/FrameCodec.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "serial/cComm.h"

#include <QCoreApplication>
#include <algorithm>

namespace
{
// A talking line, a stop or a port that went are seen within this even during a long wait.
constexpr int LongestTickMs = cComm::PollIntervalMs;
// From the wake of bytes arrived to the tick that reads them: none, but not in the wake itself,
// which comes inside the port's own signal: the next request's write would wait there, and the
// job's end may close the port.
constexpr int WokenTickMs = 0;
// A library that cannot tell when bytes arrive is read every millisecond.
constexpr int UnwatchedTickMs = 1;
} // namespace

LineJobRunner::LineJobRunner(cComm &comm, ExchangeGate *gate, TimerFactory &timers,
                             const Clock &clock, QObject *parent)
    : QObject(parent), comm(comm), gate(gate), clock(clock),
      timer(timers.createTimer(this))
{
    timer->setEnabled(false);
    timer->setInterval(LongestTickMs);
    connect(timer, &Timer::tick, this, &LineJobRunner::onTick);
}

LineJobRunner::~LineJobRunner()
{
    closing = true;
    if (started)
        end(false);
    else if (draining)
        handBack(0);
}

bool LineJobRunner::start(Frames::LineJob &newJob)
{
    // A search has the line on its own port and rate: a job would run on them and end its turn.
    if (gate && gate->searchRuns())
        refused = gate->busyReason();
    else if (job)
        refused = QCoreApplication::translate("LineJobRunner", "另一项任务正在进行");
    else if (!comm.PortOpen())
        refused = QCoreApplication::translate("LineJobRunner", "串口未打开");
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
    // Nothing on the line yet (the job still waits for it): it ends at once; else at the next
    // tick, which comes now.
    if (!started)
        end(false);
    else if (timer->isEnabled())
        timer->setInterval(WokenTickMs);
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
        waitFor(next->pauseMs);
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
    request = next.frame;
    listening = next.listenOnly;
    unanswered = true;
    if (!listening)
        comm.DiscardInput();
    sentAt = clock.tickCount();
    if (!listening)
        comm.SendData(request);
    writtenAt = clock.tickCount();
    if (!listening)
        log(QCoreApplication::translate("LineJobRunner", "发送: "), request);
    const int bits = bitsPerCharacter();
    quietMs = Frames::ReplyReader::jobQuietMs(bits, comm.Rate());
    waitMs = std::max(next.waitMs, 0);
    reader.emplace(request,
                   Frames::ReplyReader::forJob(request, bits, comm.Rate(), sentAt, writtenAt,
                                               waitMs, quietMs, settleAfterSilence, listening,
                                               next.keepsBytesBefore),
                   writtenAt);
    readReply();
}

int LineJobRunner::bitsPerCharacter() const
{
    const CommSettings &line = comm.Settings();
    constexpr std::int16_t TwoStopBits = 4;
    return 1 + 8 + (line.ParityCode != 0 ? 1 : 0) + (line.StopBitsCode == TwoStopBits ? 2 : 1);
}

void LineJobRunner::waitFor(std::int64_t ms)
{
    // Woken by the bytes' arrival; a library that cannot tell is read at once again.
    const bool watched = comm.WatchArrival([this] {
        if (timer && timer->isEnabled())
            timer->setInterval(WokenTickMs);
    });
    const std::int64_t tick = watched ? std::min<std::int64_t>(ms, LongestTickMs) : UnwatchedTickMs;
    timer->setEnabled(false);
    timer->setInterval(static_cast<int>(std::max<std::int64_t>(tick, 1)));
    timer->setEnabled(true);
}

void LineJobRunner::onSettleTick()
{
    const std::uint32_t now = clock.tickCount();
    if (const ByteArray late = comm.TakeArrived(cComm::RecvBuffSize); !late.empty()) {
        log(QCoreApplication::translate("LineJobRunner", "迟到: "), late);
        settling.bytesCame(now);
    }
    if (stopAsked) {
        end(false);
        return;
    }
    if (const int left = settling.msLeft(now); left > 0) {
        waitFor(left);
        return;
    }
    settlingFirst = false;
    timer->setEnabled(false);
    sendNext();
}

void LineJobRunner::onTick()
{
    timer->setEnabled(false);
    if (draining) {
        if (comm.PortOpen() && !comm.PortLost())
            readReply();
        else
            handBack(0);
        return;
    }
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
    } else if (paused) {
        const auto left = static_cast<std::int32_t>(pauseUntil - clock.tickCount());
        if (left > 0) {
            waitFor(left);
            return;
        }
        const Frames::JobRequest next = *paused;
        paused.reset();
        transmit(next);
    } else {
        readReply();
    }
}

void LineJobRunner::readReply()
{
    for (;;) {
        while (const std::size_t room = reader->room()) {
            const ByteArray got = comm.TakeArrived(room);
            if (got.empty())
                break;
            reader->add(got.data(), got.size(), clock.tickCount());
        }
        if (reader->room() == 0)
            break;
        const std::int64_t left = reader->msLeft(clock.tickCount());
        if (!reader->dropped().empty()) {
            log(QCoreApplication::translate("LineJobRunner", "迟到: "), reader->dropped());
            reader->clearDropped();
            continue;
        }
        if (left <= 0)
            break;
        waitFor(left);
        return;
    }
    takeReply();
}

void LineJobRunner::takeReply()
{
    timer->setEnabled(false);
    comm.StopWatchingArrival();
    const ByteArray reply = reader->reply();
    const std::vector<Frames::ReplyReader::Piece> pieces = reader->pieces();
    const ByteArray before = reader->before();
    reader.reset();
    const Frames::Fit fit = reply.empty() ? Frames::Fit::Incomplete
                                          : Frames::replyFit(request, reply);
    if (draining) {
        // The reply of an exchange the job no longer waits for: nobody's.
        if (!reply.empty())
            log(QCoreApplication::translate("LineJobRunner", "迟到: "), reply);
        handBack(Frames::isAnswer(fit) ? 0 : std::max(waitMs, quietMs));
        return;
    }
    if (!reply.empty())
        log(QCoreApplication::translate("LineJobRunner", "接收: "), reply);
    if (Frames::LineSettling::neededAfter(fit, !reply.empty(), settleAfterSilence))
        settling.begin(clock.tickCount(), std::max(waitMs, quietMs));
    // A settling that runs to its end covers what the exchange may still bring; a listen asked
    // for nothing.
    unanswered = !listening && !Frames::isAnswer(fit) && !settling.settling();
    job->take({reply, fit, sentAt, writtenAt, pieces, before});
    emit exchanged();
    sendNext();
}

void LineJobRunner::end(bool completed)
{
    timer->setEnabled(false);
    comm.StopWatchingArrival();
    const bool wasStarted = started;
    started = false;
    job = nullptr;
    settlingFirst = false;
    paused.reset();
    if (!wasStarted) {
        emit finished(completed);
        return;
    }
    // Stopped while a reply is on its way: the job is over at once, but the line is handed back
    // only once that reply is in, or its wait has passed, so it is never taken for the next
    // click's.
    if (reader && !closing && comm.PortOpen() && !comm.PortLost()) {
        draining = true;
        if (gate)
            gate->jobStopping();
        emit finished(completed);
        if (draining)
            readReply();
        return;
    }
    reader.reset();
    handBack(quietAfterEnd());
    emit finished(completed);
}

// What a reply of the job that may still come asks of the line after the job: the rest of its
// settling, or after a give-up without settling (a scan's silent probe) a settling of its own.
int LineJobRunner::quietAfterEnd()
{
    if (settling.settling())
        return settling.msLeft(clock.tickCount());
    return unanswered ? std::max(waitMs, quietMs) : 0;
}

void LineJobRunner::handBack(int quietMs)
{
    timer->setEnabled(false);
    comm.StopWatchingArrival();
    reader.reset();
    draining = false;
    unanswered = false;
    if (comm.PortOpen()) {
        // The window's next request would go at the job's rate and meet silence: say so.
        if (portBaud > 0 && comm.Rate() != portBaud && !comm.SetRate(portBaud) && appendMonitor) {
            const QString text = QCoreApplication::translate(
                "LineJobRunner", "波特率未能恢复为 %1, 串口仍为 %2; 请关闭串口后重新打开");
            appendMonitor(text.arg(portBaud).arg(comm.Rate()));
        }
        // A reception still under way is the job's: nothing of it reaches the cycle.
        comm.DiscardInput();
    }
    // A connection that is gone brings nothing more.
    if (gate)
        gate->jobEnded(comm.PortOpen() && !comm.PortLost() ? quietMs : 0);
}

void LineJobRunner::log(const QString &prefix, const ByteArray &frame)
{
    if (appendMonitor)
        appendMonitor(prefix + QStringLiteral("\r\n") + GetHEXString(frame));
}
