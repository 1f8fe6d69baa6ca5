#pragma once

#include "linetest/LineTestResult.h"

#include <QString>
#include <optional>
#include <vector>

// A station's turnaround histogram as a chart draws it, in the window and in the report alike:
// the bins from the first that holds a reply to the last, a bin's margin either side, at least
// FewestBins of them (a single busy bin still reads as a bar among empty ones), each drawn alike
// whatever its width and labelled by its edges.
namespace LineTest
{

struct HistogramBars {
    static constexpr std::size_t Margin = 1;
    static constexpr std::size_t FewestBins = 7;

    // The bins drawn, of histogramEdgesMs(): first to last, both included.
    std::size_t first = 0;
    std::size_t last = 0;
    struct Rate {
        int rate = 0;
        std::vector<int> counts; // of the bins first to last
        bool empty() const;
    };
    std::vector<Rate> rates; // every rate of the station, in the order tested
    int highest = 0;         // the largest count

    std::size_t binCount() const { return last - first + 1; }
};

// Nullopt when no rate of the station holds a reply.
std::optional<HistogramBars> histogramBars(const Station &station);

// The edge of boundary (bin boundary's lower edge) in ms; "∞" past the last bin.
QString edgeText(std::size_t boundary);
// The boundaries labelled below the bins first to last, for at most about most labels: every
// step-th from first, and the last bin's upper edge always.
std::vector<std::size_t> labelledEdges(std::size_t first, std::size_t last, std::size_t most);

} // namespace LineTest
