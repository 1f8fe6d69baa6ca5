#include "app/TurnaroundChart.h"

#include "linetest/LineTestResult.h"

#include <algorithm>
#include <array>

namespace
{
// A rate's colour, in the order tested.
const std::array<QColor, 6> RateColors{QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                       QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                                       QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b)};
// Bins kept beside the ones that hold replies, and the fewest drawn: a single busy bin still
// reads as a bar among empty ones.
constexpr std::size_t Margin = 1;
constexpr std::size_t FewestBins = 7;
// Labels a chart of many bins leaves room for.
constexpr std::size_t MostLabels = 16;
} // namespace

TurnaroundChart::TurnaroundChart(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("turnaroundChart"));
    plotLayout()->insertRow(0);
    title = new QCPTextElement(this, QString());
    plotLayout()->addElement(0, 0, title);
    xAxis->setLabel(tr("应答时间 (ms)"));
    yAxis->setLabel(tr("次数"));
    // Counts: whole ticks only.
    auto counts = QSharedPointer<QCPAxisTickerFixed>::create();
    counts->setTickStep(1);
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
    clearPlottables();
    group->clear();
    shownBins.reset();
    const std::vector<int> &edges = LineTest::histogramEdgesMs();
    if (station) {
        for (const LineTest::RateResult &rate : station->rates)
            for (std::size_t bin = 0; bin < rate.histogram.size(); ++bin)
                if (rate.histogram[bin] > 0)
                    shownBins = {shownBins ? std::min(shownBins->first, bin) : bin,
                                 shownBins ? std::max(shownBins->second, bin) : bin};
    }
    title->setText(!station    ? tr("还没有结果")
                   : shownBins ? tr("站 %1 的应答时间").arg(station->station)
                               : tr("站 %1: 没有应答").arg(station->station));
    legend->setVisible(shownBins.has_value());
    if (!shownBins) {
        xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
        xAxis->setRange(0, 1);
        yAxis->setRange(0, 1);
        replot();
        return;
    }
    // The bins drawn: those with replies, a margin, at least FewestBins, within the result's.
    std::size_t first = shownBins->first - std::min(shownBins->first, Margin);
    std::size_t last = std::min(edges.size() - 1, shownBins->second + Margin);
    while (last - first + 1 < FewestBins && (first > 0 || last + 1 < edges.size())) {
        if (last + 1 < edges.size())
            ++last;
        if (last - first + 1 < FewestBins && first > 0)
            --first;
    }
    shownBins = {first, last};

    const std::size_t rates = station->rates.size();
    const double width = 0.8 / static_cast<double>(std::max<std::size_t>(rates, 1));
    int highest = 0;
    for (std::size_t r = 0; r < rates; ++r) {
        const LineTest::RateResult &rate = station->rates[r];
        auto *bars = new QCPBars(xAxis, yAxis);
        bars->setName(QString::number(rate.rate));
        bars->setWidth(width);
        bars->setPen(Qt::NoPen);
        bars->setBrush(RateColors[r % RateColors.size()]);
        bars->setBarsGroup(group);
        QVector<double> keys;
        QVector<double> counts;
        for (std::size_t bin = first; bin <= last && bin < rate.histogram.size(); ++bin) {
            keys << static_cast<double>(bin);
            counts << rate.histogram[bin];
            highest = std::max(highest, rate.histogram[bin]);
        }
        bars->setData(keys, counts, true);
    }

    // Each bin between its edges; the last bin has no upper edge.
    const auto edge = [&edges](std::size_t boundary) {
        return boundary < edges.size() ? QString::number(edges[boundary]) : QStringLiteral("∞");
    };
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    const std::size_t step = (last - first + MostLabels) / MostLabels;
    for (std::size_t boundary = first; boundary <= last + 1; boundary += step)
        ticker->addTick(static_cast<double>(boundary) - 0.5, edge(boundary));
    if ((last + 1 - first) % step != 0)
        ticker->addTick(static_cast<double>(last) + 0.5, edge(last + 1));
    xAxis->setTicker(ticker);
    xAxis->setRange(static_cast<double>(first) - 0.5, static_cast<double>(last) + 0.5);
    yAxis->setRange(0, std::max(1.0, highest * 1.1));
    replot();
}
