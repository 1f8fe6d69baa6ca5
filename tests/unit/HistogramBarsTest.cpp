// A station's turnaround histogram as the window's chart and the report's PDF draw it: the bins
// drawn hold every reply of every rate, with their counts, and are labelled by their edges.

#include "linetest/HistogramBars.h"

#include <gtest/gtest.h>
#include <map>
#include <numeric>

namespace
{

// A rate's histogram of count replies in each bin given.
LineTest::RateResult rate(int baud, const std::map<std::size_t, int> &replies)
{
    // A bin starts at each edge and the last one is open upwards, so there are as many counts as
    // edges. Sent equals answered, so these rates have no failures.
    LineTest::RateResult r;
    r.rate = baud;
    r.histogram.assign(LineTest::histogramEdgesMs().size(), 0);
    for (const auto &[bin, count] : replies) {
        r.histogram[bin] = count;
        r.answered += count;
    }
    r.sent = r.answered;
    return r;
}

TEST(HistogramBars, TheBinsDrawnHoldEveryReplyWithItsCount)
{
    // The range runs from the first bin with a reply to the last, plus one bin on either side:
    // replies in bins 2, 4 and 16 give 1 to 17. A shorter range is widened to seven bins, so bin 5
    // alone gives 2 to 8. Where the bins end on one side, the widening goes to the other, as 0 to
    // 6 for bin 0.
    const std::size_t lastBin = LineTest::histogramEdgesMs().size() - 1;
    struct Case {
        const char *what;
        std::vector<LineTest::RateResult> rates;
        std::size_t first;
        std::size_t last;
    } const cases[] = {
        {"two rates apart, a margin either side",
         {rate(9600, {{2, 5}, {4, 90}}), rate(115200, {{LineTest::histogramBin(16), 7}})},
         1,
         17},
        {"one busy bin widened to the fewest bins", {rate(9600, {{5, 100}})}, 2, 8},
        {"replies in the first bin: widened upwards", {rate(9600, {{0, 3}})}, 0, 6},
        {"replies after 1000 ms: widened downwards",
         {rate(9600, {{lastBin, 2}})},
         lastBin - 6,
         lastBin},
        {"every bin", {rate(9600, {{0, 1}}), rate(19200, {{lastBin, 1}})}, 0, lastBin},
        {"a rate without a reply beside one with",
         {rate(9600, {}), rate(19200, {{LineTest::histogramBin(250), 4}})},
         LineTest::histogramBin(250) - 3,
         LineTest::histogramBin(250) + 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LineTest::Station station;
        station.rates = c.rates;
        const std::optional<LineTest::HistogramBars> bars = LineTest::histogramBars(station);
        ASSERT_TRUE(bars);
        EXPECT_EQ(bars->first, c.first);
        EXPECT_EQ(bars->last, c.last);
        // A rate without a reply keeps its place, so that index r means the same rate in both
        // lists.
        ASSERT_EQ(bars->rates.size(), c.rates.size());
        int highest = 0;
        for (std::size_t r = 0; r < c.rates.size(); ++r) {
            const LineTest::HistogramBars::Rate &drawn = bars->rates[r];
            const std::vector<int> &counts = c.rates[r].histogram;
            EXPECT_EQ(drawn.rate, c.rates[r].rate);
            ASSERT_EQ(drawn.counts.size(), bars->binCount());
            for (std::size_t i = 0; i < drawn.counts.size(); ++i)
                EXPECT_EQ(drawn.counts[i], counts[bars->first + i]) << "bin " << bars->first + i;
            // The loop above compares just the bins drawn; this sum shows that no bin with a reply
            // was cut off.
            EXPECT_EQ(std::accumulate(drawn.counts.begin(), drawn.counts.end(), 0),
                      c.rates[r].answered)
                << "a reply outside the bins drawn at " << drawn.rate;
            EXPECT_EQ(drawn.empty(), c.rates[r].answered == 0);
            // The highest count is that of a single bin at one rate, not a sum over the rates: 90
            // in the first case.
            highest = std::max(highest, *std::max_element(counts.begin(), counts.end()));
        }
        EXPECT_EQ(bars->highest, highest);
    }

    // Without a reply there is no range to draw, so the result is empty, both for rates that got
    // no answer and for a station without rates.
    LineTest::Station silent;
    silent.rates = {rate(9600, {}), rate(19200, {})};
    EXPECT_FALSE(LineTest::histogramBars(silent)) << "bars for a station without a reply";
    EXPECT_FALSE(LineTest::histogramBars(LineTest::Station{}));
}

TEST(HistogramBars, ABinIsLabelledByItsEdgesTheLastOpen)
{
    // A run of n bins has n + 1 boundaries, and the one after the last bin of all is shown as ∞.
    // With the limit of 16, seven bins are labelled at each edge, while bins 1 to 17 are seventeen
    // and get every second one. The closing edge is labelled even when it is off that step, hence
    // 17 and then 18.
    const std::size_t bins = LineTest::histogramEdgesMs().size();
    struct Case {
        std::size_t first;
        std::size_t last;
        std::vector<const char *> labels;
    } const cases[] = {
        {0, 6, {"0", "1", "2", "3", "4", "5", "6", "7"}},
        {1, 17, {"1", "3", "5", "7", "9", "11", "13", "15", "17", "18"}},
        {bins - 7, bins - 1, {"75", "100", "150", "200", "300", "500", "1000", "∞"}},
        {0,
         bins - 1,
         {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20", "30", "50", "100", "200",
          "500", "∞"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " to " << c.last);
        std::vector<std::string> labels;
        for (const std::size_t boundary : LineTest::labelledEdges(c.first, c.last, 16))
            labels.push_back(LineTest::edgeText(boundary).toStdString());
        EXPECT_EQ(labels, std::vector<std::string>(c.labels.begin(), c.labels.end()));
    }
}

} // namespace
