/*
 * Computes the simulated signals as functions of time alone: the constructor draws the random
 * parameters, and later calls just evaluate sines, so repeated calls or calls in another order
 * give the same values.
 */
#include "InputSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

InputSignals::InputSignals(std::uint64_t seed, bool still) : still(still)
{
    std::mt19937_64 random(seed ^ 0x6b74343073696dULL);
    std::uniform_real_distribution<double> period(45.0, 120.0);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    for (Wave &wave : waves)
        wave = {period(random), phase(random), phase(random)};
    temperaturePhase = phase(random);
}

double InputSignals::fraction(int channel, double t) const
{
    if (channel < 0 || channel >= Channels)
        return 0.0;
    if (still)
        t = 0.0;
    const Wave &w = waves[static_cast<std::size_t>(channel)];
    const double omega = 2 * std::numbers::pi / w.period;
    // The two sines add up to at most 0.32, so the value lies between 0.18 and 0.82 and the clamp
    // does not cut the curve.
    const double value = 0.5 + 0.3 * std::sin(omega * t + w.phase) +
                         0.02 * std::sin(7.3 * omega * t + w.ripplePhase);
    return std::clamp(value, 0.0, 1.0);
}

double InputSignals::temperature(double t) const
{
    if (still)
        t = 0.0;
    return 25.0 + 2.0 * std::sin(2 * std::numbers::pi * t / 300.0 + temperaturePhase);
}
