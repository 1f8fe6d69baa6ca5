#pragma once

#include "FakeSerialLibrary.h"
#include "VirtualClock.h"
#include "platform/InputWait.h"

#include <cstdint>
#include <functional>
#include <vector>

// Bytes that reach the fake serial library at given times of the virtual clock, and the blocking
// waits of a master (kt40ctl) that move that clock: a wait ends at the next arrival or when its
// time is up, so a master's timing runs deterministically, to the tick.
class VirtualLine : public InputWait
{
public:
    VirtualLine(VirtualClock &clock, FakeSerialLibrary &serial) : clock(clock), serial(serial) {}

    // bytes reach port at virtual time `at` (ms since the clock's start).
    void arriveAt(std::int64_t at, int port, const ByteArray &bytes);
    // Every write is answered by answer(request): pieces that arrive at delays after the write.
    struct Piece {
        std::int64_t delayMs;
        ByteArray bytes;
    };
    void answerWith(std::function<std::vector<Piece>(const ByteArray &request)> answer);

    void waitForInput(int port, int ms) override;
    void sleepFor(int ms) override;

    int waits = 0; // calls of either wait, to catch busy loops

private:
    struct Arrival {
        std::int64_t at;
        int port;
        ByteArray bytes;
    };
    void advanceTo(std::int64_t target);

    VirtualClock &clock;
    FakeSerialLibrary &serial;
    std::vector<Arrival> arrivals; // in order of time
};
