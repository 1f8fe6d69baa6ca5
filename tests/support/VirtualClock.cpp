/*
 * Time moves only in advance and advanceToNext, which take the earliest enabled timer from
 * nextDue, set the clock to its due time and fire it. Timers enter the list on construction and
 * leave it on destruction, so the clock must outlive them.
 */
#include "VirtualClock.h"

#include <algorithm>

Timer *VirtualClock::createTimer(QObject *parent)
{
    return new VirtualTimer(*this, parent);
}

VirtualTimer *VirtualClock::nextDue(std::int64_t until) const
{
    VirtualTimer *best = nullptr;
    for (VirtualTimer *t : timers) {
        if (!t->enabled || t->due > until)
            continue;
        if (!best || t->due < best->due)
            best = t;
    }
    return best;
}

void VirtualClock::advance(std::int64_t ms)
{
    const std::int64_t target = nowMs + std::max<std::int64_t>(ms, 0);
    // Searched anew after each tick, because a handler may have changed, stopped or deleted
    // timers.
    while (VirtualTimer *t = nextDue(target)) {
        nowMs = std::max(nowMs, t->due);
        t->fire();
    }
    // A tick handler may have advanced the clock itself; time never runs backwards.
    nowMs = std::max(nowMs, target);
}

void VirtualClock::runDue()
{
    advance(0);
}

bool VirtualClock::advanceToNext(std::int64_t maxMs)
{
    VirtualTimer *t = nextDue(nowMs + maxMs);
    if (!t)
        return false;
    nowMs = std::max(nowMs, t->due);
    t->fire();
    return true;
}

void VirtualClock::forget(VirtualTimer *timer)
{
    timers.erase(std::remove(timers.begin(), timers.end(), timer), timers.end());
}

VirtualTimer::VirtualTimer(VirtualClock &clock, QObject *parent) : Timer(parent), clock(clock)
{
    clock.timers.push_back(this);
}

VirtualTimer::~VirtualTimer()
{
    clock.forget(this);
}

void VirtualTimer::setInterval(int ms)
{
    intervalMs = ms;
    due = clock.now() + ms;
    held = false;
}

void VirtualTimer::setEnabled(bool on)
{
    // As a QTimer's start, which a timer at 0 would spin on.
    if (on && intervalMs <= 0)
        return;
    if (on && !enabled)
        due = clock.now() + intervalMs;
    enabled = on;
    if (!on)
        held = false;
}

bool VirtualTimer::hold()
{
    held = enabled;
    return held;
}

void VirtualTimer::fire()
{
    // Moved on before the tick, so that a handler calling setInterval has the last word. A held
    // timer loses the tick but keeps its rhythm: due at 300 with 300 ms, it is next due at 600.
    due += intervalMs;
    if (!held)
        emit tick();
}
