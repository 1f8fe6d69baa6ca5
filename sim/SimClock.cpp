/*
 * Wraps std::chrono::steady_clock as a SimClock; its seconds count from an unspecified epoch, so
 * only differences carry meaning.
 */
#include "SimClock.h"

#include <chrono>

namespace
{

class SteadyClock : public SimClock
{
public:
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

const SimClock &SimClock::steady()
{
    static const SteadyClock clock;
    return clock;
}
