#pragma once

#include "Crc16.h"
#include "SimOptions.h"

#include <cstdint>
#include <random>
#include <string>

// The faults of one module's own line (its --module or --spare keys), on every reply it sends,
// drawn from its own seed so that a run repeats.
class ModuleFaults
{
public:
    ModuleFaults(const SimOptions::WireFaults &faults, std::uint64_t seed);

    // The reply as its line spoils it at that rate: a wrong CRC (crc=PCT), a changed byte
    // (reflections=PCT). Returns what it did, empty when nothing.
    std::string damage(Bytes &reply, unsigned rate);
    // The share of replies reflections damage at that rate, 0 to 1.
    static double reflectionShare(int pct, unsigned rate);

    const SimOptions::WireFaults &keys() const { return faults; }

private:
    double draw(); // uniform in [0, 1)

    SimOptions::WireFaults faults;
    std::mt19937_64 random;
};
