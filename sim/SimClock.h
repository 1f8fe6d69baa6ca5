#pragma once

// Seconds on a monotonic clock: what the module's power-up, reset window, drifting signals and
// error blink are timed by. The simulator runs on the steady clock; a test moves its own.
class SimClock
{
public:
    virtual ~SimClock() = default;
    virtual double now() const = 0;

    // std::chrono::steady_clock, shared by every module of a run.
    static const SimClock &steady();
};
