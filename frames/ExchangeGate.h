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

// Keeps one exchange on the line at a time, for every request of the window: buttons, live
// samples and the start of a search. An exchange lasts from its request until the cycle has
// taken its reply (and the decoder, with any message box it opens, is done), or until the
// give-up time for the request at the line's rate has passed; after a give-up the line settles
// while bytes still come. A click that comes meanwhile is held and carried out, in order, once
// the line is free, and reads its inputs then. A search or a line job holds the line while it
// runs.
class ExchangeGate : public QObject
{
    Q_OBJECT
public:
    // Time after the reply timer before an exchange is given up, and the settling time.
    static constexpr int MarginMs = 300;

    ExchangeGate(RequestCycle &cycle, cComm &comm, Timer &timer1, TimerFactory &timers,
                 QObject *parent = nullptr);

    // No exchange waits, none settles and no search runs: a sample may go.
    bool lineFree() const { return state == State::Idle && held.empty() && !releasing; }
    bool sampleWaits() const { return state != State::Idle && current == Kind::Sample; }
    bool searchRuns() const { return state == State::Searching; }
    bool jobRuns() const { return state == State::Job; }

    // Runs click now, or holds it while the line is taken. While a search runs clicks are not
    // held: the port is the search's, and a click does there what it always does.
    void carryOut(std::function<void()> click);
    // Runs send(); the exchange it starts is a sample.
    void sendSample(const std::function<void()> &send);
    // A search has started on the line; it is free again at searchEnded.
    void searchStarted();
    void searchEnded();
    // A line job (a scan, a module's configuration) holds the line until jobEnded. Unlike a
    // search it runs on the window's own port: clicks meanwhile are held and go after it.
    void jobStarted();
    void jobEnded();
    // Drops held clicks and stops watching: the window is going.
    void shutDown();

    // Wire time of the awaited request and its reply at the open line's rate (a read-all
    // exchange when none waits), the serial object's poll and quiet time, the reply timer and
    // MarginMs.
    int giveUpMs() const;
    // The quiet time, the reply timer and MarginMs.
    int settleMs() const;

    int heldClicks() const { return static_cast<int>(held.size()); }

signals:
    // The sample's exchange is over: its reply, or when given up the last frame taken while it
    // waited (one that did not fit), or nullopt when nothing came.
    void sampleEnded(const std::optional<ByteArray> &reply);
    // An exchange (a sample or any other) has been given up without its reply.
    void givenUp();
    // Bytes taken while a given-up exchange settled.
    void lateReply(const ByteArray &frame);
    // Nothing waits any more.
    void freed();

private:
    enum class State { Idle, Waiting, Taking, Settling, Searching, Job };
    enum class Kind { Other, Sample };

    void onCommandSent();
    void onAnswerTaking();
    void onReplyTaken(const ByteArray &frame, bool answered);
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
    bool releasing = false;
    int settleRounds = 0;
    std::optional<ByteArray> unfitting;
    std::deque<std::function<void()>> held;
};
