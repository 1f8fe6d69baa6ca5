#pragma once

#include <cstdint>

// The system's millisecond tick counter. It wraps around after 2^32 ms.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::uint32_t tickCount() const = 0;
};
