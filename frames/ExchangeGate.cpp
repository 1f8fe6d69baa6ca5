#include "frames/ExchangeGate.h"

#include "frames/ReplyFit.h"
#include "frames/RequestCycle.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "serial/cComm.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace {
// A read-all request and its reply: 8 and 13 bytes.
constexpr std::size_t ReadAllRequest = 8;
constexpr std::size_t ReadAllReply = 13;
// 11 bits a character covers parity and a second stop bit.
constexpr int BitsPerCharacter = 11;
// A line that keeps bringing bytes does not hold the line for ever.
constexpr int MaxSettleTimes = 4;

} // namespace

ExchangeGate::ExchangeGate(RequestCycle &cycle, cComm &comm, Timer &timer1, TimerFactory &timers,
                           const Clock &clock, QObject *parent)
    : QObject(parent), cycle(&cycle), comm(&comm), timer1(&timer1), watch(timers.createTimer(this)),
      clock(clock)
{
    watch->setEnabled(false);
    connect(watch, &Timer::tick, this, &ExchangeGate::onWatchTick);
    connect(&cycle, &RequestCycle::commandSent, this, &ExchangeGate::onCommandSent);
    connect(&cycle, &RequestCycle::answerTaking, this, &ExchangeGate::onAnswerTaking);
    connect(&cycle, &RequestCycle::replyTaken, this, &ExchangeGate::onReplyTaken);
}

int ExchangeGate::timer1Ms() const
{
    return timer1 ? std::max(timer1->interval(), 0) : 0;
}

int ExchangeGate::giveUpMs() const
{
    std::size_t bytes = ReadAllRequest + ReadAllReply;
    if (cycle && cycle->awaitedRequest()) {
        const ByteArray &request = *cycle->awaitedRequest();
        bytes = request.size() + Frames::replyLength(request).value_or(ReadAllReply);
    }
    const int rate = comm ? comm->Rate() : 0;
    const int wireMs =
        rate > 0 ? static_cast<int>(std::ceil(static_cast<double>(bytes) * BitsPerCharacter *
                                              1000.0 / rate))
                 : 0;
    return wireMs + cComm::PollIntervalMs + settleMs();
}

int ExchangeGate::settleMs() const
{
    return (comm ? comm->IdleTimeout() : 0) + cComm::PollIntervalMs + timer1Ms() + MarginMs;
}

ExchangeGate::Owner ExchangeGate::owner() const
{
    switch (state) {
    case State::Idle:
        return Owner::Nobody;
    case State::Searching:
        return Owner::Search;
    case State::Job:
        return Owner::Job;
    case State::PortChange:
        return Owner::PortChange;
    case State::Waiting:
    case State::Taking:
    case State::Settling:
        break;
    }
    return Owner::Exchange;
}

QString ExchangeGate::busyReason() const
{
    switch (owner()) {
    case Owner::Search:
        return QCoreApplication::translate("ExchangeGate", "正在搜索模块, 请等搜索结束");
    case Owner::Job:
        return QCoreApplication::translate("ExchangeGate", "串口正被扫描或模块配置占用, 请先停止");
    default:
        return {};
    }
}

void ExchangeGate::whenFree(std::function<void()> task)
{
    if (state != State::Idle || !held.empty() || releasing) {
        held.push_back(std::move(task));
        return;
    }
    task();
}

bool ExchangeGate::changePort(const std::function<void()> &change)
{
    if (state != State::Idle)
        return false;
    watch->setEnabled(false);
    state = State::PortChange;
    change();
    if (state == State::PortChange)
        state = State::Idle;
    // What waited goes now; a live sample waits for its own tick, as after any pause.
    announceFree = false;
    becomeIdle();
    announceFree = true;
    return true;
}

bool ExchangeGate::carryOut(std::function<void()> click)
{
    if (state == State::Searching)
        return false;
    if (state != State::Idle || !held.empty() || releasing) {
        held.push_back(std::move(click));
        return true;
    }
    click();
    return true;
}

void ExchangeGate::sendSample(const std::function<void()> &send)
{
    sendingSample = true;
    send();
    sendingSample = false;
}

void ExchangeGate::searchStarted()
{
    watch->setEnabled(false);
    state = State::Searching;
    current = Kind::Other;
    if (cycle) {
        cycle->PendingCmd = RequestCycle::SearchRunning;
        cycle->searchOwnsLine = true;
    }
}

void ExchangeGate::searchEnded()
{
    if (state != State::Searching)
        return;
    if (cycle) {
        cycle->giveUp();
        cycle->searchOwnsLine = false;
    }
    state = State::Idle;
    becomeIdle();
}

void ExchangeGate::jobStarted()
{
    watch->setEnabled(false);
    state = State::Job;
    current = Kind::Other;
    if (cycle) {
        pendingBeforeJob = cycle->PendingCmd;
        cycle->PendingCmd = RequestCycle::SearchRunning;
        cycle->searchOwnsLine = true;
    }
}

void ExchangeGate::jobStopping()
{
    if (state != State::Job)
        return;
    // No time limit of its own: the runner's wait for that reply is bounded.
    watch->setEnabled(false);
    state = State::Settling;
    settlingAfterJob = true;
    jobDraining = true;
}

void ExchangeGate::jobEnded(int quietMs)
{
    if (state != State::Job && !jobDraining)
        return;
    jobDraining = false;
    if (cycle) {
        cycle->giveUp();
        cycle->PendingCmd = pendingBeforeJob;
        cycle->searchOwnsLine = false;
    }
    if (quietMs > 0) {
        // The job's reply would otherwise be taken for the next click's.
        settle(true, std::max(quietMs, settleMs()));
        return;
    }
    state = State::Idle;
    becomeIdle();
}

void ExchangeGate::shutDown()
{
    held.clear();
    jobDraining = false;
    watch->setEnabled(false);
    state = State::Idle;
}

void ExchangeGate::onCommandSent()
{
    // A job's own requests do not go through the cycle, and nothing is sent while the port
    // changes or a search runs.
    if (state == State::Searching || state == State::Job || state == State::PortChange)
        return;
    state = State::Waiting;
    current = sendingSample ? Kind::Sample : Kind::Other;
    extended = false;
    unfitting.reset();
    arm(giveUpMs());
}

void ExchangeGate::onAnswerTaking()
{
    if (state != State::Waiting)
        return;
    // The decoder may open a message box: the line stays taken until it has returned.
    watch->setEnabled(false);
    state = State::Taking;
}

void ExchangeGate::onReplyTaken(const ByteArray &frame, bool answered)
{
    if (state == State::Settling) {
        if (!settlingAfterJob)
            emit lateReply(frame);
        return;
    }
    if (state == State::Waiting && !answered) {
        // Not this request's reply: the wait goes on; a sample that ends without one says
        // what came instead.
        if (!frame.empty())
            unfitting = frame;
        return;
    }
    if (state != State::Taking)
        return;
    const bool wasSample = current == Kind::Sample;
    state = State::Idle;
    if (wasSample)
        emit sampleEnded(frame);
    becomeIdle();
}

// A reception that has begun or waits for the reply timer is not given up in the middle.
bool ExchangeGate::receptionUnderway() const
{
    if (!cycle || !comm || !timer1)
        return false;
    return comm->DataLen() > 0 || timer1->isEnabled();
}

void ExchangeGate::onWatchTick()
{
    watch->setEnabled(false);
    if (state == State::Waiting) {
        if (!extended && receptionUnderway()) {
            extended = true;
            arm(settleMs());
            return;
        }
        const bool wasSample = current == Kind::Sample;
        extended = false;
        if (cycle)
            cycle->giveUp();
        settle(false, settleMs());
        emit givenUp();
        if (wasSample)
            emit sampleEnded(unfitting);
        unfitting.reset();
        return;
    }
    if (state == State::Settling) {
        // A line that keeps bringing bytes holds it four settling times at most, on the clock.
        const auto settledFor = static_cast<std::int64_t>(
            static_cast<std::uint32_t>(clock.tickCount() - settleStart));
        if (receptionUnderway() && settledFor < std::int64_t{MaxSettleTimes} * settleForMs) {
            arm(settleForMs);
            return;
        }
        state = State::Idle;
        becomeIdle();
    }
}

void ExchangeGate::settle(bool afterJob, int quietMs)
{
    state = State::Settling;
    settlingAfterJob = afterJob;
    settleStart = clock.tickCount();
    settleForMs = quietMs;
    arm(quietMs);
}

void ExchangeGate::arm(int ms)
{
    watch->setEnabled(false);
    watch->setInterval(ms);
    watch->setEnabled(true);
}

// Held clicks go one by one: the next only when the one before left the line free. A click
// that sends nothing (a check refused it, the port is closed) lets the next one go at once.
void ExchangeGate::becomeIdle()
{
    if (releasing)
        return;
    releasing = true;
    while (state == State::Idle && !held.empty()) {
        std::function<void()> click = std::move(held.front());
        held.pop_front();
        click();
    }
    releasing = false;
    if (state == State::Idle && announceFree)
        emit freed();
}
