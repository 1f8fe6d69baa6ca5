#pragma once

#include "platform/Clock.h"

// Milliseconds of the system's monotonic clock, cut to 32 bits like a tick counter.
class MonotonicClock : public Clock
{
public:
    std::uint32_t tickCount() const override;
};
