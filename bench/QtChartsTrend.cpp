#include "QtChartsTrend.h"

#include <QDateTime>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace
{
const std::array<QColor, 4> ChannelColors{QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                          QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e)};
}

QtChartsTrend::QtChartsTrend(std::size_t maxPieces, QWidget *parent)
    : QChartView(parent), timeAxis(new QDateTimeAxis), valueAxis(new QValueAxis),
      maxPieces(maxPieces)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // A plain background: the rounded, shadowed one is painted anew with every update.
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis->setTickCount(6);
    valueAxis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(now - 60000),
                       QDateTime::fromMSecsSinceEpoch(now));
    valueAxis->setRange(0, 1);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t c = 0; c < Channels; ++c)
        piece(c, 0);
}

// The index-th piece of a channel's line, made on first use.
QLineSeries *QtChartsTrend::piece(std::size_t channel, std::size_t index)
{
    auto &list = pieces[channel];
    while (list.size() <= index) {
        auto *series = new QLineSeries(this);
        series->setName(QStringLiteral("CH%1").arg(channel + 1));
        // A one-pixel cosmetic pen is drawn by the raster engine's line drawer; a wider pen
        // goes through the path stroker, several times the cost for a thousand points.
        QPen pen(ChannelColors[channel], 1);
        pen.setCosmetic(true);
        series->setPen(pen);
        chart()->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(valueAxis);
        const auto markers = chart()->legend()->markers(series);
        for (QLegendMarker *marker : markers) {
            if (!list.empty())
                marker->setVisible(false);
            else
                connect(marker, &QLegendMarker::clicked, this,
                        [this, channel] { setChannelVisible(channel, !visible[channel]); });
        }
        series->setVisible(visible[channel]);
        list.push_back(series);
    }
    return list[index];
}

void QtChartsTrend::setView(const Live::TrendStore::View &view)
{
    shown = view;
    for (std::size_t c = 0; c < Channels; ++c) {
        const auto &segments = view.segments[c];
        const std::size_t used = std::min(segments.size(), maxPieces);
        for (std::size_t i = 0; i < std::max(used, pieces[c].size()); ++i) {
            QLineSeries *series = piece(c, i);
            if (i < used) {
                QList<QPointF> points(segments[i].begin(), segments[i].end());
                // Past the last piece, the rest of the line is joined to it.
                if (i + 1 == used)
                    for (std::size_t rest = used; rest < segments.size(); ++rest)
                        points.append(QList<QPointF>(segments[rest].begin(), segments[rest].end()));
                if (points != series->points())
                    series->replace(points);
            } else if (series->count() > 0)
                series->clear();
        }
    }
    // A range change lays out every axis label anew, the largest cost of an update: the view's
    // end moves in steps, and the value axis keeps its range while the data fill it well.
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(view.from);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(view.to);
    if (view.to > view.from && (timeAxis->min() != from || timeAxis->max() != to))
        timeAxis->setRange(from, to);
    fitValueAxis();
}

void QtChartsTrend::fitValueAxis()
{
    bool any = false;
    double lo = 0;
    double hi = 0;
    for (std::size_t c = 0; c < Channels; ++c) {
        const auto &range = shown.range[c];
        if (!visible[c] || !range)
            continue;
        lo = any ? std::min(lo, range->first) : range->first;
        hi = any ? std::max(hi, range->second) : range->second;
        any = true;
    }
    if (!any)
        return;
    const double axisMin = valueAxis->min();
    const double axisMax = valueAxis->max();
    const bool fits = lo >= axisMin && hi <= axisMax;
    const bool fillsWell =
        hi - lo >= 0.5 * (axisMax - axisMin) ||
        (hi - lo < 1e-9 && axisMax - axisMin <= std::max(std::abs(hi) * 0.2, 2.0));
    if (fits && fillsWell)
        return;
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 0.5);
    valueAxis->setRange(lo - pad, hi + pad);
    valueAxis->applyNiceNumbers();
}

void QtChartsTrend::setChannelVisible(std::size_t channel, bool on)
{
    visible[channel] = on;
    applyVisibility(channel);
    fitValueAxis();
}

void QtChartsTrend::applyVisibility(std::size_t channel)
{
    for (QLineSeries *series : pieces[channel]) {
        series->setVisible(visible[channel]);
        // Showing a series shows its legend entry again; the pieces after the first have none.
        if (series != pieces[channel].front())
            for (QLegendMarker *marker : chart()->legend()->markers(series))
                marker->setVisible(false);
    }
    // A hidden series would take its legend entry along; keep the first one, dimmed.
    const auto markers = chart()->legend()->markers(pieces[channel].front());
    for (QLegendMarker *marker : markers) {
        marker->setVisible(true);
        QColor label = palette().color(QPalette::WindowText);
        label.setAlphaF(visible[channel] ? 1.0f : 0.35f);
        marker->setLabelBrush(label);
        QColor swatch = ChannelColors[channel];
        swatch.setAlphaF(visible[channel] ? 1.0f : 0.25f);
        marker->setBrush(swatch);
    }
}

int QtChartsTrend::plotColumns() const
{
    const int width = static_cast<int>(chart()->plotArea().width());
    return width > 10 ? width / 2 : 300;
}

int QtChartsTrend::pointCount() const
{
    int n = 0;
    for (const auto &list : pieces)
        for (const QLineSeries *series : list)
            n += static_cast<int>(series->count());
    return n;
}
