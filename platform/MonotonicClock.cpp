/*
 * Keeps the low 32 bits of the steady clock's milliseconds; unsigned subtraction gives differences
 * across a wrap.
 */
#include "platform/MonotonicClock.h"

#include <chrono>

std::uint32_t MonotonicClock::tickCount() const
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}
