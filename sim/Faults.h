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

    // A piece of a reply, the pause on the wire before it (after the previous piece's last byte)
    // and whether its bytes come at the wire's pace or all at once.
    struct Piece {
        double gapMs;
        Bytes bytes;
        bool paced = true;
    };
    // The reply as it goes on the line: wrong CRC, noise before it, a flood instead of it (as
    // fast as the peer takes it), two halves with a gap.
    std::vector<Piece> shape(const Bytes &reply);
    // Two halves of bytes, gapMs apart; one piece when there is nothing to split.
    static std::vector<Piece> split(const Bytes &bytes, double gapMs);

private:
    Bytes randomBytes(std::size_t count);

    const SimOptions &options;
    long turnsLeft;
    std::mt19937_64 random;
};
