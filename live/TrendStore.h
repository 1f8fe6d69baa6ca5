#pragma once

#include <QPointF>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace Live {

// The chart's data, bounded however long sampling runs: the last hour sample by sample, and the
// whole run in at most HistoryBuckets time buckets that merge in pairs as the run grows. A view
// reduces either to pixel columns that keep each column's minimum and maximum, so no spike
// disappears. Every missing value shows at every span: a column that holds one is cut off from
// its neighbours, whatever else it holds, so no line is drawn across it.
class TrendStore
{
public:
    static constexpr std::size_t Channels = 4;
    static constexpr std::int64_t RecentSpanMs = 3600 * 1000;
    static constexpr std::size_t HistoryBuckets = 1024;

    using Values = std::array<std::optional<double>, Channels>;

    struct View {
        std::int64_t from = 0;
        std::int64_t to = 0;
        // Per channel, its line pieces; x is the time in ms, y the value.
        std::array<std::vector<std::vector<QPointF>>, Channels> segments;
        // Per channel, the range of its points; nullopt when it has none.
        std::array<std::optional<std::pair<double, double>>, Channels> range;
        std::size_t points(std::size_t channel) const;
        bool operator==(const View &) const = default;
    };

    // A sample at time t (ms); a value of nullopt is a gap in its line.
    void add(std::int64_t t, const Values &values);
    // A break in every line at time t, where no sample was taken (a pause, a suspend).
    void addBreak(std::int64_t t);
    void clear();
    bool empty() const { return recent.empty() && history.empty(); }

    // The last spanMs up to the newest sample (spanMs 0: the whole run) in at most `columns`
    // columns. The columns lie on a grid fixed to the run's first sample: a new sample changes
    // the last column only, until the span has grown by a fifth. With a stepped end the view ends at the next step after the newest sample (a sixth of
    // the span; for the whole run 10 s doubled until it is a tenth of the run or more), so the
    // time axis stays put for several samples instead of moving with each.
    View view(std::int64_t spanMs, int columns, bool steppedEnd = false) const;

    // What is held: samples of the last hour plus history buckets.
    std::size_t heldEntries() const { return recent.size() + history.size(); }

private:
    struct Entry {
        std::int64_t t = 0; // start of the bucket, or the sample's time
        std::array<float, Channels> min{};
        std::array<float, Channels> max{};
        std::array<std::int64_t, Channels> minT{};
        std::array<std::int64_t, Channels> maxT{};
        std::uint8_t hasValue = 0; // bit per channel
        std::uint8_t hasGap = 0;   // bit per channel
    };
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b);
    static std::int64_t columnWidth(std::int64_t width, int columns);
    static Entry entryOf(std::int64_t t, const Values &values);
    static void merge(Entry &into, const Entry &from);
    void mergeHistory();

    std::deque<Entry> recent;
    std::vector<Entry> history;
    std::int64_t bucketMs = 1000;
    std::int64_t firstT = 0;
};

} // namespace Live
