#pragma once

#include "live/TrendStore.h"

#include <QPointer>
#include <QTimeZone>
#include <array>
#include <optional>
#include <vector>
#include <qcustomplot.h>

// The live view's chart: CH1..CH4 against the wall-clock time, drawn with QCustomPlot. Each
// visible channel has a value scale of its own, so that channels of very different ranges are
// all readable: either a value axis per channel around one plot, or the channels stacked as
// small plots that share the time axis. A line is one graph whatever its gaps: a gap is a NaN
// between two pieces, and a value standing alone between gaps is drawn as a dot. Clicking a
// channel in the legend hides or shows it; a hidden channel leaves the scales.
class TrendChart : public QCustomPlot
{
    Q_OBJECT
public:
    static constexpr std::size_t Channels = Live::TrendStore::Channels;
    enum class Arrangement { AxisPerChannel, Stacked };

    explicit TrendChart(QWidget *parent = nullptr);

    void setView(const Live::TrendStore::View &view);
    // Columns a view is reduced to: one per two pixels of the plot. Each keeps its minimum and
    // maximum, so a spike still shows as a stroke; a line holds at most a point per pixel.
    int plotColumns() const;

    void setArrangement(Arrangement arrangement);
    Arrangement arrangement() const { return arranged; }
    bool channelVisible(std::size_t channel) const { return visible[channel]; }
    void setChannelVisible(std::size_t channel, bool on);

    // What is drawn, for tests and benchmarks: points of all lines, unbroken pieces of a line
    // (a lone dot counts as one), the value range a channel's scale shows (nullopt: no scale
    // shown), the time axis's labels' format.
    int pointCount() const;
    int pieceCount(std::size_t channel) const;
    std::optional<QCPRange> valueScale(std::size_t channel) const;
    QCPRange timeRange() const;
    QString timeFormat() const;
    // Drawings of the moving layer alone (the time axes, their grid and the lines), out of all.
    int movingOnlyDraws() const { return movingDraws; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void drawIfSeen();
    void redrawMoving();
    class TimeAxis;
    static void useTimeAxis(QCPAxisRect *rect);
    std::vector<TimeAxis *> timeAxes() const;
    QCPAbstractPaintBuffer *fixedBuffer() const;
    void fitValueAxes();
    void fitTimeAxis();
    void onLegendClick(QCPAbstractLegendItem *item);
    QCPAxis *timeAxisOf(std::size_t channel) const;

    // Where things are drawn, in pixels: the plots' rectangles, the scales, the time axis's
    // ticks and every point of every visible line (NaN where a line breaks).
    struct Drawing {
        std::array<QRect, Channels> plots;
        std::array<QCPRange, Channels> scales;
        QString timeFormat;
        QVector<double> ticks;
        std::vector<double> tickPixels;
        std::vector<std::vector<QPointF>> lines;
    };
    Drawing drawing() const;
    std::array<QRect, Channels> plotRects() const;
    // True when `next` would be drawn as `before` was: the same points, scales and ticks, none
    // moved by half a pixel or more.
    static bool drawnAlike(const Drawing &before, const Drawing &next);

    // What the layers under the moving one show depends on: while it is the same, they are
    // not drawn again.
    struct FixedPart {
        QSize size;
        int builds = 0;
        std::array<QRect, Channels> plots;
        std::array<QCPRange, Channels> scales;
        QString timeFormat;
        bool operator==(const FixedPart &) const = default;
    };
    FixedPart fixedPart() const;
    static inline const QString MovingLayer = QStringLiteral("moving");

    Arrangement arranged = Arrangement::AxisPerChannel;
    std::array<bool, Channels> visible{true, true, true, true};
    std::array<QCPGraph *, Channels> lines{};
    std::array<QCPGraph *, Channels> dots{};
    std::array<QCPAxis *, Channels> valueAxes{};
    std::array<QCPAxisRect *, Channels> rects{};
    // A scale fitted to its channel's values since the axes were made.
    std::array<bool, Channels> scaled{};
    // The paint buffer has the background drawn in it and hides whatever lies under it.
    bool opaqueBuffer = false;
    // The zone of the time labels, the system's when the chart was made.
    const QTimeZone zone;
    QSharedPointer<QCPAxisTickerDateTime> ticker;
    Live::TrendStore::View shown;
    // A view set but not drawn yet. A view equal to the one drawn, or one that would be drawn
    // the same to within half a pixel, is not drawn again: over a long span a new sample moves
    // the picture by a hundredth of a pixel, and drawing it would cost most of a sample.
    bool stale = true;
    std::optional<Drawing> drawn;
    // The view set last, laid out for the drawing that was asked for.
    std::optional<Drawing> laidOut;
    QPointer<QWidget> watchedWindow;
    QCPLayer *moving = nullptr;
    int builds = 0;
    int movingDraws = 0;
    // What the fixed layers were last drawn for; none while a whole drawing is under way.
    std::optional<FixedPart> fixedDrawn;
};
