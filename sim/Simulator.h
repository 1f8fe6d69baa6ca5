#pragma once

#include "Crc16.h"
#include "Faults.h"
#include "Line.h"
#include "ModbusSlave.h"
#include "Module.h"
#include "ModuleFaults.h"
#include "RequestFrame.h"

#include <csignal>
#include <memory>
#include <string>
#include <vector>

class ControlPipe;
class HexLog;
struct SimOptions;

// The simulator's loop: gathers frames from the line as a module does (see --frame-end), lets
// the modules it is for answer them at the right moment (several at once garble the line) and
// sends the replies at the wire's pace, shaped by the fault options and each module's own line.
// Spare modules join the line by a control line or when the line asks for them.
// The line is a pseudo-terminal or a simulated gateway's network client.
class Simulator
{
public:
    // Bytes that follow each other closer than this belong to one frame, in the former timing
    // and on a network line.
    static constexpr double FrameGapMs = 20;

    // The modules and the power-up delay run on clock; the line's pauses on the steady clock.
    Simulator(const SimOptions &options, std::uint64_t seed, Line &line, HexLog &log,
              const SimClock &clock = SimClock::steady());

    bool isReady() const;
    // While it runs, the control lines that come through pipe reach the modules.
    void takeControlFrom(ControlPipe &pipe) { control = &pipe; }
    // One control line: its signal applied to the module it names, spares joining, or the line
    // logged as ignored.
    void applyControl(const std::string &text);
    // Runs until stop becomes non-zero. Returns the exit status.
    int run(const volatile std::sig_atomic_t &stop);

    // The modules, in the order of the command line (spares last).
    std::size_t stationCount() const { return stations.size(); }
    const Module &module(std::size_t n) const { return *stations[n].module; }
    bool isConnected(std::size_t n) const { return stations[n].connected; }

private:
    // One module with its own Modbus slave and its own line's faults.
    struct Station {
        std::unique_ptr<Module> module;
        std::unique_ptr<ModbusSlave> slave;
        int turnaroundMs = 0;
        std::unique_ptr<ModuleFaults> faults;
        bool connected = true;
        bool gone = false; // restarted with no-restart: it never answers again
    };

    RequestFrame::Timing frameTiming() const;
    void handleFrame(const RequestFrame &frame);
    std::vector<Station *> answering(const Bytes &frame, const std::optional<Line::PeerLine> &peer,
                                     std::vector<Station *> &addressed);
    std::optional<Line::PeerLine> peerOf() const;
    bool joinOnRequest(const Bytes &frame, const std::optional<Line::PeerLine> &peer);
    void connectNext(int count, const std::string &why);
    void transmit(const Bytes &request, const ModbusSlave::Reply &reply, bool faulty,
                  const std::vector<Station *> &from, const LineSettings &own, double startMs);
    void noteChanges(const Station &station, const LineSettings &storedBefore, int addressBefore);
    std::string prefix(const Station &station) const;
    bool waitUntil(double ms);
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
