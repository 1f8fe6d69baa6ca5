#pragma once

#include <array>
#include <cstdint>

// The signals at the module's four inputs, each as a fraction of its input type's span (0 at the
// bottom of the range, 1 at full scale). They drift slowly, each with its own period and phase
// taken from the seed, so that a seed gives the same curves every time.
class InputSignals
{
public:
    static constexpr int Channels = 4;

    InputSignals(std::uint64_t seed, bool still);

    // The fraction of channel 0..3 at t seconds after the start.
    double fraction(int channel, double t) const;
    // The module temperature in degrees Celsius at t seconds.
    double temperature(double t) const;

private:
    struct Wave {
        double period;
        double phase;
        double ripplePhase;
    };
    std::array<Wave, Channels> waves{};
    double temperaturePhase = 0;
    bool still;
};
