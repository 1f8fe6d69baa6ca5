#pragma once

#include "platform/Clock.h"
#include "platform/Timer.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class VirtualTimer;

// Virtual time for tests: a millisecond counter that only moves when a test advances it, and
// the timers that run on it. Timers fire in order of their due time (creation order on ties);
// a timer due several times within one advance fires each time, one put at 0 at once and again
// until it is changed or disabled.
class VirtualClock : public Clock, public TimerFactory
{
public:
    explicit VirtualClock(std::uint32_t start = 0) : nowMs(start) {}

    std::uint32_t tickCount() const override { return static_cast<std::uint32_t>(nowMs); }
    // Time since the clock was made, without wrap; tickCount() is its low 32 bits.
    std::int64_t now() const { return nowMs; }

    Timer *createTimer(QObject *parent) override;

    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(std::int64_t ms);
    // Fires the timers that are due now.
    void runDue();
    // Advances to the next due time of any timer (at most maxMs); false if none is due by then.
    bool advanceToNext(std::int64_t maxMs);

private:
    friend class VirtualTimer;
    VirtualTimer *nextDue(std::int64_t until) const;
    void forget(VirtualTimer *timer);

    std::int64_t nowMs;
    std::vector<VirtualTimer *> timers;
};

class VirtualTimer : public Timer
{
    Q_OBJECT
public:
    VirtualTimer(VirtualClock &clock, QObject *parent);
    ~VirtualTimer() override;

    void setInterval(int ms) override;
    int interval() const override { return intervalMs; }
    void setEnabled(bool on) override;
    bool isEnabled() const override { return enabled; }
    bool hold() override;
    void release() override { held = false; }
    bool isHeld() const { return held; }

    std::int64_t dueAt() const { return due; }

private:
    friend class VirtualClock;
    void fire();

    VirtualClock &clock;
    int intervalMs = 0;
    bool enabled = false;
    bool held = false;
    std::int64_t due = 0;
};
