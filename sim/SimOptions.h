#pragma once

#include "LineSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the command line asks of the simulator.
struct SimOptions {
    enum class Serve { PseudoTerminal, RtuOverTcp, ModbusTcp };
    Serve serve = Serve::PseudoTerminal;
    std::string link;
    std::string listenHost = "127.0.0.1"; // --tcp and --modbus-tcp
    int listenPort = 0;
    int address = 1;
    LineSettings line;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint16_t> identifier;      // else derived from the seed
    std::optional<std::array<int, 4>> inputTypes; // positions of Analog_type1, by channel
    // A line of several modules (--module), each with what it sets of its own; the rest comes
    // from the options above. Empty: one module.
    struct Station {
        int address = 1;
        std::optional<int> baudPosition;
        std::optional<int> stopPosition;
        std::optional<int> parityPosition;
        std::optional<std::uint64_t> seed;
        std::optional<std::uint16_t> identifier;
        std::optional<std::array<int, 4>> inputTypes;
        std::optional<int> turnaroundMs;
    };
    std::vector<Station> stations;
    // A request frame ends at a pause of Simulator::FrameGapMs; with this set, also as soon as
    // its bytes make a whole request (length and CRC), as a module timing 3.5 characters does.
    bool frameEndByLength = false;
    std::string logFile; // empty: the log goes to stdout
    bool still = false;  // inputs keep their start values
    bool raw16 = false;  // function 03 on 0000-0007 gives the 16-bit protocol-1 value
    int turnaroundMs = 3;
    int powerUpAfterMs = 0; // the module is off this long after the start
    std::set<int> openChannels;
    std::set<int> overChannels;
    std::set<int> errorChannels; // physical values that read F800 hex; 0 is the temperature
    int errorBlinkS = 0;         // > 0: they read F800 only every other period of this many seconds
    // A calibrator's target: control lines from a FIFO apply signals to the inputs.
    std::string controlPath;            // empty: none
    int settleMs = 0;                   // an applied signal's settling time
    double signalNoisePct = 0;          // converter noise, +- this % of span
    std::array<double, 4> errorAtPct{}; // by channel: % of span read high at full scale

    // Fault options.
    bool silent = false;
    bool badCrc = false;
    int exceptionCode = 0; // 0: none
    int noiseBytes = 0;
    int splitGapMs = -1; // -1: replies go in one piece
    long floodBytes = 0;
    long faultCount = -1;          // -1: every request
    bool forgetWrites = false;     // writes are answered but not kept
    bool hangUp = false;           // network: the connection is closed instead of an answer
    bool wrongTransaction = false; // Modbus TCP: the reply carries another transaction id
    long dropReply = 0;            // > 0: that request is carried out, its reply lost
    bool hasFaults() const
    {
        return silent || badCrc || exceptionCode != 0 || noiseBytes > 0 || splitGapMs >= 0 ||
               floodBytes > 0 || hangUp || wrongTransaction;
    }

    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    std::optional<SimOptions> options;
    std::string error; // set when options is empty
};

ParsedOptions parseOptions(int argc, const char *const *argv);
std::string usageText();
