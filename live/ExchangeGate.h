#pragma once

#include "platform/ByteArray.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <optional>

class RequestCycle;
class Timer;
class TimerFactory;
class cComm;

// Keeps one exchange on the line at a time while the live view samples. It watches the request
// and reply cycle: an exchange waits from its request until the cycle has taken its reply, or
// until the give-up time for the line's rate has passed. Clicks that come while a sample waits
// are held and carried out, in order, once the sample's reply has been taken or given up on.
// After a give-up the line settles for a while before anything else is sent: a late reply is
// then taken while the pending code is still the given-up request's own.
class ExchangeGate : public QObject
{
    Q_OBJECT
public:
    // Time after the 300 ms reply timer before an exchange is given up, and the settling time.
    static constexpr int MarginMs = 300;

    ExchangeGate(RequestCycle &cycle, cComm &comm, Timer &timer1, TimerFactory &timers,
                 QObject *parent = nullptr);

    // No exchange waits and none settles: a sample may go.
    bool lineFree() const { return state == State::Idle; }
    bool sampleWaits() const { return state != State::Idle && current == Kind::Sample; }

    // Runs click now, or holds it while a sample waits or settles.
    void carryOut(std::function<void()> click);
    // Runs send(); the exchange it starts is a sample.
    void sendSample(const std::function<void()> &send);

    // Wire time of a read-all request and its reply at the open line's rate, the serial object's
    // poll and quiet time, the reply timer and MarginMs.
    int giveUpMs() const;
    // The quiet time, the reply timer and MarginMs.
    int settleMs() const;

    int heldClicks() const { return static_cast<int>(held.size()); }

signals:
    // The sample's exchange is over: the bytes the cycle took for it, or nullopt when given up.
    void sampleEnded(const std::optional<ByteArray> &reply);
    // Bytes taken while a given-up exchange settled.
    void lateReply(const ByteArray &frame);
    // Nothing waits any more.
    void freed();

private:
    enum class State { Idle, Waiting, Settling };
    enum class Kind { Other, Sample };

    void onCommandSent();
    void onReplyTaken(const ByteArray &frame);
    void onWatchTick();
    bool receptionUnderway() const;
    void arm(int ms);
    void becomeIdle();
    int timer1Ms() const;

    // The main window releases the cycle and the serial object when it unloads.
    QPointer<RequestCycle> cycle;
    QPointer<cComm> comm;
    QPointer<Timer> timer1;
    QPointer<Timer> watch;
    State state = State::Idle;
    Kind current = Kind::Other;
    bool sendingSample = false;
    bool extended = false;
    int settleRounds = 0;
    std::deque<std::function<void()>> held;
};
