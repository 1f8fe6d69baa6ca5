// The live view's chart offscreen: a readable scale for every visible channel in both
// arrangements, lines broken at every gap, the newest sample at the right edge, dates across
// midnight.

#include "app/TrendChart.h"

#include "app/AppSetup.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace
{

using Live::TrendStore;

// CH1..CH3 within 0..80, CH4 within 300..1300: ten minutes at 1 s from `start`, with CH4
// missing at every `gapEvery`-th sample when given.
TrendStore channelsOfDifferentRanges(const QDateTime &start, int gapEvery = 0)
{
    TrendStore store;
    for (int s = 0; s < 600; ++s) {
        const double wave = std::sin(s / 40.0);
        const bool gap = gapEvery > 0 && s % gapEvery == gapEvery / 2;
        store.add(start.toMSecsSinceEpoch() + s * 1000,
                  {40 + 35 * wave, 20 + 5 * wave, 70 - 8 * wave,
                   gap ? std::nullopt : std::optional<double>(800 + 480 * wave)});
    }
    return store;
}

class TrendChartTest : public ::testing::Test
{
protected:
    TrendChartTest()
    {
        installLookAndFeel();
        chart.resize(900, 520);
        chart.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }

    // Shows the span's view and returns it.
    TrendStore::View show(const TrendStore &store, std::int64_t spanMs = 600'000)
    {
        TrendStore::View view = store.view(spanMs, chart.plotColumns());
        chart.setView(view);
        chart.replot();
        return view;
    }

    // Clicks a channel's entry in the legend.
    void clickLegend(std::size_t channel)
    {
        QCPAbstractLegendItem *item = nullptr;
        for (int i = 0; i < chart.legend->itemCount(); ++i)
            if (auto *entry = qobject_cast<QCPPlottableLegendItem *>(chart.legend->item(i)))
                if (entry->plottable()->name() == QStringLiteral("CH%1").arg(channel + 1))
                    item = entry;
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(&chart, Qt::LeftButton, {}, item->outerRect().center());
    }

    TrendChart chart;
};

// A scale is readable when the channel's values span at least half of it.
void expectReadable(const TrendChart &chart, std::size_t c, double lo, double hi, const char *how)
{
    const auto scale = chart.valueScale(c);
    ASSERT_TRUE(scale) << how << " CH" << c + 1;
    EXPECT_LE(scale->lower, lo) << how << " CH" << c + 1;
    EXPECT_GE(scale->upper, hi) << how << " CH" << c + 1;
    EXPECT_GE(hi - lo, 0.5 * scale->size()) << how << " CH" << c + 1;
}

TEST_F(TrendChartTest, EveryChannelHasAReadableScaleAndAHiddenLineLeavesIt)
{
    const TrendStore store =
        channelsOfDifferentRanges(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    const std::pair<TrendChart::Arrangement, const char *> arrangements[] = {
        {TrendChart::Arrangement::AxisPerChannel, "axis per channel"},
        {TrendChart::Arrangement::Stacked, "stacked"}};
    for (const auto &[arrangement, how] : arrangements) {
        chart.setArrangement(arrangement);
        const TrendStore::View view = show(store);
        for (std::size_t c = 0; c < 4; ++c)
            expectReadable(chart, c, view.range[c]->first, view.range[c]->second, how);
        const int ch1Height = chart.axisRect(0) ? chart.axisRect(0)->height() : 0;

        clickLegend(3);
        EXPECT_FALSE(chart.channelVisible(3)) << how;
        EXPECT_FALSE(chart.valueScale(3)) << how;
        for (std::size_t c = 0; c < 3; ++c)
            expectReadable(chart, c, view.range[c]->first, view.range[c]->second, how);
        if (arrangement == TrendChart::Arrangement::Stacked) {
            EXPECT_GT(chart.axisRect(0)->height(), ch1Height) << "three plots share the height";
        }

        clickLegend(3);
        EXPECT_TRUE(chart.channelVisible(3)) << how;
        expectReadable(chart, 3, view.range[3]->first, view.range[3]->second, how);
    }
}

TEST_F(TrendChartTest, EveryPieceOfALineIsDrawnHoweverManyGapsItHas)
{
    for (const auto arrangement :
         {TrendChart::Arrangement::AxisPerChannel, TrendChart::Arrangement::Stacked}) {
        chart.setArrangement(arrangement);
        const TrendStore store =
            channelsOfDifferentRanges(QDateTime(QDate(2026, 12, 14), QTime(10, 0)), 6);
        const TrendStore::View view = show(store);
        ASSERT_GE(view.segments[3].size(), 100u);
        EXPECT_EQ(chart.pieceCount(3), static_cast<int>(view.segments[3].size()));
        EXPECT_EQ(chart.pieceCount(0), 1);
        int points = 0;
        for (std::size_t c = 0; c < 4; ++c)
            points += static_cast<int>(view.points(c));
        EXPECT_EQ(chart.pointCount(), points);
    }
}

TEST_F(TrendChartTest, TheNewestSampleIsAtTheRightEdgeAndDatesShowAcrossMidnight)
{
    const QDateTime evening(QDate(2026, 12, 14), QTime(23, 52));
    const TrendStore late = channelsOfDifferentRanges(evening);
    const std::int64_t newest = evening.toMSecsSinceEpoch() + 599'000;
    for (const std::int64_t span : {60'000, 600'000, 3'600'000, 0}) {
        show(late, span);
        EXPECT_DOUBLE_EQ(chart.timeRange().upper, static_cast<double>(newest) / 1000.0) << span;
        const bool crosses = span != 60'000; // the last minute lies after midnight
        EXPECT_EQ(chart.timeFormat().contains("MM-dd"), crosses) << span;
    }
}

// A redraw is the chart's main cost while sampling: none when the view is the one drawn, none
// while nobody can see the chart, and the newest view once it shows again.
TEST_F(TrendChartTest, DrawsANewViewOnceAndOnlyWhileItCanBeSeen)
{
    int draws = 0;
    QObject::connect(&chart, &QCustomPlot::afterReplot, [&] { ++draws; });
    const QDateTime start(QDate(2026, 12, 14), QTime(10, 0));
    TrendStore store = channelsOfDifferentRanges(start);
    auto addSample = [&](int s) {
        store.add(start.toMSecsSinceEpoch() + s * 1000, {1.0, 2.0, 3.0, 500.0});
        return store.view(600'000, chart.plotColumns());
    };

    const TrendStore::View first = store.view(600'000, chart.plotColumns());
    chart.setView(first);
    EXPECT_EQ(draws, 1);
    chart.setView(first);
    QCoreApplication::processEvents();
    EXPECT_EQ(draws, 1) << "the same view again";
    chart.setView(addSample(600));
    EXPECT_EQ(draws, 2);

    enum class Unseen { Hidden, Minimized };
    for (const Unseen how : {Unseen::Hidden, Unseen::Minimized}) {
        SCOPED_TRACE(how == Unseen::Hidden ? "hidden" : "minimized");
        const int before = draws;
        if (how == Unseen::Hidden)
            chart.hide();
        else
            chart.setWindowState(Qt::WindowMinimized);
        for (int s = 601; s < 611; ++s)
            chart.setView(addSample(s + (how == Unseen::Hidden ? 0 : 10)));
        QCoreApplication::processEvents();
        EXPECT_EQ(draws, before);
        if (how == Unseen::Hidden)
            chart.show();
        else
            chart.setWindowState(Qt::WindowNoState);
        QCoreApplication::processEvents();
        EXPECT_EQ(draws, before + 1);
        const double newest =
            static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0 + (how == Unseen::Hidden ? 610 : 620);
        EXPECT_DOUBLE_EQ(chart.timeRange().upper, newest);
    }
}

// Over a long span a new sample moves the picture by a small part of a pixel: the chart draws
// again when something would move by half a pixel or more, and at once for a gap or a new
// extreme at the end of a line.
TEST_F(TrendChartTest, OverALongSpanDrawsOnlyWhatWouldMove)
{
    const QDateTime start(QDate(2026, 12, 14), QTime(4, 0));
    TrendStore store;
    auto add = [&](int s, double ch1, std::optional<double> ch4) {
        store.add(start.toMSecsSinceEpoch() + s * 1000LL, {ch1, 10.0, 30.0, ch4});
    };
    int s = 0;
    for (; s < 6 * 3600; ++s)
        add(s, 20.0 + s % 2, 800.0 + s % 3);
    show(store, 0);
    int draws = 0;
    QObject::connect(&chart, &QCustomPlot::afterReplot, [&] { ++draws; });

    const int steady = 120;
    for (const int end = s + steady; s < end; ++s) {
        add(s, 20.0 + s % 2, 800.0 + s % 3);
        chart.setView(store.view(0, chart.plotColumns()));
        EXPECT_DOUBLE_EQ(chart.timeRange().upper,
                         static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0 + s);
    }
    // A pixel is 48 s here: the end of the axis moves a pixel in 48 samples, and a new column
    // starts every 96 or so.
    EXPECT_GE(draws, 1);
    EXPECT_LE(draws, steady / 8);

    const int pieces = chart.pieceCount(3);
    draws = 0;
    add(s++, 20.0, std::nullopt);
    chart.setView(store.view(0, chart.plotColumns()));
    EXPECT_EQ(draws, 1) << "a missing value";
    add(s++, 20.0, 800.0);
    chart.setView(store.view(0, chart.plotColumns()));
    EXPECT_EQ(chart.pieceCount(3), pieces + 1);
    draws = 0;
    add(s++, 26.0, 800.0);
    chart.setView(store.view(0, chart.plotColumns()));
    EXPECT_EQ(draws, 1) << "a new extreme";
}

// Over a short span every sample moves the time axis: while the scales stay, only the time
// axes, their grid and the lines are drawn again, and the picture is the one a whole drawing
// makes, new ticks and labels included.
TEST_F(TrendChartTest, ASampleThatMovesOnlyTheTimeAxisDrawsAsAWholeDrawingWould)
{
    for (const auto arrangement :
         {TrendChart::Arrangement::AxisPerChannel, TrendChart::Arrangement::Stacked}) {
        SCOPED_TRACE(arrangement == TrendChart::Arrangement::Stacked ? "stacked" : "axis per channel");
        chart.setArrangement(arrangement);
        const QDateTime start(QDate(2026, 12, 14), QTime(10, 0));
        TrendStore store;
        auto add = [&](int s) {
            // Steady ranges: the scales keep theirs from the first samples on.
            store.add(start.toMSecsSinceEpoch() + s * 1000LL,
                      {40.0 + s % 7, 20.0 + s % 3, 70.0 - s % 5, 800.0 + 40 * (s % 11)});
        };
        int s = 0;
        for (; s < 90; ++s)
            add(s);
        show(store, 60'000);
        int whole = 0;
        QMetaObject::Connection counting =
            QObject::connect(&chart, &QCustomPlot::beforeReplot, [&] { ++whole; });
        const int movingBefore = chart.movingOnlyDraws();
        for (const int end = s + 25; s < end; ++s) {
            add(s);
            chart.setView(store.view(60'000, chart.plotColumns()));
        }
        QObject::disconnect(counting);
        EXPECT_EQ(whole, 0);
        EXPECT_EQ(chart.movingOnlyDraws() - movingBefore, 25);
        EXPECT_DOUBLE_EQ(chart.timeRange().upper,
                         static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0 + s - 1);

        const QImage moved = chart.grab().toImage();
        chart.replot();
        const QImage redrawn = chart.grab().toImage();
        ASSERT_EQ(moved.size(), redrawn.size());
        EXPECT_TRUE(moved == redrawn);

        // A new extreme changes a scale: the whole chart is drawn again.
        store.add(start.toMSecsSinceEpoch() + s * 1000LL, {40.0, 20.0, 70.0, 5000.0});
        whole = 0;
        counting = QObject::connect(&chart, &QCustomPlot::beforeReplot, [&] { ++whole; });
        chart.setView(store.view(60'000, chart.plotColumns()));
        QObject::disconnect(counting);
        EXPECT_EQ(whole, 1);
    }
}

// A value that creeps, as a warming sensor's does, moves its scale now and then, not with
// every sample; the scale stays readable all the while, its ends on round values.
TEST_F(TrendChartTest, ACreepingValueMovesItsScaleNowAndThen)
{
    const QDateTime start(QDate(2026, 12, 14), QTime(10, 0));
    TrendStore store;
    int changes = 0;
    std::optional<QCPRange> before;
    const int samples = 240;
    for (int s = 0; s < samples; ++s) {
        // CH1 creeps up by 0.5 a second with a little ripple, CH4 down by 2.
        const double ch1 = 20.0 + 0.5 * s + (s % 3) * 0.2;
        const double ch4 = 900.0 - 2.0 * s;
        store.add(start.toMSecsSinceEpoch() + s * 1000LL, {ch1, 5.0, 7.0, ch4});
        const TrendStore::View view = store.view(60'000, chart.plotColumns());
        chart.setView(view);
        const auto scale = chart.valueScale(0);
        ASSERT_TRUE(scale);
        if (before && !(*before == *scale))
            ++changes;
        before = scale;
        if (s >= 10) {
            expectReadable(chart, 0, view.range[0]->first, view.range[0]->second, "CH1");
            expectReadable(chart, 3, view.range[3]->first, view.range[3]->second, "CH4");
        }
    }
    EXPECT_LE(changes, samples / 8);
    EXPECT_DOUBLE_EQ(std::remainder(before->lower, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(std::remainder(before->upper, 1.0), 0.0);
}

// The chart's buffers are drawn over, not cleared first: whatever it showed before, a chart
// shows what a chart shows that is given the same views while hidden and drawn once, after
// whole drawings and moving-only ones, a change of arrangement, a hidden channel and a resize.
TEST_F(TrendChartTest, APictureDrawnOverAnOlderOneIsTheOneANewChartDraws)
{
    const QDateTime start(QDate(2026, 12, 14), QTime(10, 0));
    TrendStore store;
    int s = 0;
    // What is done to the chart, done again to the new one; scales depend on the views before.
    std::vector<std::function<void(TrendChart &)>> steps;
    auto both = [&](std::function<void(TrendChart &)> step) {
        step(chart);
        steps.push_back(std::move(step));
    };
    auto add = [&](int until, double scale) {
        for (; s < until; ++s) {
            const bool gap = s % 37 == 0;
            store.add(start.toMSecsSinceEpoch() + s * 1000LL,
                      {scale * std::sin(s / 9.0), 20.0 + s % 3, gap ? std::nullopt : std::optional(70.0 - s % 5),
                       800.0 + scale * (s % 11)});
            const TrendStore::View view = store.view(60'000, chart.plotColumns());
            both([view](TrendChart &c) { c.setView(view); });
        }
    };
    auto sameAsNew = [&](const char *after) {
        SCOPED_TRACE(after);
        QCoreApplication::processEvents();
        TrendChart fresh;
        fresh.resize(900, 520);
        for (const auto &step : steps)
            step(fresh);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        QCoreApplication::processEvents();
        const QImage shown = chart.grab().toImage();
        ASSERT_EQ(shown.size(), fresh.grab().size());
        EXPECT_TRUE(shown == fresh.grab().toImage());
        // The bottom row too is the background, not left transparent.
        EXPECT_EQ(shown.pixel(0, shown.height() - 1), shown.pixel(0, 0));
        EXPECT_EQ(qAlpha(shown.pixel(shown.width() / 2, shown.height() - 1)), 255);
    };
    add(95, 40.0);
    const int movingBefore = chart.movingOnlyDraws();
    add(96, 40.0);
    sameAsNew("a sample that moves the time axis");
    EXPECT_GT(chart.movingOnlyDraws(), movingBefore);
    add(100, 400.0);
    sameAsNew("new scales, a whole drawing");
    both([](TrendChart &c) { c.setArrangement(TrendChart::Arrangement::Stacked); });
    add(101, 400.0);
    sameAsNew("stacked");
    both([](TrendChart &c) { c.setChannelVisible(1, false); });
    add(102, 40.0);
    sameAsNew("CH2 hidden");
    both([](TrendChart &c) {
        c.setArrangement(TrendChart::Arrangement::AxisPerChannel);
        c.resize(700, 400);
    });
    add(103, 40.0);
    sameAsNew("smaller");
}

// The legend's entries are drawn once per look and copied: they show as QCustomPlot draws them
// into a saved picture, and a hidden channel's entry changes as the click changes it.
TEST_F(TrendChartTest, TheLegendShowsWhatItsEntriesAre)
{
    show(channelsOfDifferentRanges(QDateTime(QDate(2026, 12, 14), QTime(10, 0))));
    const QRect area = chart.legend->outerRect();
    auto onScreen = [&] { return chart.grab(area).toImage().convertToFormat(QImage::Format_RGB32); };
    auto saved = [&] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chart.png"));
        EXPECT_TRUE(chart.savePng(path));
        return QImage(path).copy(area).convertToFormat(QImage::Format_RGB32);
    };
    const QImage allShown = onScreen();
    EXPECT_TRUE(allShown == saved());

    clickLegend(1);
    QCoreApplication::processEvents();
    const QImage ch2Hidden = onScreen();
    EXPECT_FALSE(ch2Hidden == allShown);
    EXPECT_TRUE(ch2Hidden == saved());

    clickLegend(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(onScreen() == allShown);
}

} // namespace
