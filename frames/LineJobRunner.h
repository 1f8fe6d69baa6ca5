#pragma once

#include "frames/LineJob.h"
#include "frames/LineSettling.h"
#include "frames/ReplyReader.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class Clock;
class ExchangeGate;
class Timer;
class TimerFactory;
class cComm;

// Runs a line job on the window's open port. It waits for the exchange on the line and any held
// click, then holds the line through the gate, which owns it (the window's own clicks wait
// meanwhile), until the job is done or stopped. Each request goes out on input emptied of older
// bytes; its reply is read as soon as bytes arrive (the serial library's wake, not the serial
// object's poll, which stays the buttons') and ends where kt40ctl's does (frames/ReplyReader.h).
// After a give-up or a reply that does not fit, the line settles before the next request
// (frames/LineSettling.h): what comes meanwhile is logged as late ("迟到: ") and never taken.
// A job stopped while a reply is on its way ends at once, but keeps the line until that reply is
// in or its wait has passed; one that ends while a late reply may still come (stopped while
// settling, or its last probe given up without settling) hands the line back settling. Either
// way the window's next request never meets the job's reply.
// A rate change reopens the port at that rate; the port's own settings are put back at the end
// (a port that refuses them is logged, with the rate it stays at).
// A request's pause keeps the line quiet (and the job's) before it goes out; a listen sends
// nothing and takes what comes, as kt40ctl's does.
class LineJobRunner : public QObject
{
    Q_OBJECT
public:
    LineJobRunner(cComm &comm, ExchangeGate *gate, TimerFactory &timers, const Clock &clock,
                  QObject *parent = nullptr);
    ~LineJobRunner() override;

    // Starts job (which must live until finished) once the line is free. False when the port is
    // not open, a job runs or a search does; refusal() then says why.
    bool start(Frames::LineJob &job);
    const QString &refusal() const { return refused; }
    // Ends the job within the wait under way if there is one (50 ms at the most); that exchange
    // is not taken, and the line stays the job's until its reply is in or its wait has passed.
    void stop();
    bool running() const { return job != nullptr; }
    // The last job ended because the port went (a gateway closed, the adapter was pulled).
    bool connectionLost() const { return lost; }
    // Exchanges of the jobs run so far whose answer came after they were given up.
    int lateAnswers() const { return settling.lateAnswers(); }
    // Bits of a character at the port's settings (start, data, parity, stop), for wire times.
    int bitsPerCharacter() const;

    // Log of every frame sent and received, in the monitor box's form ("发送: "/"接收: "); none
    // when unset.
    std::function<void(const QString &)> appendMonitor;

signals:
    // The job has taken the reply of one more request.
    void exchanged();
    // The job is over: done, stopped, or the port failed (closed, or could not take a rate).
    void finished(bool completed);

private:
    void begin();
    void sendNext();
    void transmit(const Frames::JobRequest &next);
    void onTick();
    void onSettleTick();
    void readReply();
    void waitFor(std::int64_t ms);
    void takeReply();
    void end(bool completed);
    int quietAfterEnd();
    void handBack(int quietMs);
    void log(const QString &prefix, const ByteArray &frame);

    cComm &comm;
    QPointer<ExchangeGate> gate;
    const Clock &clock;
    QPointer<Timer> timer;
    Frames::LineJob *job = nullptr;
    bool started = false;
    bool stopAsked = false;
    QString refused;
    ByteArray request;
    std::uint32_t sentAt = 0;    // the tick when the request went out
    std::uint32_t writtenAt = 0; // the tick when its write returned
    std::optional<Frames::ReplyReader> reader;
    int waitMs = 0;
    int quietMs = 0;
    std::int32_t portBaud = 0;
    Frames::LineSettling settling;
    bool settleAfterSilence = true;
    bool listening = false;     // the request out is a listen: nothing was sent
    bool settlingFirst = false; // the next request, or the end, waits for the line to settle
    bool unanswered = false; // the last request got no answer and the line did not settle after it
    bool draining = false;   // the job is over; the reply of its last request is still read
    bool closing = false;
    std::optional<Frames::JobRequest> paused; // waits until pauseUntil to go out
    std::uint32_t pauseUntil = 0;
    bool lost = false;
};
