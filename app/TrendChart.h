#pragma once

#include "live/TrendStore.h"

#include <QtCharts/QChartView>

#include <array>
#include <vector>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

// The live view's chart: CH1..CH4 against time. A channel's line is drawn as one series per
// unbroken piece, so that a missing value is a gap; only the first piece has a legend entry,
// and clicking it hides or shows the whole channel. The value axis follows the visible data.
class TrendChart : public QChartView
{
    Q_OBJECT
public:
    static constexpr std::size_t Channels = Live::TrendStore::Channels;
    // Series per channel at most: each costs a chart item and a legend entry, so a line with
    // more gaps than this is drawn joined across the last ones.
    static constexpr std::size_t MaxPieces = 48;

    explicit TrendChart(QWidget *parent = nullptr);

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
};
