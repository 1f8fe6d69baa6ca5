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
    // What a module's own line does to its replies (keys of --module and --spare), from its seed.
    struct WireFaults {
        int crcPct = 0;         // replies with a wrong CRC
        int reflectionsPct = 0; // replies damaged at 115200, fewer below, none at 9600 and below
        bool echo = false;      // the request's own bytes come back before the reply
        int leadingBytes = 0;   // bytes of leadingValue before each reply (an unbiased line)
        std::uint8_t leadingValue = 0x00;
        int splitMs = -1;       // -1: its replies in one piece, else two, MS apart
        bool noRestart = false; // after a restart it never answers again
    };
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
        WireFaults faults;
        bool spare = false; // --spare: not connected until it joins the line
    };
    // The --module modules, then the --spare ones in their order.
    std::vector<Station> stations;
    // Spares join by the control line "connect", or by themselves when the line asks for them.
    enum class Connect { Control, Auto };
    Connect connect = Connect::Control;
    // Where a request frame ends: at 3.5 characters of silence (Silence); also as soon as its
    // bytes make a whole request (Length); at a 20 ms pause only (Gap). None: Silence on a
    // pseudo-terminal, Length on a network line, whose bytes come in segments.
    enum class FrameEnd { Silence, Length, Gap };
    std::optional<FrameEnd> frameEnd;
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
    std::size_t spareCount() const;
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
