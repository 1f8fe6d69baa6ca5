#pragma once

// Blocking waits of a program without an event loop (kt40ctl). waitForInput returns when a
// port may have input, or after at most ms milliseconds; it may return early, so callers check
// the clock. sleepFor waits ms milliseconds whatever arrives.
class InputWait
{
public:
    virtual ~InputWait() = default;
    virtual void waitForInput(int port, int ms) = 0;
    virtual void sleepFor(int ms) = 0;
};
