/*
 * Computes a first-order step directly from the time asked for, so calls may come in any order.
 */
#include "SettlingSignal.h"

#include <cmath>

namespace
{
// e^-x = 1e-4: the step left after the settling time.
const double TimeConstantsToSettle = std::log(10000.0);
} // namespace

SettlingSignal::SettlingSignal(double from, double to, double at, double settleSeconds)
    : from(from), to(to), start(at), timeConstant(settleSeconds / TimeConstantsToSettle)
{
}

double SettlingSignal::at(double t) const
{
    // Tested first, since a settling time of 0 would divide by zero in the exponent.
    if (timeConstant <= 0)
        return to;
    if (t <= start)
        return from;
    return to + (from - to) * std::exp(-(t - start) / timeConstant);
}
