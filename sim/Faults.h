#pragma once

#include "Crc16.h"
#include "SimOptions.h"

#include <cstdint>
#include <random>
#include <vector>

// The fault options: which requests they touch and what they make of a reply.
class Faults
{
public:
    Faults(const SimOptions &options, std::uint64_t seed);

    // Called once for each request the module would answer: whether the faults act on it.
    bool takeTurn();

    bool silent() const { return options.silent; }
    int exceptionCode() const { return options.exceptionCode; }

    // A piece of a reply and the pause before it.
    struct Piece {
        int pauseMs;
        Bytes bytes;
    };
    // The reply as it goes on the line: wrong CRC, noise before it, a flood instead of it, two
    // halves with a gap. firstPauseMs is the pause before the first piece.
    std::vector<Piece> shape(const Bytes &reply, int firstPauseMs);
    // A flood goes out without waiting for a reply's wire time.
    bool floods() const { return options.floodBytes > 0; }
    std::size_t noiseBytes() const { return static_cast<std::size_t>(options.noiseBytes); }

private:
    Bytes randomBytes(std::size_t count);

    const SimOptions &options;
    long turnsLeft;
    std::mt19937_64 random;
};
