#pragma once

#include "Crc16.h"
#include "Faults.h"
#include "ModbusSlave.h"
#include "Module.h"

#include <csignal>

class HexLog;
class Line;
struct SimOptions;

// The simulator's loop: gathers frames from the line (a frame ends at a pause), lets the module
// answer them at the right moment and shapes the replies by the fault options. The line is a
// pseudo-terminal or a simulated gateway's network client.
class Simulator
{
public:
    // Bytes that follow each other closer than this belong to one frame.
    static constexpr int FrameGapMs = 20;

    Simulator(const SimOptions &options, std::uint64_t seed, Line &line, HexLog &log);

    bool isReady() const { return slave.isReady(); }
    // Runs until stop becomes non-zero. Returns the exit status.
    int run(const volatile std::sig_atomic_t &stop);

private:
    void handleFrame(const Bytes &frame, std::size_t received);
    void transmit(const Bytes &request, const ModbusSlave::Reply &reply, bool faulty);
    void noteChanges(const LineSettings &storedBefore, int addressBefore);
    bool pause(int ms);
    bool writeAll(const Bytes &bytes);
    double now() const;

    const SimOptions &options;
    Line &line;
    HexLog &log;
    Module module;
    ModbusSlave slave;
    Faults faults;
    const volatile std::sig_atomic_t *stopFlag = nullptr;
    double poweredFrom; // --power-up-after: before this the module is off
};
