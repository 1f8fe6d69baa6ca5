/*
 * Keeps a running count, sum and extremes for each channel, so the queries need no sample history
 * and give nullopt until a value has been counted.
 */
#include "live/ChannelStats.h"

#include <algorithm>

namespace Live {

void ChannelStats::add(const std::array<std::optional<double>, Channels> &values)
{
    for (std::size_t i = 0; i < Channels; ++i) {
        if (!values[i])
            continue;
        Channel &c = channels[i];
        const double v = *values[i];
        // The first value replaces the initial 0, which would otherwise remain the minimum of
        // positive readings: 25.3 then 24.9 gives 24.9.
        c.min = c.count == 0 ? v : std::min(c.min, v);
        c.max = c.count == 0 ? v : std::max(c.max, v);
        c.sum += v;
        ++c.count;
    }
}

std::optional<double> ChannelStats::minimum(std::size_t channel) const
{
    const Channel &c = channels[channel];
    return c.count > 0 ? std::optional<double>(c.min) : std::nullopt;
}

std::optional<double> ChannelStats::maximum(std::size_t channel) const
{
    const Channel &c = channels[channel];
    return c.count > 0 ? std::optional<double>(c.max) : std::nullopt;
}

std::optional<double> ChannelStats::mean(std::size_t channel) const
{
    const Channel &c = channels[channel];
    return c.count > 0 ? std::optional<double>(c.sum / static_cast<double>(c.count)) : std::nullopt;
}

} // namespace Live
