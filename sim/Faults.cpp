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
    if (options.floodBytes > 0)
        return {{0, randomBytes(static_cast<std::size_t>(options.floodBytes)), false}};
    Bytes line = reply;
    if (options.badCrc && line.size() >= 2) {
        line[line.size() - 2] ^= 0xFF;
        line[line.size() - 1] ^= 0xFF;
    }
    if (options.noiseBytes > 0) {
        Bytes noisy = randomBytes(static_cast<std::size_t>(options.noiseBytes));
        noisy.insert(noisy.end(), line.begin(), line.end());
        line = std::move(noisy);
    }
    if (options.splitGapMs < 0)
        return {{0, line}};
    return split(line, options.splitGapMs);
}

std::vector<Faults::Piece> Faults::split(const Bytes &bytes, double gapMs)
{
    if (bytes.size() < 2)
        return {{0, bytes}};
    const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
    return {{0, Bytes(bytes.begin(), bytes.begin() + half)},
            {gapMs, Bytes(bytes.begin() + half, bytes.end())}};
}
