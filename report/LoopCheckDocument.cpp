/*
 * Draws a loop check on pages: the reference instrument and the rules first, then a summary of the
 * channels, then each channel with its points, adjustment and error plot. writeLoopCheckPdf puts a
 * title and the check's particulars ahead of that and hands the drawing to writePages as a
 * callback, while drawLoopCheck adds the body to pages it is given. Verdicts are asked of the
 * result and not worked out here. The parts share one DocumentPages, whose y moves down as they
 * are drawn, so their order in the code is their order on paper.
 */
#include "report/LoopCheckDocument.h"

#include "report/DocumentPages.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace Report
{

namespace
{

using LoopCheck::Point;
using LoopCheck::PointResult;

const QString Title = QStringLiteral("KT40 回路校验证书  Loop check certificate");

QString fixed(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("—");
}

QString percentText(double percent)
{
    // Six significant digits without trailing zeros: 25 prints as 25 and 12.5 as 12.5, so whole
    // percents stay short under the plot.
    return QString::number(percent, 'g', 6);
}

QString rawText(const Point &point)
{
    if (!point.raw)
        return QStringLiteral("—");
    // The raw value alone, or with its signal to three decimals when that is known: 2048 with a
    // signal of 12 prints as "2048 (12.000)".
    return point.rawSignal
               ? QStringLiteral("%1 (%2)").arg(*point.raw).arg(*point.rawSignal, 0, 'f', 3)
               : QString::number(*point.raw);
}

QString calibrationText(std::optional<int> value)
{
    return value ? QString::number(*value) : QStringLiteral("—");
}

const QColor FailRed(0xB0, 0x20, 0x20);
const QColor AsFoundColor(0xD0, 0x70, 0x10);
const QColor AsLeftColor(0x1F, 0x5F, 0xBF);

void pointTable(DocumentPages &pages, const std::vector<Point> &points)
{
    // Results other than PASS and SKIPPED get a cross in the first column besides the red text,
    // which still shows in a print without colour.
    std::vector<QStringList> rows;
    for (const Point &p : points)
        rows.push_back({p.result == PointResult::Pass || p.result == PointResult::Skipped
                            ? QString()
                            : QStringLiteral("×"),
                        percentText(p.percent), QString::number(p.applied, 'f', 3), p.unit,
                        QString::number(p.expected, 'f', 3), fixed(p.reading, 3), rawText(p),
                        fixed(p.error, 3), fixed(p.errorPctSpan, 3), pointResultLabel(p.result)});
    pages.table(
        {QString(), QStringLiteral("量程 %"), QStringLiteral("施加 Applied"),
         QStringLiteral("单位"), QStringLiteral("期望 Expected"), QStringLiteral("读数 Reading"),
         QStringLiteral("原始值 Raw"), QStringLiteral("误差 Error"), QStringLiteral("误差 % span"),
         QStringLiteral("结果 Result")},
        rows, {0.2, 0.6, 0.85, 0.45, 0.95, 0.95, 1.15, 0.8, 0.95, 1.4}, [&](std::size_t row, int) {
            // row indexes points directly, as rows has one entry per point in the same order. This
            // test has to match the one that sets the cross.
            const PointResult r = points[row].result;
            return r == PointResult::Pass || r == PointResult::Skipped ? QColor(Qt::black)
                                                                       : FailRed;
        });
}

// The error in percent of span over the points, as found and as left, inside the tolerance band
// (and the guard band's inner limits).
void drawErrorPlot(DocumentPages &pages, const LoopCheck::Result &result,
                   const LoopCheck::Channel &channel)
{
    constexpr qreal PlotHeight = 110;
    pages.need(PlotHeight);
    QPainter &p = pages.paint();
    const QRectF box(DocumentPages::Margin, pages.y,
                     DocumentPages::Width - 2 * DocumentPages::Margin, PlotHeight);
    // 40 at the left holds the scale's numbers and 130 at the right the legend; 16 above holds the
    // title and 16 below the percent labels.
    const QRectF plot(box.left() + 40, box.top() + 16, box.width() - 170, box.height() - 32);
    pages.font(8, true);
    pages.text(QRectF(box.left(), box.top(), box.width(), 12),
               QStringLiteral("误差图 Error plot: CH%1, % of span").arg(channel.channel));
    const double tolerance = result.tolerancePctSpan;
    // Starting from the tolerance keeps the whole band in view when the errors are small; a larger
    // error in either series widens the scale.
    double reach = tolerance;
    for (const auto *points : {&channel.asFound, &channel.asLeft})
        for (const Point &point : *points)
            if (point.errorPctSpan)
                reach = std::max(reach, std::abs(*point.errorPctSpan));
    // A quarter more as headroom: a tolerance of 0.1 and a largest error of 0.3 give 0.375, which
    // puts that error at 80 % of the way to the edge.
    reach *= 1.25;
    // Across by percent of the range: falling points go back along it, so hysteresis shows as
    // two lines.
    std::vector<double> percents;
    // Each percent is kept once, so a rising and a falling point at 50 % share one label below the
    // plot.
    for (const auto *points : {&channel.asFound, &channel.asLeft})
        for (const Point &point : *points)
            if (std::find(percents.begin(), percents.end(), point.percent) == percents.end())
                percents.push_back(point.percent);
    // The first and last percent are the ends of the axis only once the list is sorted, as a check
    // may end where it began.
    std::sort(percents.begin(), percents.end());
    const double first = percents.empty() ? 0 : percents.front();
    const double last = percents.empty() ? 100 : percents.back();
    // Zero error lies on the middle line, an error of reach on the upper edge and -reach on the
    // lower.
    const auto yOf = [&](double e) { return plot.center().y() - e / reach * plot.height() / 2; };
    // With a single percent, or none, the range is zero and cannot be divided by, so the point
    // stands in the middle. Otherwise 10 stays free at either end; on an axis from 0 to 100, 25 %
    // lies a quarter of the way between them.
    const auto xOf = [&](double percent) {
        return last <= first
                   ? plot.center().x()
                   : plot.left() + 10 + (plot.width() - 20) * (percent - first) / (last - first);
    };
    // y grows downwards, so +tolerance is the band's top edge and the height comes out positive.
    // The band is painted first and the lines and points go over it.
    p.fillRect(QRectF(plot.left(), yOf(tolerance), plot.width(), yOf(-tolerance) - yOf(tolerance)),
               QColor(0x2E, 0x9E, 0x4F, 40));
    p.setPen(QPen(QColor(0x2E, 0x9E, 0x4F), 0.6, Qt::DashLine));
    for (const double e : {tolerance, -tolerance})
        p.drawLine(QPointF(plot.left(), yOf(e)), QPointF(plot.right(), yOf(e)));
    const std::optional<double> u = result.reference.uncertaintyPctSpan;
    // A tolerance of 0.10 and an uncertainty of 0.03 put the inner lines at 0.07 and -0.07. Once
    // the uncertainty reaches the tolerance the two would meet or cross, and neither is drawn.
    if (result.rule == LoopCheck::DecisionRule::GuardBand && u && *u < tolerance) {
        p.setPen(QPen(QColor(0x2E, 0x9E, 0x4F), 0.6, Qt::DotLine));
        for (const double e : {tolerance - *u, *u - tolerance})
            p.drawLine(QPointF(plot.left(), yOf(e)), QPointF(plot.right(), yOf(e)));
    }
    p.setPen(QPen(QColor(0x90, 0x98, 0xA8), 0.5));
    p.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
    p.drawRect(plot);
    p.setPen(Qt::black);
    pages.font(7);
    // Takes the headroom off again, so the outer numbers are the tolerance or the largest error,
    // whichever is more: 0.30 in the example of 0.375. The factor must stay the same as above.
    for (const double e : {reach / 1.25, 0.0, -reach / 1.25})
        pages.text(QRectF(box.left(), yOf(e) - 5, 37, 10), QString::number(e, 'f', 2),
                   Qt::AlignRight | Qt::AlignVCenter);
    for (const double percent : percents)
        pages.text(QRectF(xOf(percent) - 15, plot.bottom() + 1, 30, 10),
                   percentText(percent) + QLatin1Char('%'), Qt::AlignCenter);
    // The clip has to end at restore, or it would cut off the legend beside the plot. It reaches 3
    // beyond the frame so that dots on the edge stay whole.
    p.save();
    p.setClipRect(plot.adjusted(-3, -3, 3, 3));
    const auto series = [&](const std::vector<Point> &points, const QColor &color) {
        QPainterPath path;
        bool drawing = false;
        p.setPen(QPen(color, 1.0));
        for (std::size_t k = 0; k < points.size(); ++k) {
            // A point without an error breaks the line, and the next one with an error starts a
            // new stretch instead of being joined across the gap. A point alone between two gaps
            // shows as a dot only.
            if (!points[k].errorPctSpan) {
                drawing = false;
                continue;
            }
            const QPointF at(xOf(points[k].percent), yOf(*points[k].errorPctSpan));
            drawing ? path.lineTo(at) : path.moveTo(at);
            drawing = true;
            p.setBrush(color);
            p.drawEllipse(at, 1.8, 1.8);
        }
        // With the dots' brush still set, drawPath would fill the area between the line's ends.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    series(channel.asFound, AsFoundColor);
    if (channel.adjusted)
        series(channel.asLeft, AsLeftColor);
    p.restore();
    // The legend beside the plot.
    const qreal lx = plot.right() + 10;
    const auto legend = [&](qreal y, const QColor &color, const QString &label) {
        p.setPen(QPen(color, 1.5));
        p.drawLine(QPointF(lx, y), QPointF(lx + 14, y));
        p.setPen(Qt::black);
        pages.text(QRectF(lx + 18, y - 5, 110, 10), label);
    };
    legend(plot.top() + 6, AsFoundColor, QStringLiteral("调整前 As found"));
    if (channel.adjusted)
        legend(plot.top() + 18, AsLeftColor, QStringLiteral("调整后 As left"));
    // The band's entry has a fixed place below both series, so it does not move up when As left is
    // missing.
    p.fillRect(QRectF(lx, plot.top() + 26, 14, 8), QColor(0x2E, 0x9E, 0x4F, 40));
    pages.text(QRectF(lx + 18, plot.top() + 25, 110, 10),
               QStringLiteral("容差 Tolerance ±%1 %").arg(QString::number(tolerance, 'f', 2)));
    // Moves past the plot, with 6 free before the next channel.
    pages.y += PlotHeight + 6;
}

void drawChannel(DocumentPages &pages, const LoopCheck::Result &result,
                 const LoopCheck::Channel &channel)
{
    const QString verdict = loopVerdictLabel(result.verdict(channel));
    pages.need(60);
    pages.paragraph(QStringLiteral("CH%1    %2    %3 … %4    %5")
                        .arg(channel.channel)
                        .arg(orNone(channel.type), QString::number(channel.lower, 'f', 1),
                             QString::number(channel.upper, 'f', 1), verdict),
                    11, true);
    if (!channel.problem.isEmpty())
        pages.paragraph(QStringLiteral("未完成  Ended early: ") + channel.problem, 9, true,
                        FailRed);
    pages.paragraph(QStringLiteral("调整前  As found"), 10, true);
    if (channel.asFound.empty())
        pages.paragraph(QStringLiteral("无测量点  No point was measured"));
    else
        pointTable(pages, channel.asFound);
    // Calibration writes are listed even when the channel does not count as adjusted, so that no
    // write to the module goes unmentioned. The As left part below depends on adjusted alone.
    if (channel.adjusted || !channel.adjustment.empty()) {
        pages.paragraph(QStringLiteral("调整  Adjustment of the full-scale calibration"), 10, true);
        std::vector<QStringList> rows;
        int round = 0;
        for (const LoopCheck::CalibrationWrite &w : channel.adjustment)
            rows.push_back({QString::number(++round), QString::number(w.written),
                            LoopCheck::confirmedText(w.confirmed), calibrationText(w.held),
                            fixed(w.reading, 3)});
        pages.table({QStringLiteral("次 Write"), QStringLiteral("写入 Written"),
                     QStringLiteral("确认 Confirmed"), QStringLiteral("模块值 Held"),
                     QStringLiteral("满量程读数 Full-scale reading")},
                    rows, {0.6, 1, 1.6, 1, 1.6});
    }
    if (channel.adjusted) {
        pages.paragraph(QStringLiteral("调整后  As left"), 10, true);
        if (channel.asLeft.empty())
            pages.paragraph(QStringLiteral("无测量点  No point was measured"));
        else
            pointTable(pages, channel.asLeft);
    }
    // Printed for adjusted and untouched channels alike, with a dash for a value that is not
    // there.
    pages.paragraph(QStringLiteral("满量程校准  Full-scale calibration: 调整前 before %1, "
                                   "调整后 after %2")
                        .arg(calibrationText(channel.calibration.before),
                             calibrationText(channel.calibration.after)));
    drawErrorPlot(pages, result, channel);
}

// The rule's name, and what it takes to pass.
std::pair<QString, QString> ruleStatement(const LoopCheck::Result &result)
{
    const QString tolerance = QString::number(result.tolerancePctSpan, 'f', 2);
    if (result.rule == LoopCheck::DecisionRule::Simple)
        return {QStringLiteral("简单接受  Simple acceptance"),
                QStringLiteral("pass when |error| <= %1 % of span, else fail").arg(tolerance)};
    // With a tolerance of 0.10 and an uncertainty of 0.03, an error of 0.05 passes (0.08 in all),
    // 0.09 is indeterminate (0.12 in all, yet itself within 0.10) and 0.11 fails. Without an
    // uncertainty the text has a dash in its place.
    return {QStringLiteral("保护带  Guard band"),
            QStringLiteral("pass when |error| + %1 <= %2 % of span; indeterminate when |error| "
                           "<= %2 % of span otherwise; else fail")
                .arg(fixed(result.reference.uncertaintyPctSpan, 2), tolerance)};
}

} // namespace

// The channel table hands this text to verdictColor to choose a colour, so new wording here has to
// be checked against that function.
QString loopVerdictLabel(LoopCheck::Verdict verdict)
{
    switch (verdict) {
    case LoopCheck::Verdict::Pass:
        return QStringLiteral("合格 PASS");
    case LoopCheck::Verdict::Fail:
        return QStringLiteral("不合格 FAIL");
    case LoopCheck::Verdict::Incomplete:
        return QStringLiteral("未完成 INCOMPLETE");
    case LoopCheck::Verdict::NoReply:
        break;
    }
    return QStringLiteral("无应答 NO ANSWER");
}

// The words for a single point. Silence is NO REPLY here but NO ANSWER in loopVerdictLabel, so a
// search of the printed text needs both.
QString pointResultLabel(PointResult result)
{
    switch (result) {
    case PointResult::Pass:
        return QStringLiteral("合格 PASS");
    case PointResult::Fail:
        return QStringLiteral("不合格 FAIL");
    case PointResult::Indeterminate:
        return QStringLiteral("待定 INDETERMINATE");
    case PointResult::Unstable:
        return QStringLiteral("不稳定 UNSTABLE");
    case PointResult::Skipped:
        return QStringLiteral("跳过 SKIPPED");
    case PointResult::NoReply:
        break;
    }
    return QStringLiteral("无应答 NO REPLY");
}

// Begins at the current y and writes neither title nor station, so the caller puts those first, as
// writeLoopCheckPdf does.
void drawLoopCheck(DocumentPages &pages, const LoopCheck::Result &result)
{
    const LoopCheck::Reference &ref = result.reference;
    pages.paragraph(QStringLiteral("参考仪器  Reference"), 10, true);
    // A ratio of 4 prints as 4.0:1, and a dash stands where the reference gives none.
    const std::optional<double> ratio = ref.ratio(result.tolerancePctSpan);
    pages.table({QStringLiteral("仪器编号 Instrument ID"), QStringLiteral("证书编号 Certificate"),
                 QStringLiteral("有效期至 Due"), QStringLiteral("不确定度 Uncertainty"),
                 QStringLiteral("TUR")},
                {{orNone(ref.id), orNone(ref.certificate),
                  ref.due ? ref.due->toString(Qt::ISODate) : QStringLiteral("—"),
                  ref.uncertaintyPctSpan
                      ? QStringLiteral("%1 % of span").arg(*ref.uncertaintyPctSpan, 0, 'f', 3)
                      : QStringLiteral("—"),
                  ratio ? QStringLiteral("%1:1").arg(*ratio, 0, 'f', 1) : QStringLiteral("—")}},
                {1.3, 1.3, 0.9, 1.2, 0.6});
    // The date of the check is passed, not today's, so the same result drawn again later carries
    // the same warnings.
    for (const QString &warning : ref.warnings(result.tolerancePctSpan, result.at.date()))
        pages.paragraph(QStringLiteral("警告  Warning: ") + warning, 9, true, FailRed);
    const auto [rule, passWhen] = ruleStatement(result);
    pages.paragraph(QStringLiteral("判定规则  Decision rule: ") + rule, 9, true);
    pages.paragraph(passWhen);
    // Dividing by 1000.0 keeps the fractions of a second: 500 ms prints as 0.5 s, where an integer
    // division would give 0.
    pages.paragraph(QStringLiteral("稳定判据  Stability: the mean of %1 samples every %2 s within "
                                   "%3 % of span; unstable after %4 s")
                        .arg(result.samples)
                        .arg(result.sampleIntervalMs / 1000.0)
                        .arg(result.bandPctSpan)
                        .arg(result.settleTimeoutMs / 1000.0));
    if (!result.backup.isEmpty())
        pages.paragraph(QStringLiteral("设置备份  Settings backup: ") + result.backup);
    // Held in a variable because the colour function below reads each verdict back from its fifth
    // cell, index 4. A column added before it has to move that index too.
    std::vector<QStringList> rows;
    for (const LoopCheck::Channel &c : result.channels)
        rows.push_back({QStringLiteral("CH%1").arg(c.channel), orNone(c.type),
                        QStringLiteral("%1 … %2").arg(QString::number(c.lower, 'f', 1),
                                                      QString::number(c.upper, 'f', 1)),
                        c.adjusted ? QStringLiteral("调整 adjusted") : QStringLiteral("—"),
                        loopVerdictLabel(result.verdict(c))});
    pages.table({QStringLiteral("通道 CH"), QStringLiteral("类型 Type"),
                 QStringLiteral("范围 Range"), QStringLiteral("调整 Adjustment"),
                 QStringLiteral("结论 Verdict")},
                rows, {0.7, 1, 1.2, 1, 1.4}, [&](std::size_t row, int column) {
                    return column == 4 ? verdictColor(rows[row][4]) : QColor(Qt::black);
                });
    for (const LoopCheck::Channel &c : result.channels)
        drawChannel(pages, result, c);
}

void writeLoopCheckPdf(const LoopCheck::Result &result, QIODevice &out)
{
    // Filled by position, so the values must follow the order of ReportHeader's members; one moved
    // or inserted there shifts them.
    const ReportHeader header{result.at, result.tool,         result.port, result.line,
                              result.by, result.site,         {},          0,
                              0,         result.lineByGateway};
    // The callback holds result and header by reference and must have run by the time this
    // function returns.
    writePages(out, Title, header, [&](DocumentPages &pages) {
        pages.paragraph(QStringLiteral("回路校验证书  Loop check certificate"), 16, true);
        pages.y += 4;
        // An empty value drops its whole line, unlike the station line below, where orNone fills
        // in for a missing identifier.
        const auto field = [&](const QString &name, const QString &value) {
            if (!value.isEmpty())
                pages.paragraph(name + QStringLiteral(":  ") + value);
        };
        field(QStringLiteral("日期 Date"), isoTime(result.at));
        field(QStringLiteral("软件 Tool"), result.tool);
        field(QStringLiteral("端口 Port"), result.port);
        field(QStringLiteral("线路 Line"), lineText(header));
        field(QStringLiteral("操作员 Operator"), result.by);
        field(QStringLiteral("现场 Site"), result.site);
        pages.y += 6;
        pages.paragraph(QStringLiteral("站 %1  Station %1    ID %2    结论 Verdict: %3")
                            .arg(result.station)
                            .arg(orNone(result.identifier), loopVerdictLabel(result.verdict())),
                        13, true);
        // Stands ahead of the tables, so that a short list of points is not taken for a finished
        // check.
        if (!result.problem.isEmpty())
            pages.paragraph(QStringLiteral("未完成 INCOMPLETE: ") + result.problem +
                                QStringLiteral("; the points below are all that was measured"),
                            11, true, FailRed);
        drawLoopCheck(pages, result);
    });
}

} // namespace Report
