#pragma once

#include "VirtualClock.h"
#include "VirtualLine.h"

#include <cstdint>
#include <memory>
#include <vector>

class Module;
class ModbusSlave;

// kt40sim's own modules on a line in virtual time: each is connected or not; a request reaches
// the connected ones whose rate is the port's, those it addresses answer after its wire time and
// their turnaround, and two answers at once show their bytes ANDed, as on a real line. A
// restart powers a module up at once with its stored line settings, unless it is dead after it.
class SimModuleLine
{
public:
    SimModuleLine(VirtualClock &clock, VirtualLine &line, FakeSerialLibrary &serial, int port);
    ~SimModuleLine();

    struct Spec {
        int address = 1;
        int baud = 9600;
        std::uint16_t id = 0;
        bool connected = true;
        bool deadAfterRestart = false;
    };
    // A module at its spec's address and rate; its index.
    std::size_t add(const Spec &spec);
    void connect(std::size_t module);
    // A power-up now: the stored line settings take effect, the reset window opens.
    void powerUp(std::size_t module);

    const Module &module(std::size_t index) const;
    int rateOf(std::size_t index) const;
    int writes = 0; // write requests (06, 10) any module answered
    struct Request {
        std::int64_t at; // on the clock, when it was written
        ByteArray frame;
    };
    std::vector<Request> requests; // every one, in order

private:
    struct Entry;
    std::vector<ByteArray> answer(const ByteArray &request);

    VirtualClock &clock;
    FakeSerialLibrary &serial;
    int port;
    std::vector<Entry> modules;
};
