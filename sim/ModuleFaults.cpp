#include "ModuleFaults.h"

namespace
{
// Reflections need edges fast against the line's length: none up to this rate, all of PCT at
// the fastest.
constexpr double CleanUpTo = 9600;
constexpr double Fastest = 115200;
} // namespace

ModuleFaults::ModuleFaults(const SimOptions::WireFaults &faults, std::uint64_t seed)
    : faults(faults), random(seed ^ 0x6c696e65ULL)
{
}

double ModuleFaults::draw()
{
    return static_cast<double>(random() >> 11) / static_cast<double>(1ULL << 53);
}

double ModuleFaults::reflectionShare(int pct, unsigned rate)
{
    if (rate <= CleanUpTo)
        return 0;
    return pct / 100.0 * (rate - CleanUpTo) / (Fastest - CleanUpTo);
}

std::string ModuleFaults::damage(Bytes &reply, unsigned rate)
{
    if (faults.crcPct == 0 && faults.reflectionsPct == 0)
        return {};
    std::string what;
    // Both draws on every reply, so that one fault's draws never depend on the other's.
    const bool badCrc = faults.crcPct > 0 && draw() * 100 < faults.crcPct;
    const bool reflected =
        faults.reflectionsPct > 0 && draw() < reflectionShare(faults.reflectionsPct, rate);
    const std::size_t at = reply.empty() ? 0 : random() % reply.size();
    const auto flip = static_cast<std::uint8_t>(1 + random() % 255);
    if (badCrc && reply.size() >= 2) {
        reply[reply.size() - 2] ^= 0xFF;
        reply[reply.size() - 1] ^= 0xFF;
        what = "wrong CRC (crc)";
    }
    if (reflected && !reply.empty()) {
        reply[at] ^= flip;
        what += std::string(what.empty() ? "" : ", ") + "byte " + std::to_string(at + 1) +
                " changed (reflections)";
    }
    return what;
}
