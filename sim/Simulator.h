#pragma once

#include "Crc16.h"
#include "Faults.h"
#include "ModbusSlave.h"
#include "Module.h"

#include <csignal>
#include <memory>
#include <string>
#include <vector>

class ControlPipe;
class HexLog;
class Line;
struct SimOptions;

// The simulator's loop: gathers frames from the line (a frame ends at a pause, or with
// --frame-end length once it is a whole request), lets the modules it is for answer them at the
// right moment (several at once garble the line) and shapes the replies by the fault options.
// The line is a pseudo-terminal or a simulated gateway's network client.
class Simulator
{
public:
    // Bytes that follow each other closer than this belong to one frame.
    static constexpr int FrameGapMs = 20;

    // The modules and the power-up delay run on clock; the line's pauses on the steady clock.
    Simulator(const SimOptions &options, std::uint64_t seed, Line &line, HexLog &log,
              const SimClock &clock = SimClock::steady());

    bool isReady() const;
    // While it runs, the control lines that come through pipe reach the modules.
    void takeControlFrom(ControlPipe &pipe) { control = &pipe; }
    // One control line: its signal applied to the module it names, or the line logged as ignored.
    void applyControl(const std::string &text);
    // Runs until stop becomes non-zero. Returns the exit status.
    int run(const volatile std::sig_atomic_t &stop);

    // The modules on the line, in the order of the command line.
    std::size_t stationCount() const { return stations.size(); }
    const Module &module(std::size_t n) const { return *stations[n].module; }

private:
    // One module on the line with its own Modbus slave.
    struct Station {
        std::unique_ptr<Module> module;
        std::unique_ptr<ModbusSlave> slave;
        int turnaroundMs = 0;
    };

    void handleFrame(const Bytes &frame, std::size_t received);
    void transmit(const Bytes &request, const ModbusSlave::Reply &reply, bool faulty,
                  const LineSettings &own, int turnaroundMs);
    void noteChanges(const Station &station, const LineSettings &storedBefore, int addressBefore);
    std::string prefix(const Station &station) const;
    bool pause(int ms);
    bool writeAll(const Bytes &bytes);
    double now() const { return clock.now(); }

    const SimOptions &options;
    const SimClock &clock;
    Line &line;
    HexLog &log;
    std::vector<Station> stations;
    Faults faults;
    const volatile std::sig_atomic_t *stopFlag = nullptr;
    ControlPipe *control = nullptr;
    double poweredFrom; // --power-up-after: before this the module is off
    long answered = 0;  // requests the module answered, for --drop-reply
};
