/*
 * Picks the range of histogram bins a station's chart shows and copies each rate's counts for it,
 * so that all rates share one axis. Boundary labels are chosen separately, from the resulting
 * first and last bins.
 */
#include "linetest/HistogramBars.h"

#include <algorithm>

namespace LineTest
{

bool HistogramBars::Rate::empty() const
{
    return std::all_of(counts.begin(), counts.end(), [](int count) { return count == 0; });
}

std::optional<HistogramBars> histogramBars(const Station &station)
{
    const std::size_t bins = histogramEdgesMs().size();
    std::optional<std::pair<std::size_t, std::size_t>> busy;
    for (const RateResult &rate : station.rates)
        for (std::size_t bin = 0; bin < rate.histogram.size() && bin < bins; ++bin)
            if (rate.histogram[bin] > 0)
                busy = {busy ? std::min(busy->first, bin) : bin,
                        busy ? std::max(busy->second, bin) : bin};
    if (!busy)
        return std::nullopt;
    HistogramBars bars;
    // Subtracting at most busy->first keeps the unsigned index from wrapping when bin 0 is busy.
    bars.first = busy->first - std::min(busy->first, HistogramBars::Margin);
    bars.last = std::min(bins - 1, busy->second + HistogramBars::Margin);
    // Widens upwards first, then downwards, until enough bins or both ends are reached: with room
    // on both sides, busy bin 5 gives 4 to 6, then 2 to 8.
    while (bars.binCount() < HistogramBars::FewestBins &&
           (bars.first > 0 || bars.last + 1 < bins)) {
        if (bars.last + 1 < bins)
            ++bars.last;
        if (bars.binCount() < HistogramBars::FewestBins && bars.first > 0)
            --bars.first;
    }
    for (const RateResult &rate : station.rates) {
        HistogramBars::Rate drawn{rate.rate, {}};
        for (std::size_t bin = bars.first; bin <= bars.last; ++bin) {
            // A histogram shorter than the range counts as 0 there, so every rate gets binCount()
            // entries.
            const int count = bin < rate.histogram.size() ? rate.histogram[bin] : 0;
            drawn.counts.push_back(count);
            bars.highest = std::max(bars.highest, count);
        }
        bars.rates.push_back(std::move(drawn));
    }
    return bars;
}

QString edgeText(std::size_t boundary)
{
    const std::vector<int> &edges = histogramEdgesMs();
    return boundary < edges.size() ? QString::number(edges[boundary]) : QStringLiteral("∞");
}

std::vector<std::size_t> labelledEdges(std::size_t first, std::size_t last, std::size_t most)
{
    // Bin count divided by most, rounded up; most must not be 0. Bins 2 to 8 with most 4 give step
    // 2: boundaries 2, 4, 6, 8, then 9 is added.
    const std::size_t step = (last - first + most) / most;
    std::vector<std::size_t> labelled;
    for (std::size_t boundary = first; boundary <= last + 1; boundary += step)
        labelled.push_back(boundary);
    if (labelled.back() != last + 1)
        labelled.push_back(last + 1);
    return labelled;
}

} // namespace LineTest
