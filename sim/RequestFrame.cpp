/*
 * Gathers a request's bytes and works out when the frame ends and a reply may begin. Two times are
 * kept apart: endsAt counts from the last arrival, answerFrom from the moment the bytes would have
 * crossed the wire.
 */
#include "RequestFrame.h"

#include "ModbusSlave.h"

#include <algorithm>

double RequestFrame::silenceMs(unsigned rate, double bitsPerChar)
{
    // Above 19200 baud a module waits a fixed 1.75 ms, as the Modbus line rules have it.
    return rate > 19200 ? 1.75 : 3.5 * charMs(rate, bitsPerChar);
}

void RequestFrame::add(const std::uint8_t *bytes, std::size_t n, double atMs, const Timing &t)
{
    if (n == 0)
        return;
    timing = t;
    lastArrival = atMs;
    // Bytes that come early queue behind the earlier ones: at 1 ms a character, 8 bytes at 100 ms
    // end at 108, and 2 more at 103 end at 110.
    wireEnd = std::max(wireEnd, atMs) + static_cast<double>(n) * t.charMs;
    received += n;
    // One byte past the longest frame is kept, so that an overlong frame shows in the kept bytes.
    const std::size_t room = ModbusSlave::MaxFrame + 1 - kept.size();
    kept.insert(kept.end(), bytes, bytes + std::min(room, n));
}

bool RequestFrame::isWhole() const
{
    return received == kept.size() && ModbusSlave::isWholeRequest(kept);
}

double RequestFrame::endsAt() const
{
    return lastArrival + (timing.endsWhenWhole && isWhole() ? 0 : timing.silenceMs);
}

double RequestFrame::answerFrom(double turnaroundMs) const
{
    const double silence = timing.endsWhenWhole && isWhole() ? 0 : timing.silenceMs;
    return wireEnd + std::max(turnaroundMs, silence);
}

void RequestFrame::clear()
{
    kept.clear();
    received = 0;
    wireEnd = 0;
}
