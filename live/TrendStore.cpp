#include "live/TrendStore.h"

#include <algorithm>

namespace Live {

std::size_t TrendStore::View::points(std::size_t channel) const
{
    std::size_t n = 0;
    for (const auto &segment : segments[channel])
        n += segment.size();
    return n;
}

TrendStore::Entry TrendStore::entryOf(std::int64_t t, const Values &values)
{
    Entry e;
    e.t = t;
    for (std::size_t c = 0; c < Channels; ++c) {
        const auto bit = static_cast<std::uint8_t>(1u << c);
        if (values[c]) {
            e.min[c] = e.max[c] = static_cast<float>(*values[c]);
            e.minT[c] = e.maxT[c] = t;
            e.hasValue |= bit;
        } else {
            e.hasGap |= bit;
        }
    }
    return e;
}

void TrendStore::merge(Entry &into, const Entry &from)
{
    for (std::size_t c = 0; c < Channels; ++c) {
        const auto bit = static_cast<std::uint8_t>(1u << c);
        if (!(from.hasValue & bit))
            continue;
        if (!(into.hasValue & bit) || from.min[c] < into.min[c]) {
            into.min[c] = from.min[c];
            into.minT[c] = from.minT[c];
        }
        if (!(into.hasValue & bit) || from.max[c] > into.max[c]) {
            into.max[c] = from.max[c];
            into.maxT[c] = from.maxT[c];
        }
    }
    into.hasValue |= from.hasValue;
    into.hasGap |= from.hasGap;
}

void TrendStore::add(std::int64_t t, const Values &values)
{
    if (empty())
        firstT = t;
    const Entry e = entryOf(t, values);
    recent.push_back(e);
    while (!recent.empty() && recent.front().t < t - RecentSpanMs)
        recent.pop_front();

    const std::int64_t start = firstT + (t - firstT) / bucketMs * bucketMs;
    if (!history.empty() && history.back().t == start) {
        merge(history.back(), e);
    } else {
        Entry bucket = e;
        bucket.t = start;
        history.push_back(bucket);
    }
    if (history.size() > HistoryBuckets)
        mergeHistory();
}

// Doubles the bucket width: neighbours on the new grid become one.
void TrendStore::mergeHistory()
{
    bucketMs *= 2;
    std::vector<Entry> merged;
    merged.reserve(HistoryBuckets);
    for (const Entry &e : history) {
        const std::int64_t start = firstT + (e.t - firstT) / bucketMs * bucketMs;
        if (!merged.empty() && merged.back().t == start) {
            merge(merged.back(), e);
        } else {
            merged.push_back(e);
            merged.back().t = start;
        }
    }
    history.swap(merged);
}

void TrendStore::addBreak(std::int64_t t)
{
    if (!empty())
        add(t, Values{});
}

void TrendStore::clear()
{
    recent.clear();
    history.clear();
    bucketMs = 1000;
    firstT = 0;
}

std::int64_t TrendStore::floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// At least width / (columns - 1), so that the columns a view touches, the first one in part,
// are no more than `columns`; rounded up to 1, 1.25, 1.5 or 1.75 times a power of two, so that
// a growing span keeps its width for a while and loses at most a fifth of its columns.
std::int64_t TrendStore::columnWidth(std::int64_t width, int columns)
{
    const std::int64_t least = columns > 1 ? (width + columns - 2) / (columns - 1) : width;
    if (least <= 4)
        return std::max<std::int64_t>(least, 1);
    std::int64_t power = 1;
    while (power * 2 <= least)
        power *= 2;
    for (const std::int64_t quarters : {4, 5, 6, 7})
        if (power / 4 * quarters >= least)
            return power / 4 * quarters;
    return power * 2;
}

TrendStore::View TrendStore::view(std::int64_t spanMs, int columns, bool steppedEnd) const
{
    View v;
    if (empty() || columns < 1)
        return v;
    const std::int64_t last = recent.back().t;
    v.to = last;
    if (steppedEnd) {
        std::int64_t step = spanMs / 6;
        if (spanMs <= 0)
            for (step = 10000; step * 10 < last - firstT;)
                step *= 2;
        v.to = firstT + ((last - firstT) / step + 1) * step;
    }
    v.from = spanMs > 0 ? v.to - spanMs : firstT;
    // The last hour sample by sample; beyond it the history buckets.
    const bool fromRecent =
        (spanMs > 0 && spanMs <= RecentSpanMs) || recent.front().t == firstT;
    // Columns lie on a grid fixed to the first sample, with a width that changes only in
    // steps: a new sample lands in the last column and leaves the others as they were, so a
    // view differs from the one before only at its end, and the chart need not draw what has
    // not moved.
    const std::int64_t width = std::max<std::int64_t>(v.to - v.from, 1);
    const std::int64_t columnMs = columnWidth(width, columns);
    const std::int64_t origin = firstT + floorDiv(v.from - firstT, columnMs) * columnMs;

    std::vector<Entry> column(static_cast<std::size_t>(columns));
    std::vector<bool> used(static_cast<std::size_t>(columns), false);
    auto put = [&](const Entry &e) {
        if (e.t < v.from)
            return;
        auto i = static_cast<std::size_t>((e.t - origin) / columnMs);
        i = std::min(i, static_cast<std::size_t>(columns - 1));
        if (!used[i]) {
            column[i] = e;
            used[i] = true;
        } else {
            merge(column[i], e);
        }
    };
    if (fromRecent)
        std::for_each(recent.begin(), recent.end(), put);
    else
        std::for_each(history.begin(), history.end(), put);

    for (std::size_t c = 0; c < Channels; ++c) {
        const auto bit = static_cast<std::uint8_t>(1u << c);
        auto &segments = v.segments[c];
        bool open = false;
        for (std::size_t i = 0; i < column.size(); ++i) {
            if (!used[i])
                continue;
            const Entry &e = column[i];
            const bool gap = (e.hasGap & bit) != 0;
            if (gap)
                open = false;
            if (e.hasValue & bit) {
                if (!open) {
                    segments.emplace_back();
                    open = true;
                }
                auto &line = segments.back();
                const QPointF lo(static_cast<double>(e.minT[c]), e.min[c]);
                const QPointF hi(static_cast<double>(e.maxT[c]), e.max[c]);
                if (e.minT[c] <= e.maxT[c]) {
                    line.push_back(lo);
                    if (hi != lo)
                        line.push_back(hi);
                } else {
                    line.push_back(hi);
                    line.push_back(lo);
                }
                auto &range = v.range[c];
                range = range ? std::pair(std::min(range->first, static_cast<double>(e.min[c])),
                                          std::max(range->second, static_cast<double>(e.max[c])))
                              : std::pair(static_cast<double>(e.min[c]), static_cast<double>(e.max[c]));
            }
            // Where in the column the value went missing is not kept, so the column's own
            // values stand apart: the line breaks on both sides of it.
            if (gap)
                open = false;
        }
    }
    return v;
}

} // namespace Live
