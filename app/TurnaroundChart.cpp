/*
 * Draws one station's reply counts as bars, rebuilt from nothing on each call. The constructor
 * sets up what stays (title, axes, legend, one bar group) and ends with the empty chart;
 * showStation then drops the old bars, adds a set per rate and fits both axes. The bin number is
 * the shared coordinate: bars stand on whole keys, edge labels half a key below them.
 */
#include "app/TurnaroundChart.h"

#include "linetest/HistogramBars.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>

namespace
{
// A rate's colour, in the order tested.
const std::array<QColor, 6> RateColors{QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                       QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                                       QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b)};
// Labels a chart of many bins leaves room for.
constexpr std::size_t MostLabels = 16;
} // namespace

TurnaroundChart::TurnaroundChart(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("turnaroundChart"));
    // The axis rectangle starts in cell (0, 0); the new row pushes it down and frees that cell for
    // the title.
    plotLayout()->insertRow(0);
    title = new QCPTextElement(this, QString());
    plotLayout()->addElement(0, 0, title);
    yAxis->setLabel(tr("次数"));
    // Counts: whole ticks only.
    auto counts = QSharedPointer<QCPAxisTickerFixed>::create();
    counts->setTickStep(1);
    // The step may grow to multiples of 1, so high counts do not crowd the axis.
    counts->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    yAxis->setTicker(counts);
    xAxis->grid()->setVisible(false);
    legend->setVisible(true);
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    group = new QCPBarsGroup(this);
    group->setSpacingType(QCPBarsGroup::stAbsolute);
    group->setSpacing(0);
    setMinimumSize(320, 220);
    showStation(nullptr);
}

void TurnaroundChart::showStation(const LineTest::Station *station)
{
    // The plot owns its bars: this deletes the last call's sets with their legend entries, while
    // the group is kept for reuse.
    clearPlottables();
    group->clear();
    // Reset before the early return below, so an empty chart reports no bins.
    shownBins.reset();
    const std::optional<LineTest::HistogramBars> drawn =
        station ? LineTest::histogramBars(*station) : std::nullopt;
    title->setText(!station ? tr("还没有结果")
                   : drawn  ? tr("站 %1 的应答时间").arg(station->station)
                            : tr("站 %1: 没有应答").arg(station->station));
    legend->setVisible(drawn.has_value());
    xAxis->setLabel(station && station->roundTrips() ? tr("往返时间 (ms)") : tr("应答时间 (ms)"));
    if (!drawn) {
        xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
        xAxis->setRange(0, 1);
        yAxis->setRange(0, 1);
        replot();
        return;
    }
    const std::size_t first = drawn->first;
    const std::size_t last = drawn->last;
    shownBins = {first, last};

    const std::size_t rates = drawn->rates.size();
    // The sets share 0.8 of a key: four rates get 0.2 each, leaving a gap of 0.2 between bins.
    const double width = 0.8 / static_cast<double>(std::max<std::size_t>(rates, 1));
    for (std::size_t r = 0; r < rates; ++r) {
        const LineTest::HistogramBars::Rate &rate = drawn->rates[r];
        auto *bars = new QCPBars(xAxis, yAxis);
        // 0: a gateway's line, named as the window's table names it.
        bars->setName(rate.rate > 0 ? QString::number(rate.rate)
                                    : QCoreApplication::translate("LineTestWindow", "由网关设定"));
        bars->setWidth(width);
        bars->setPen(Qt::NoPen);
        bars->setBrush(RateColors[r % RateColors.size()]);
        bars->setBarsGroup(group);
        QVector<double> keys;
        QVector<double> counts;
        for (std::size_t i = 0; i < rate.counts.size(); ++i) {
            // counts[0] belongs to bin first: with first 3, index 2 lands on key 5.
            keys << static_cast<double>(first + i);
            counts << rate.counts[i];
        }
        // The keys rise by one, so the plot is told they are sorted.
        bars->setData(keys, counts, true);
    }

    // Each bin between its edges; the last bin has no upper edge.
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    // Boundary 5 is drawn at 4.5, between the bars of bins 4 and 5.
    for (const std::size_t boundary : LineTest::labelledEdges(first, last, MostLabels))
        ticker->addTick(static_cast<double>(boundary) - 0.5, LineTest::edgeText(boundary));
    xAxis->setTicker(ticker);
    xAxis->setRange(static_cast<double>(first) - 0.5, static_cast<double>(last) + 0.5);
    // A tenth of headroom: a highest count of 20 gives a range up to 22.
    yAxis->setRange(0, std::max(1.0, drawn->highest * 1.1));
    replot();
}
