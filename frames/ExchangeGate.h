#pragma once

#include "platform/ByteArray.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class Clock;
class RequestCycle;
class Timer;
class TimerFactory;
class cComm;

// The one place that knows who has the window's line: nobody, an exchange (a button or a live
// sample), a search, a line job (a scan, a module's configuration), or Open and Close while they
// change the port. Everything else asks here and waits its turn or is refused.
//
// An exchange lasts from its request until the cycle has taken its reply (and the decoder, with
// any message box it opens, is done), or until the give-up time for the request at the line's
// rate has passed; after a give-up the line settles while bytes still come. A click that comes
// meanwhile is held and carried out, in order, once the line is free, and reads its inputs then.
// A search, a job, Open and Close wait for a free line the same way (whenFree); while a search
// or a job holds the line, the request cycle leaves the received bytes alone. A click during a
// search is refused: the search works ports and rates of its own.
class ExchangeGate : public QObject
{
    Q_OBJECT
public:
    // Time after the reply timer before an exchange is given up, and the settling time.
    static constexpr int MarginMs = 300;

    enum class Owner { Nobody, Exchange, Search, Job, PortChange };

    ExchangeGate(RequestCycle &cycle, cComm &comm, Timer &timer1, TimerFactory &timers,
                 const Clock &clock, QObject *parent = nullptr);

    // No exchange waits, none settles and no search runs: a sample may go.
    bool lineFree() const { return state == State::Idle && held.empty() && !releasing; }
    bool sampleWaits() const { return state != State::Idle && current == Kind::Sample; }
    bool searchRuns() const { return state == State::Searching; }
    bool jobRuns() const { return state == State::Job; }
    Owner owner() const;
    // Why nothing else may start on the line now (a search or a job holds it for long), in the
    // window's words; empty when the line is free or only an exchange or a port change has it,
    // which are waited for.
    QString busyReason() const;

    // Runs click now, or holds it while the line is taken. False while a search runs: the click
    // is neither run nor held (busyReason() says why), since it would go to the search's port and
    // its reply cycle would take the search's bytes.
    bool carryOut(std::function<void()> click);
    // Runs task once nobody has the line: behind a waiting or settling exchange, held clicks, a
    // search, a job or a port change. For what must not start over another (a search, a job,
    // Open, Close).
    void whenFree(std::function<void()> task);
    // Runs change() (Open or Close) holding the line: what comes meanwhile (a sample's tick during
    // a gateway's connect wait, a click) waits until the port is settled. Only on a free line.
    bool changePort(const std::function<void()> &change);
    // Runs send(); the exchange it starts is a sample.
    void sendSample(const std::function<void()> &send);
    // A search has started on the line; it is free again at searchEnded. The received bytes
    // are the search's: the cycle's pending code becomes the search's own.
    void searchStarted();
    void searchEnded();
    // A line job (a scan, a module's configuration) holds the line until jobEnded. Unlike a
    // search it runs on the window's own port: clicks meanwhile are held and go after it, and
    // the cycle's pending code is given back at the end. quietMs > 0: a reply of the job may
    // still come (its last request was given up without the line settling after it): the line
    // settles first, as after the window's own give-ups, for that long at least.
    void jobStarted();
    // The job is over but the reply of its last request is still to be read by the job's
    // runner: the line settles, and the cycle keeps out of the received bytes, until jobEnded.
    void jobStopping();
    void jobEnded(int quietMs);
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
    // Bytes taken while a given-up exchange of the window settled.
    void lateReply(const ByteArray &frame);
    // Nothing waits any more.
    void freed();

private:
    enum class State { Idle, Waiting, Taking, Settling, Searching, Job, PortChange };
    enum class Kind { Other, Sample };

    void onCommandSent();
    void onAnswerTaking();
    void onReplyTaken(const ByteArray &frame, bool answered);
    void onWatchTick();
    bool receptionUnderway() const;
    void settle(bool afterJob, int quietMs);
    void arm(int ms);
    void becomeIdle();
    int timer1Ms() const;

    // The main window releases the cycle and the serial object when it unloads.
    QPointer<RequestCycle> cycle;
    QPointer<cComm> comm;
    QPointer<Timer> timer1;
    QPointer<Timer> watch;
    const Clock &clock;
    State state = State::Idle;
    Kind current = Kind::Other;
    bool sendingSample = false;
    bool extended = false;
    bool releasing = false;
    bool announceFree = true;
    bool settlingAfterJob = false;
    bool jobDraining = false;
    std::uint32_t settleStart = 0;
    int settleForMs = 0;
    std::int32_t pendingBeforeJob = 0;
    std::optional<ByteArray> unfitting;
    std::deque<std::function<void()>> held;
};
