#pragma once

#include "LineSettings.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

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
    std::string logFile; // empty: the log goes to stdout
    bool still = false;  // inputs keep their start values
    bool raw16 = false;  // function 03 on 0000-0007 gives the 16-bit protocol-1 value
    int turnaroundMs = 3;
    int powerUpAfterMs = 0; // the module is off this long after the start
    std::set<int> openChannels;
    std::set<int> overChannels;
    std::set<int> errorChannels; // physical values that read F800 hex; 0 is the temperature
    int errorBlinkS = 0;         // > 0: they read F800 only every other period of this many seconds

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
    bool hasFaults() const
    {
        return silent || badCrc || exceptionCode != 0 || noiseBytes > 0 || splitGapMs >= 0 ||
               floodBytes > 0 || hangUp || wrongTransaction;
    }

    bool help = false;
};

struct ParsedOptions {
    std::optional<SimOptions> options;
    std::string error; // set when options is empty
};

ParsedOptions parseOptions(int argc, const char *const *argv);
std::string usageText();
