/*
 * Supplies what one search attempt needs: the rates to try, the frame to send and the time to
 * wait.
 */
#include "frames/SearchProbe.h"

#include "frames/FrameCodec.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace Search
{

namespace
{
constexpr int MinReplyWaitMs = 100;
} // namespace

const char *rateList()
{
    return "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";
}

ByteArray probeFrame()
{
    ByteArray probe =
        GetByteArrForHexString(QStringLiteral("00 03 00 00 00 05"), QStringLiteral(" "))
            .value_or(ByteArray{});
    const auto length = static_cast<std::int16_t>(probe.size());
    probe.resize(probe.size() + 2);
    GetCRC(probe, length, probe[probe.size() - 2], probe[probe.size() - 1]);
    return probe;
}

int replyWaitMs(std::int32_t rate, std::size_t probeBytes)
{
    if (rate <= 0)
        return MinReplyWaitMs;
    const double bits = static_cast<double>(probeBytes) * 10.0;
    // Counts ten bits per byte on the wire. Eight bytes at 300 baud give 80 / 300 * 4.5 s = 1200
    // ms; at 9600 the result is under 40 ms and the minimum applies.
    const int wait = static_cast<int>(std::nearbyint(bits / rate * 4.5 * 1000.0));
    return std::max(wait, MinReplyWaitMs);
}

} // namespace Search
