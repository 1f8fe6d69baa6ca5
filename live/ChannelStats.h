#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace Live {

// Minimum, maximum and mean of each channel's values since the start; error values and missing
// samples do not count.
class ChannelStats
{
public:
    static constexpr std::size_t Channels = 4;

    void add(const std::array<std::optional<double>, Channels> &values);
    void clear() { *this = {}; }

    std::int64_t count(std::size_t channel) const { return channels[channel].count; }
    std::optional<double> minimum(std::size_t channel) const;
    std::optional<double> maximum(std::size_t channel) const;
    std::optional<double> mean(std::size_t channel) const;

private:
    struct Channel {
        std::int64_t count = 0;
        double sum = 0;
        double min = 0;
        double max = 0;
    };
    std::array<Channel, Channels> channels{};
};

} // namespace Live
