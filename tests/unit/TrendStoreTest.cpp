#include "live/TrendStore.h"

#include <gtest/gtest.h>

#include <cmath>

using Live::TrendStore;

namespace {

TrendStore::Values values(double ch1, std::optional<double> ch2 = 0.0,
                          std::optional<double> ch3 = std::nullopt, std::optional<double> ch4 = 1.0)
{
    return {ch1, ch2, ch3, ch4};
}

double maxY(const TrendStore::View &view, std::size_t channel)
{
    double best = -1e300;
    for (const auto &segment : view.segments[channel])
        for (const QPointF &p : segment)
            best = std::max(best, p.y());
    return best;
}

} // namespace

TEST(TrendStore, ADayAtOneSecondStaysBoundedAndKeepsEverySpike)
{
    TrendStore store;
    constexpr std::int64_t Day = 86400;
    constexpr std::int64_t SpikeAt = 51234;
    constexpr std::int64_t GapAt = 70000;
    constexpr std::int64_t OutageFrom = 40000; // ten minutes without CH2
    constexpr std::int64_t OutageTo = 40600;
    for (std::int64_t s = 0; s < Day; ++s) {
        const double wave = 20.0 + 5.0 * std::sin(static_cast<double>(s) / 600.0);
        const double ch1 = s == SpikeAt ? 99.5 : wave;
        const bool missing = s == GapAt || (s >= OutageFrom && s < OutageTo);
        store.add(s * 1000, values(ch1, missing ? std::nullopt : std::optional<double>(wave)));
    }
    EXPECT_LE(store.heldEntries(), 3601u + TrendStore::HistoryBuckets);

    for (const int columns : {300, 800, 1920}) {
        const TrendStore::View all = store.view(0, columns);
        EXPECT_EQ(all.from, 0);
        EXPECT_EQ(all.to, (Day - 1) * 1000);
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_LE(all.points(c), 2u * static_cast<std::size_t>(columns)) << columns;
        EXPECT_DOUBLE_EQ(maxY(all, 0), 99.5) << columns;
        ASSERT_TRUE(all.range[0]);
        EXPECT_DOUBLE_EQ(all.range[0]->second, 99.5);
        EXPECT_EQ(all.segments[0].size(), 1u);
        // At this scale a column holds a minute or more; the outage and the single missing
        // sample both break CH2.
        EXPECT_GE(all.segments[1].size(), 3u) << columns;
        EXPECT_LE(all.segments[1].size(), 7u) << columns;
        EXPECT_TRUE(all.segments[2].empty()) << "CH3 only ever had the error value";
    }
    // The last hour comes sample by sample: 3600 samples in 800 columns keep min and max each.
    const TrendStore::View hour = store.view(3600 * 1000, 800);
    EXPECT_EQ(hour.from, (Day - 1 - 3600) * 1000);
    EXPECT_LE(hour.points(0), 1600u);
    EXPECT_GE(hour.points(0), 800u);
    // Sample by sample, the single missing value is a gap.
    TrendStore recent;
    for (std::int64_t s = GapAt - 30; s < GapAt + 30; ++s)
        recent.add(s * 1000, values(1, s == GapAt ? std::nullopt : std::optional<double>(2)));
    EXPECT_EQ(recent.view(60 * 1000, 400).segments[1].size(), 2u);
}

TEST(TrendStore, ShortViewsShowTheSamplesThemselves)
{
    TrendStore store;
    for (int s = 0; s < 120; ++s)
        store.add(1'000'000 + s * 1000, values(s, s == 100 ? std::nullopt : std::optional<double>(-s)));
    const TrendStore::View minute = store.view(60 * 1000, 800);
    EXPECT_EQ(minute.from, 1'000'000 + 59 * 1000);
    ASSERT_EQ(minute.segments[0].size(), 1u);
    const auto &line = minute.segments[0][0];
    ASSERT_EQ(line.size(), 61u);
    EXPECT_EQ(line.front(), QPointF(1'000'000 + 59 * 1000, 59));
    EXPECT_EQ(line.back(), QPointF(1'000'000 + 119 * 1000, 119));
    ASSERT_EQ(minute.segments[1].size(), 2u);
    EXPECT_EQ(minute.segments[1][0].back().x(), 1'000'000 + 99 * 1000);
    EXPECT_EQ(minute.segments[1][1].front().x(), 1'000'000 + 101 * 1000);
    EXPECT_EQ(minute.range[1], std::make_pair(-119.0, -59.0));
    EXPECT_EQ(minute.range[2], std::nullopt);

    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.view(0, 800).points(0), 0u);
}

namespace
{

// True when a line of the view is drawn across time t: two neighbouring points of one piece on
// either side of it.
bool drawnAcross(const TrendStore::View &view, std::size_t channel, std::int64_t t)
{
    for (const auto &segment : view.segments[channel])
        for (std::size_t i = 1; i < segment.size(); ++i)
            if (segment[i - 1].x() < static_cast<double>(t) &&
                segment[i].x() > static_cast<double>(t))
                return true;
    return false;
}

} // namespace

// Each case samples CH1 at 1 s over more than the span, with missing values at `gaps` (seconds),
// and looks at the span's view in the plot's 449 columns: no line is drawn across any missing
// sample, and the good samples between two gaps stay joined.
TEST(TrendStore, EveryGapShowsAtEverySpanHoweverManyThereAre)
{
    constexpr int Columns = 449;
    struct Span {
        const char *name;
        std::int64_t spanMs;
        std::int64_t samples;
    };
    const Span spans[] = {{"1 min", 60'000, 90},
                          {"10 min", 600'000, 900},
                          {"1 h", 3'600'000, 4'000},
                          {"everything, a day", 0, 86'400}};
    for (const Span &span : spans) {
        const std::int64_t shown = span.spanMs > 0 ? span.spanMs / 1000 : span.samples;
        const std::int64_t first = span.samples - shown;
        struct Case {
            const char *name;
            std::vector<std::int64_t> gaps;
        };
        std::vector<Case> cases;
        // One miss in the middle of the view, among good samples in its pixel column.
        cases.push_back({"single miss", {first + shown / 2 + 1}});
        // A hundred separate misses (at the shortest span, every other sample), the last ones
        // the newest samples of the line.
        Case many{"many misses", {}};
        const std::int64_t step = std::max<std::int64_t>(shown / 100, 2);
        for (std::int64_t s = span.samples - 2; s > first && many.gaps.size() < 100; s -= step)
            many.gaps.push_back(s);
        cases.push_back(many);

        for (const Case &c : cases) {
            TrendStore store;
            for (std::int64_t s = 0; s < span.samples; ++s) {
                const bool missing = std::find(c.gaps.begin(), c.gaps.end(), s) != c.gaps.end();
                store.add(5'000'000 + s * 1000,
                          values(20.0 + static_cast<double>(s % 7), 0.0, 1.0,
                                 missing ? std::nullopt : std::optional<double>(900)));
            }
            const TrendStore::View view = store.view(span.spanMs, Columns);
            const std::string where = std::string(span.name) + ", " + c.name;
            for (const std::int64_t g : c.gaps)
                EXPECT_TRUE(!drawnAcross(view, 3, 5'000'000 + g * 1000)) << where << " at " << g;
            // The gaps break CH4 and nothing else; a gap may leave its own column apart.
            EXPECT_GE(view.segments[3].size(), c.gaps.size() + 1) << where;
            EXPECT_LE(view.segments[3].size(), 3 * c.gaps.size() + 1) << where;
            EXPECT_EQ(view.segments[0].size(), 1u) << where;
            EXPECT_LE(view.points(3), 2u * Columns + 2 * c.gaps.size()) << where;
        }
    }
}
// A pause or a jump of the wall clock leaves no sample behind; the line breaks there all the same.
TEST(TrendStore, ABreakCutsEveryLineAtEverySpan)
{
    for (const std::int64_t span : {60'000, 600'000, 3'600'000, 0}) {
        TrendStore store;
        for (std::int64_t s = 0; s < 300; ++s)
            store.add(s * 1000, values(1, 2, 3, 4));
        store.addBreak(300 * 1000);
        for (std::int64_t s = 303; s < 320; ++s) // the break lies within the last minute
            store.add(s * 1000, values(1, 2, 3, 4));
        const TrendStore::View view = store.view(span, 449);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_FALSE(drawnAcross(view, c, 301'500)) << span << " CH" << c + 1;
            EXPECT_GE(view.segments[c].size(), 2u) << span << " CH" << c + 1;
        }
    }
}

// Over a long run the columns stay where they are: a new sample changes the last column only,
// so the chart has nothing to draw again but the end of its lines.
TEST(TrendStore, ANewSampleChangesOnlyTheLastColumn)
{
    TrendStore store;
    auto wave = [](std::int64_t s) {
        return values(20.0 + 5.0 * std::sin(static_cast<double>(s) / 97.0),
                      static_cast<double>(s % 13), 1.0, 800.0 + static_cast<double>(s % 5));
    };
    std::int64_t s = 0;
    for (; s < 6 * 3600; ++s)
        store.add(s * 1000, wave(s));
    int unchanged = 0;
    for (const std::int64_t end = s + 300; s < end; ++s) {
        const TrendStore::View before = store.view(0, 449);
        store.add(s * 1000, wave(s));
        const TrendStore::View after = store.view(0, 449);
        for (std::size_t c : {0u, 1u, 3u}) {
            const auto &a = before.segments[c].back();
            const auto &b = after.segments[c].back();
            ASSERT_EQ(before.segments[c].size(), after.segments[c].size()) << s;
            // Everything but the last column (its minimum and maximum) is where it was.
            ASSERT_GE(a.size(), 2u);
            ASSERT_GE(b.size(), a.size() - 2);
            EXPECT_TRUE(std::equal(a.begin(), a.end() - 2, b.begin())) << "CH" << c + 1 << " at " << s;
            unchanged += a == b ? 1 : 0;
        }
    }
    EXPECT_GT(unchanged, 0) << "some samples leave every column as it was";
}
