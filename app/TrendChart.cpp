#include "app/TrendChart.h"

#include "app/AppSetup.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {
const std::array<QColor, 4> ChannelColors{QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                          QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e)};
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// Time labels in the system's time zone, read once: QCustomPlot's own ticker makes a local date
// and time for every label, and the C library looks at the zone's file again for each.
class ZoneTicker : public QCPAxisTickerDateTime
{
public:
    explicit ZoneTicker(const QTimeZone &zone) : zone(zone) {}

protected:
    QString getTickLabel(double tick, const QLocale &locale, QChar, int) override
    {
        return locale.toString(QDateTime::fromMSecsSinceEpoch(std::llround(tick * 1000.0), zone),
                               dateTimeFormat());
    }

private:
    const QTimeZone zone;
};

// All of the chart's picture. A layer clips what each of its layerables draws to the
// layerable's clip rectangle moved up a pixel, which would leave the bottom row out.
QRect wholeBuffer(const QCustomPlot &plot)
{
    return plot.viewport().adjusted(0, 0, 0, 1);
}

// The chart's background, drawn into its paint buffer under everything else: the buffer is then
// opaque, and a paint copies it to the widget instead of filling the widget and blending the
// buffer over it.
class BufferBackground : public QCPLayerable
{
public:
    BufferBackground(QCustomPlot *plot, QCPLayer *layer, const QBrush &brush)
        : QCPLayerable(plot), brush(brush)
    {
        moveToLayer(layer, true);
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *) const override {}
    QRect clipRect() const override { return wholeBuffer(*mParentPlot); }
    void draw(QCPPainter *painter) override { painter->fillRect(clipRect(), brush); }

private:
    const QBrush brush;
};

// The first thing drawn into the moving layer's buffer: the fixed layers' buffer, copied. The
// moving buffer then holds the whole picture, and a paint copies it alone. Not drawn into a
// picture being saved, which draws every layer itself.
class FixedCopy : public QCPLayerable
{
public:
    FixedCopy(QCustomPlot *plot, QCPLayer *layer, std::function<QCPAbstractPaintBuffer *()> fixed)
        : QCPLayerable(plot), fixed(std::move(fixed))
    {
        moveToLayer(layer, true);
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *) const override {}
    QRect clipRect() const override { return wholeBuffer(*mParentPlot); }
    void draw(QCPPainter *painter) override
    {
        if (painter->modes().testFlag(QCPPainter::pmNoCaching))
            return;
        if (QCPAbstractPaintBuffer *buffer = fixed()) {
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            buffer->draw(painter);
        }
    }

private:
    std::function<QCPAbstractPaintBuffer *()> fixed;
};

// A paint buffer that is not cleared before a drawing that covers all of it: the fixed layers'
// buffer starts with the opaque background, the moving layer's with a copy of the fixed one.
// A clear to transparent would also give the buffer an alpha channel, and copying such a buffer
// into an opaque image converts every pixel (five times the cost of a plain copy).
class CoveredBuffer : public QCPPaintBufferPixmap
{
public:
    CoveredBuffer(const QSize &size, double ratio, std::function<bool()> covered)
        : QCPPaintBufferPixmap(size, ratio), covered(std::move(covered))
    {
    }
    void clear(const QColor &color) override
    {
        if (!covered())
            QCPPaintBufferPixmap::clear(color);
    }

private:
    std::function<bool()> covered;
};

// A channel's entry in the legend, drawn once per look into a picture over the chart's
// background and copied after that: its icon, name and colours change only when the chart is
// built again, and the legend is drawn with every change of a scale. Its size is measured once
// per font and name. Drawn as it is into a picture being saved.
class LegendEntry : public QCPPlottableLegendItem
{
public:
    LegendEntry(QCPLegend *legend, QCPAbstractPlottable *plottable, const QBrush &under)
        : QCPPlottableLegendItem(legend, plottable), under(under)
    {
    }

    QSize minimumOuterSizeHint() const override
    {
        const Measure now{getFont(), mPlottable ? mPlottable->name() : QString(),
                          mParentLegend->iconSize(), mParentLegend->iconTextPadding(), mMargins};
        if (!measured || !(measured->first == now))
            measured = {now, QCPPlottableLegendItem::minimumOuterSizeHint()};
        return measured->second;
    }

protected:
    void draw(QCPPainter *painter) override
    {
        if (painter->modes().testFlag(QCPPainter::pmNoCaching) || !under.isOpaque() || !mPlottable) {
            QCPPlottableLegendItem::draw(painter);
            return;
        }
        const Look now{mOuterRect.size(), painter->device()->devicePixelRatioF(), getTextColor(),
                       getFont(), mPlottable->name(), mPlottable->pen(), mSelected};
        if (!drawn || !(drawn->first == now)) {
            QPixmap picture(mOuterRect.size() * now.ratio);
            picture.setDevicePixelRatio(now.ratio);
            picture.fill(under.color());
            QCPPainter inPicture(&picture);
            inPicture.translate(-mOuterRect.topLeft());
            applyDefaultAntialiasingHint(&inPicture);
            QCPPlottableLegendItem::draw(&inPicture);
            inPicture.end();
            drawn = {now, picture};
        }
        painter->drawPixmap(mOuterRect.topLeft(), drawn->second);
    }

private:
    struct Measure {
        QFont font;
        QString name;
        QSize icon;
        int padding = 0;
        QMargins margins;
        bool operator==(const Measure &) const = default;
    };
    struct Look {
        QSize size;
        qreal ratio = 1;
        QColor text;
        QFont font;
        QString name;
        QPen pen;
        bool selected = false;
        bool operator==(const Look &) const = default;
    };
    const QBrush under;
    mutable std::optional<std::pair<Measure, QSize>> measured;
    std::optional<std::pair<Look, QPixmap>> drawn;
};

// The least of 1, 2, 2.5 and 5 times a power of ten that is at least `raw` (> 0).
double roundStep(double raw)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 2.5, 5.0})
        if (m * magnitude >= raw)
            return m * magnitude;
    return 10.0 * magnitude;
}

QString channelName(std::size_t channel)
{
    return QStringLiteral("CH%1").arg(channel + 1);
}
} // namespace

// A time axis whose ticks can be set up on their own, when a sample has moved it and nothing
// else: the value axes' ticks are where the last whole drawing left them.
class TrendChart::TimeAxis : public QCPAxis
{
public:
    explicit TimeAxis(QCPAxisRect *rect) : QCPAxis(rect, QCPAxis::atBottom) {}
    void setUpTicks() { setupTickVectors(); }
};

TrendChart::TrendChart(QWidget *parent)
    : QCustomPlot(parent), zone(QTimeZone::systemTimeZone()), ticker(new ZoneTicker(zone))
{
    // Axes take the chart's font as they are made; the legend has taken it already.
    layOutWithoutShaping(*this);
    legend->setFont(font());
    // The legend gets a row of its own above the plots, whichever way they are arranged.
    axisRect()->insetLayout()->take(legend);
    plotLayout()->clear();
    plotLayout()->addElement(0, 0, legend);
    plotLayout()->setRowSpacing(2);
    legend->setVisible(true);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    legend->setIconSize(18, 8);
    legend->setSelectableParts(QCPLegend::spNone);
    // A line per pixel column, without antialiasing: a quarter of the cost of smoothed lines.
    setNotAntialiasedElements(QCP::aeAll);
    // QCustomPlot's "fast polylines" draw every segment as a line of its own, each set up anew
    // in the paint engine; a piece drawn as one polyline of a cosmetic pen costs less.
    setPlottingHint(QCP::phFastPolylines, false);
    // Painted with the window's next paint, together with the other widgets a sample changes,
    // instead of at once and on its own.
    setPlottingHint(QCP::phImmediateRefresh, false);
    // One paint buffer: the overlay layer (selection rectangles, not used here) would have a
    // transparent one of its own, cleared and blended over the plot at every paint.
    if (QCPLayer *overlay = layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);
    if (QCPLayer *background = layer(QStringLiteral("background"))) {
        new BufferBackground(this, background, mBackgroundBrush);
        opaqueBuffer = mBackgroundBrush.isOpaque();
    }
    // What moves with the time axis, in a paint buffer of its own drawn over a copy of the
    // rest: the time axes, their grid lines and the lines. While the scales, legend and plots
    // stay as they are, a new sample draws this buffer again and nothing else.
    addLayer(MovingLayer, layer(QStringLiteral("overlay")), QCustomPlot::limAbove);
    moving = layer(MovingLayer);
    moving->setMode(QCPLayer::lmBuffered);
    if (opaqueBuffer) {
        new FixedCopy(this, moving, [this] { return fixedBuffer(); });
        // The two buffers the layers use (all below the moving one, then that one), in place of
        // QCustomPlot's own, which it clears before every drawing.
        mPaintBuffers.clear();
        mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(
            new CoveredBuffer(viewport().size(), mBufferDevicePixelRatio, [] { return true; })));
        mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(new CoveredBuffer(
            viewport().size(), mBufferDevicePixelRatio, [this] { return fixedBuffer() != nullptr; })));
    }
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    ticker->setTickCount(6);
    connect(this, &QCustomPlot::beforeReplot, this, [this] { fixedDrawn.reset(); });
    connect(this, &QCustomPlot::afterReplot, this, [this] {
        // What was laid out before the replot holds unless the replot moved the plots.
        if (laidOut && laidOut->plots == plotRects())
            drawn = std::move(laidOut);
        else
            drawn = drawing();
        laidOut.reset();
        fixedDrawn = fixedPart();
    });
    connect(
        this, &QCustomPlot::legendClick, this,
        [this](QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *) { onLegendClick(item); });
    build();
}

void TrendChart::paintEvent(QPaintEvent *event)
{
    // A change of the screen's pixel ratio is QCustomPlot's to handle.
    if (!opaqueBuffer || mPaintBuffers.isEmpty() || mPaintBuffers.size() > 2 ||
        !qFuzzyCompare(bufferDevicePixelRatio(), devicePixelRatioF())) {
        QCustomPlot::paintEvent(event);
        return;
    }
    QCPPainter painter(this);
    if (!painter.isActive())
        return;
    // The moving layer's buffer holds the whole picture when there is one.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    mPaintBuffers.last()->draw(&painter);
}

QCPAbstractPaintBuffer *TrendChart::fixedBuffer() const
{
    return mPaintBuffers.size() == 2 ? mPaintBuffers.first().data() : nullptr;
}

// Makes the plots, axes and lines of the current arrangement, for all four channels; hidden
// channels are left out of the layout (stacked) or have their axis hidden.
void TrendChart::build()
{
    clearGraphs();
    scaled = {};
    // The plots of hidden channels are outside the layout; the layout deletes the others.
    for (QCPAxisRect *&rect : rects) {
        if (rect && !rect->layout())
            delete rect;
        rect = nullptr;
    }
    for (int row = plotLayout()->rowCount() - 1; row >= 1; --row)
        if (QCPLayoutElement *element = plotLayout()->element(row, 0))
            plotLayout()->remove(element);
    plotLayout()->simplify();

    auto styleAxis = [](QCPAxis *axis, const QColor &color) {
        axis->setBasePen(QPen(color));
        axis->setTickPen(QPen(color));
        axis->setSubTickPen(QPen(color));
        axis->setTickLabelColor(color);
        axis->setLabelColor(color);
    };
    auto makeLines = [this](std::size_t c, QCPAxis *time, QCPAxis *value) {
        QPen pen(ChannelColors[c], 1);
        pen.setCosmetic(true);
        lines[c] = addGraph(time, value);
        lines[c]->setName(channelName(c));
        lines[c]->setPen(pen);
        lines[c]->removeFromLegend();
        legend->addItem(new LegendEntry(legend, lines[c], mBackgroundBrush));
        dots[c] = addGraph(time, value);
        dots[c]->setLineStyle(QCPGraph::lsNone);
        dots[c]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, ChannelColors[c], 4));
        dots[c]->removeFromLegend();
    };

    if (arranged == Arrangement::AxisPerChannel) {
        auto *rect = new QCPAxisRect(this, true);
        useTimeAxis(rect);
        plotLayout()->addElement(1, 0, rect);
        rect->axis(QCPAxis::atTop)->setVisible(false);
        rect->axis(QCPAxis::atBottom)->setTicker(ticker);
        // CH1 and CH2 on the left, CH3 and CH4 on the right, the first of each side innermost.
        valueAxes = {rect->axis(QCPAxis::atLeft), rect->addAxis(QCPAxis::atLeft),
                     rect->axis(QCPAxis::atRight), rect->addAxis(QCPAxis::atRight)};
        for (std::size_t c = 0; c < Channels; ++c) {
            rects[c] = rect;
            styleAxis(valueAxes[c], ChannelColors[c]);
            valueAxes[c]->setLabel(channelName(c));
            valueAxes[c]->setTickLabels(true);
            valueAxes[c]->setVisible(visible[c]);
            makeLines(c, rect->axis(QCPAxis::atBottom), valueAxes[c]);
        }
    } else {
        auto *group = new QCPMarginGroup(this);
        int row = 1;
        QCPAxisRect *lowest = nullptr;
        for (std::size_t c = 0; c < Channels; ++c) {
            auto *rect = new QCPAxisRect(this, true);
            useTimeAxis(rect);
            rect->axis(QCPAxis::atTop)->setVisible(false);
            rect->axis(QCPAxis::atRight)->setVisible(false);
            rect->axis(QCPAxis::atBottom)->setTicker(ticker);
            rect->axis(QCPAxis::atBottom)->setTickLabels(false);
            rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
            rects[c] = rect;
            valueAxes[c] = rect->axis(QCPAxis::atLeft);
            styleAxis(valueAxes[c], ChannelColors[c]);
            valueAxes[c]->setLabel(channelName(c));
            makeLines(c, rect->axis(QCPAxis::atBottom), valueAxes[c]);
            if (visible[c]) {
                plotLayout()->addElement(row++, 0, rect);
                lowest = rect;
            } else {
                rect->setVisible(false);
            }
        }
        if (lowest)
            lowest->axis(QCPAxis::atBottom)->setTickLabels(true);
    }
    plotLayout()->setRowStretchFactor(0, 0.001);
    for (std::size_t c = 0; c < Channels; ++c) {
        lines[c]->setVisible(visible[c]);
        dots[c]->setVisible(visible[c]);
        if (QCPAbstractLegendItem *item = legend->itemWithPlottable(lines[c])) {
            QColor text = palette().color(QPalette::WindowText);
            text.setAlphaF(visible[c] ? 1.0f : 0.35f);
            item->setTextColor(text);
        }
    }
    // Drawn in this order: grid lines, lines, then the axes over them.
    const std::vector<TimeAxis *> times = timeAxes();
    for (TimeAxis *time : times)
        time->grid()->setLayer(moving);
    for (std::size_t c = 0; c < Channels; ++c) {
        lines[c]->setLayer(moving);
        dots[c]->setLayer(moving);
    }
    for (TimeAxis *time : times)
        time->setLayer(moving);
    ++builds;
    stale = true;
    setView(shown);
}

void TrendChart::setArrangement(Arrangement arrangement)
{
    if (arrangement == arranged)
        return;
    arranged = arrangement;
    build();
}

void TrendChart::setView(const Live::TrendStore::View &view)
{
    if (!stale && view == shown)
        return;
    shown = view;
    for (std::size_t c = 0; c < Channels; ++c) {
        QVector<QCPGraphData> line;
        QVector<QCPGraphData> lone;
        line.reserve(static_cast<qsizetype>(view.points(c) + view.segments[c].size()));
        for (const auto &segment : view.segments[c]) {
            if (segment.size() == 1) {
                lone.append({segment.front().x() / 1000.0, segment.front().y()});
                continue;
            }
            // A NaN between two pieces breaks the line.
            if (!line.isEmpty())
                line.append({(line.back().key + segment.front().x() / 1000.0) / 2, Nan});
            for (const QPointF &p : segment)
                line.append({p.x() / 1000.0, p.y()});
        }
        lines[c]->data()->set(line, true);
        dots[c]->data()->set(lone, true);
    }
    fitTimeAxis();
    fitValueAxes();
    Drawing next = drawing();
    if (stale || !drawn || !drawnAlike(*drawn, next)) {
        stale = true;
        laidOut = std::move(next);
    }
    drawIfSeen();
}

TrendChart::Drawing TrendChart::drawing() const
{
    Drawing d;
    d.timeFormat = ticker->dateTimeFormat();
    const QCPAxis *time = rects[0] ? rects[0]->axis(QCPAxis::atBottom) : nullptr;
    if (time) {
        ticker->generate(time->range(), locale(), QLatin1Char('g'), 6, d.ticks, nullptr, nullptr);
        for (const double tick : std::as_const(d.ticks))
            d.tickPixels.push_back(time->coordToPixel(tick));
    }
    d.plots = plotRects();
    for (std::size_t c = 0; c < Channels; ++c) {
        if (!visible[c] || !rects[c])
            continue;
        d.scales[c] = valueAxes[c]->range();
        for (const QCPGraph *graph : {lines[c], dots[c]}) {
            std::vector<QPointF> &points = d.lines.emplace_back();
            points.reserve(static_cast<std::size_t>(graph->data()->size()));
            for (const QCPGraphData &p : *graph->data())
                points.emplace_back(graph->keyAxis()->coordToPixel(p.key),
                                    std::isnan(p.value) ? Nan : graph->valueAxis()->coordToPixel(p.value));
        }
    }
    return d;
}

std::array<QRect, TrendChart::Channels> TrendChart::plotRects() const
{
    std::array<QRect, Channels> plots{};
    for (std::size_t c = 0; c < Channels; ++c)
        if (visible[c] && rects[c])
            plots[c] = rects[c]->rect();
    return plots;
}

bool TrendChart::drawnAlike(const Drawing &before, const Drawing &next)
{
    constexpr double Tolerance = 0.5;
    auto near = [](double a, double b) {
        return std::isnan(a) ? std::isnan(b) : !std::isnan(b) && std::abs(a - b) < Tolerance;
    };
    if (before.plots != next.plots || before.scales != next.scales ||
        before.timeFormat != next.timeFormat || before.ticks != next.ticks ||
        before.lines.size() != next.lines.size())
        return false;
    for (std::size_t i = 0; i < before.tickPixels.size(); ++i)
        if (!near(before.tickPixels[i], next.tickPixels[i]))
            return false;
    for (std::size_t l = 0; l < before.lines.size(); ++l) {
        const auto &a = before.lines[l];
        const auto &b = next.lines[l];
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!near(a[i].x(), b[i].x()) || !near(a[i].y(), b[i].y()))
                return false;
    }
    return true;
}

void TrendChart::drawIfSeen()
{
    // Nobody sees a hidden or minimized chart: it is drawn when it shows again.
    if (!stale || !isVisible() || window()->isMinimized())
        return;
    stale = false;
    if (fixedDrawn && *fixedDrawn == fixedPart() && mPaintBuffers.size() == 2 &&
        !hasInvalidatedPaintBuffers() && !mReplotQueued) {
        redrawMoving();
        return;
    }
    replot();
}

// In place of the axis rectangle's own time axis.
void TrendChart::useTimeAxis(QCPAxisRect *rect)
{
    rect->removeAxis(rect->axis(QCPAxis::atBottom));
    rect->addAxis(QCPAxis::atBottom, new TimeAxis(rect));
}

// The plots' time axes, each once (one plot holds all four channels but when stacked).
std::vector<TrendChart::TimeAxis *> TrendChart::timeAxes() const
{
    std::vector<TimeAxis *> times;
    for (QCPAxisRect *rect : rects)
        if (auto *time = rect ? static_cast<TimeAxis *>(rect->axis(QCPAxis::atBottom)) : nullptr;
            time && std::find(times.begin(), times.end(), time) == times.end())
            times.push_back(time);
    return times;
}

// Everything but the moving layer is as the last whole drawing left it: the time axes' ticks
// for their new range, then that layer alone.
void TrendChart::redrawMoving()
{
    for (TimeAxis *time : timeAxes())
        if (time->axisRect()->realVisibility())
            time->setUpTicks();
    moving->replot();
    ++movingDraws;
    emit afterReplot();
}

TrendChart::FixedPart TrendChart::fixedPart() const
{
    FixedPart f;
    f.size = size();
    f.builds = builds;
    f.plots = plotRects();
    f.timeFormat = ticker->dateTimeFormat();
    for (std::size_t c = 0; c < Channels; ++c)
        if (visible[c] && valueAxes[c])
            f.scales[c] = valueAxes[c]->range();
    return f;
}

void TrendChart::showEvent(QShowEvent *event)
{
    QCustomPlot::showEvent(event);
    // A minimized window's state change reaches the window only.
    if (watchedWindow != window()) {
        if (watchedWindow)
            watchedWindow->removeEventFilter(this);
        watchedWindow = window();
        watchedWindow->installEventFilter(this);
    }
    drawIfSeen();
}

bool TrendChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == watchedWindow && event->type() == QEvent::WindowStateChange)
        drawIfSeen();
    return QCustomPlot::eventFilter(watched, event);
}

void TrendChart::fitTimeAxis()
{
    if (shown.to <= shown.from)
        return;
    const QCPRange range(static_cast<double>(shown.from) / 1000.0,
                         static_cast<double>(shown.to) / 1000.0);
    // Dates on the labels when the span crosses midnight.
    const bool crossesMidnight = QDateTime::fromMSecsSinceEpoch(shown.from, zone).date() !=
                                 QDateTime::fromMSecsSinceEpoch(shown.to, zone).date();
    const QString format =
        crossesMidnight ? QStringLiteral("MM-dd\nHH:mm:ss") : QStringLiteral("HH:mm:ss");
    if (ticker->dateTimeFormat() != format)
        ticker->setDateTimeFormat(format);
    for (QCPAxisRect *rect : rects)
        if (rect)
            rect->axis(QCPAxis::atBottom)->setRange(range);
}

// Each channel's scale follows its own data, and keeps its range while the data fill it well,
// so that the labels do not move with every sample.
void TrendChart::fitValueAxes()
{
    for (std::size_t c = 0; c < Channels; ++c) {
        const auto &data = shown.range[c];
        if (!data)
            continue;
        const double lo = data->first;
        const double hi = data->second;
        const QCPRange axis = valueAxes[c]->range();
        const bool fits = lo >= axis.lower && hi <= axis.upper;
        const bool fillsWell = hi - lo >= 0.5 * axis.size() ||
                               (hi - lo < 1e-9 && axis.size() <= std::max(std::abs(hi) * 0.2, 2.0));
        if (fits && fillsWell)
            continue;
        if (hi - lo < 1e-9) {
            const double pad = std::max(std::abs(hi) * 0.05, 0.5);
            valueAxes[c]->setRange(lo - pad, hi + pad);
            scaled[c] = true;
            continue;
        }
        // Values that creep past an end of their scale get a quarter of their range as room
        // beyond it, and the ends fall on a round step (a tenth of the range or a little more):
        // the labels then stay put for a while instead of moving with every sample.
        const double pad = (hi - lo) * 0.05;
        const double room = (hi - lo) * 0.25;
        const double lower = lo - (scaled[c] && lo < axis.lower ? room : pad);
        const double upper = hi + (scaled[c] && hi > axis.upper ? room : pad);
        const double step = roundStep((hi - lo) / 10);
        valueAxes[c]->setRange(std::floor(lower / step) * step, std::ceil(upper / step) * step);
        scaled[c] = true;
    }
}

void TrendChart::onLegendClick(QCPAbstractLegendItem *item)
{
    auto *entry = qobject_cast<QCPPlottableLegendItem *>(item);
    if (!entry)
        return;
    // Showing or hiding a channel builds the chart again and deletes the entry clicked.
    for (std::size_t c = 0; c < Channels; ++c)
        if (entry->plottable() == lines[c]) {
            setChannelVisible(c, !visible[c]);
            return;
        }
}

void TrendChart::setChannelVisible(std::size_t channel, bool on)
{
    if (visible[channel] == on)
        return;
    visible[channel] = on;
    build();
}

int TrendChart::plotColumns() const
{
    for (std::size_t c = 0; c < Channels; ++c)
        if (visible[c] && rects[c] && rects[c]->width() > 10)
            return rects[c]->width() / 2;
    return 300;
}

int TrendChart::pointCount() const
{
    int n = 0;
    for (std::size_t c = 0; c < Channels; ++c) {
        for (const QCPGraphData &p : *lines[c]->data())
            n += std::isnan(p.value) ? 0 : 1;
        n += dots[c]->data()->size();
    }
    return n;
}

int TrendChart::pieceCount(std::size_t channel) const
{
    int n = dots[channel]->data()->size();
    bool open = false;
    for (const QCPGraphData &p : *lines[channel]->data()) {
        if (!std::isnan(p.value) && !open)
            ++n;
        open = !std::isnan(p.value);
    }
    return n;
}

std::optional<QCPRange> TrendChart::valueScale(std::size_t channel) const
{
    const QCPAxis *axis = valueAxes[channel];
    if (!axis || !axis->realVisibility())
        return std::nullopt;
    return axis->range();
}

QCPRange TrendChart::timeRange() const
{
    return rects[0]->axis(QCPAxis::atBottom)->range();
}

QString TrendChart::timeFormat() const
{
    return ticker->dateTimeFormat();
}
