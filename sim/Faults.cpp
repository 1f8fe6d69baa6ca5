/*
 * Decides which requests the fault options touch and reshapes the replies to them. takeTurn uses
 * up a limited number of turns; shape then applies the options in a fixed order: flood or CRC
 * damage, noise in front, and the split last, so that it cuts through the noise as well. Random
 * bytes come from one seeded generator, so the same seed and order of calls repeat them.
 */
#include "Faults.h"

#include "SimOptions.h"

Faults::Faults(const SimOptions &options, std::uint64_t seed)
    : options(options), turnsLeft(options.faultCount), random(seed ^ 0x6e6f697365ULL)
{
}

bool Faults::takeTurn()
{
    if (!options.hasFaults() || turnsLeft == 0)
        return false;
    // A negative count is never lowered and so never runs out; a count of 2 goes 2, 1, 0 and then
    // refuses.
    if (turnsLeft > 0)
        --turnsLeft;
    return true;
}

Bytes Faults::randomBytes(std::size_t count)
{
    Bytes bytes(count);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<Faults::Piece> Faults::shape(const Bytes &reply)
{
    Bytes line = reply;
    if (options.floodBytes > 0)
        line = randomBytes(static_cast<std::size_t>(options.floodBytes));
    else if (options.badCrc && line.size() >= 2) {
        line[line.size() - 2] ^= 0xFF;
        line[line.size() - 1] ^= 0xFF;
    }
    if (options.noiseBytes > 0) {
        Bytes noisy = randomBytes(static_cast<std::size_t>(options.noiseBytes));
        noisy.insert(noisy.end(), line.begin(), line.end());
        line = std::move(noisy);
    }
    // A gap of 0 still makes two pieces; only a negative one leaves the reply whole.
    std::vector<Piece> pieces =
        options.splitGapMs < 0 ? std::vector<Piece>{{0, line}} : split(line, options.splitGapMs);
    for (Piece &piece : pieces)
        piece.paced = options.floodBytes == 0;
    return pieces;
}

std::vector<Faults::Piece> Faults::split(const Bytes &bytes, double gapMs)
{
    if (bytes.size() < 2)
        return {{0, bytes}};
    // An odd length puts the extra byte in the second half: 7 bytes become 3 and 4.
    const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
    return {{0, Bytes(bytes.begin(), bytes.begin() + half)},
            {gapMs, Bytes(bytes.begin() + half, bytes.end())}};
}
