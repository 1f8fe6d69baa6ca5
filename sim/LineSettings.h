#pragma once

#include <array>
#include <string>

// The module's line settings as the list positions that its registers hold: baud rate
// 001F, stop bits 0022, parity 0023. Data bits are always 8.
struct LineSettings {
    static constexpr std::array<unsigned, 12> Rates = {300,   600,   1200,  2400,  4800,  9600,
                                                       19200, 38400, 43000, 56000, 57600, 115200};
    static constexpr int BaudPositions = static_cast<int>(Rates.size());
    static constexpr int StopPositions = 3;       // 1, 1.5, 2
    static constexpr int ParityPositions = 5;     // none, odd, even, mark, space
    static constexpr int DefaultBaudPosition = 5; // 9600

    int baudPosition = DefaultBaudPosition;
    int stopPosition = 0;
    int parityPosition = 0;

    unsigned rate() const { return Rates[static_cast<std::size_t>(baudPosition)]; }
    double stopBits() const { return 1.0 + 0.5 * stopPosition; }
    // What a pseudo-terminal can show of the stop bits: one, or more than one (1.5 is sent as 2
    // by a PC, as the tool's tooltip advises).
    bool twoStopBits() const { return stopPosition != 0; }
    bool hasParity() const { return parityPosition != 0; }
    // Bits on the wire for one byte: start, 8 data, parity, stop.
    double bitsPerByte() const { return 1.0 + 8.0 + (hasParity() ? 1.0 : 0.0) + stopBits(); }
    // "9600 8N1", "19200 8E2", "9600 8N1.5".
    std::string text() const;

    // The position of a rate in the list, or -1.
    static int positionOfRate(unsigned rate);

    bool operator==(const LineSettings &) const = default;
};
