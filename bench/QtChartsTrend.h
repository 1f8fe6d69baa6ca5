#pragma once

#include "live/TrendStore.h"

#include <QtCharts/QChartView>
#include <array>
#include <vector>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

// The live view's chart as it was drawn with Qt Charts, kept for the chart benchmark's side by
// side measurement: CH1..CH4 against time on one value axis. A channel's line is drawn as one
// series per unbroken piece, so that a missing value is a gap; only the first piece has a
// legend entry.
class QtChartsTrend : public QChartView
{
    Q_OBJECT
public:
    static constexpr std::size_t Channels = Live::TrendStore::Channels;
    // maxPieces: series per channel at most; a line with more gaps is drawn joined across the
    // last ones (the live view had 48: each series costs a chart item and a legend entry).
    explicit QtChartsTrend(std::size_t maxPieces, QWidget *parent = nullptr);

    void setView(const Live::TrendStore::View &view);
    // Columns a view is reduced to: one per two pixels of the plot area. Each keeps its minimum
    // and maximum, so a spike still shows as a stroke; a line holds at most a point per pixel.
    int plotColumns() const;
    // Points held by all series of the chart.
    int pointCount() const;

    bool channelVisible(std::size_t channel) const { return visible[channel]; }
    void setChannelVisible(std::size_t channel, bool on);

private:
    QLineSeries *piece(std::size_t channel, std::size_t index);
    void applyVisibility(std::size_t channel);
    void fitValueAxis();

    QDateTimeAxis *timeAxis;
    QValueAxis *valueAxis;
    std::array<std::vector<QLineSeries *>, Channels> pieces;
    std::array<bool, Channels> visible{true, true, true, true};
    Live::TrendStore::View shown;
    std::size_t maxPieces;
};
