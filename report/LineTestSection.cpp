/*
 * Takes a stored line test into a report: the file is read and checked against the report's port
 * and stations, judged, and then drawn on pages or put out as JSON. The drawing and the JSON both
 * go through countedRates, lineTestVerdict and notLineTested, so they agree on what counted, on
 * the outcome and on the stations left out. Nothing is kept between calls: the caller carries the
 * LineTestFile from readLineTest to the output functions and has to give both the same rate and
 * reported stations.
 */
#include "report/LineTestSection.h"

#include "linetest/HistogramBars.h"
#include "platform/RecordedLine.h"
#include "report/DocumentPages.h"
#include "report/JsonFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <array>

namespace Report
{

namespace
{

using LineTest::Hint;
using LineTest::RateResult;

bool contains(const std::vector<int> &list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

QString hintTitle(Hint::Kind kind)
{
    // The last kind leaves by break, so that the function ends in a return on every path. There is
    // no default label, which lets a compiler that checks enum switches point out a kind added
    // later.
    switch (kind) {
    case Hint::Kind::RateErrors:
        return QStringLiteral("错误随速率增加  Errors grow with the rate");
    case Hint::Kind::Echo:
        return QStringLiteral("适配器回显  Adapter echo");
    case Hint::Kind::IdleBytes:
        return QStringLiteral("缺少偏置  Missing bias");
    case Hint::Kind::AdapterLatency:
        return QStringLiteral("USB 适配器延迟  Adapter latency");
    case Hint::Kind::SharedAddress:
        return QStringLiteral("地址重复  Two modules at one address");
    case Hint::Kind::LateAnswers:
        break;
    }
    return QStringLiteral("应答迟到  Late answers");
}

// A rate tested, in a narrow column; 0: a gateway's line, whose rate is not ours to name.
QString rateText(int rate)
{
    return rate > 0 ? QString::number(rate) : QStringLiteral("网关 gateway");
}

QString turnaroundText(const LineTest::Turnaround &t)
{
    // min alone decides whether there is anything to show, and the other three are then read
    // unchecked, so a Turnaround must hold all four or have no min. Values of 2, 3, 7 and 9 print
    // as 2/3/7/9.
    if (!t.min)
        return QStringLiteral("—");
    return QStringLiteral("%1/%2/%3/%4").arg(*t.min).arg(*t.median).arg(*t.p95).arg(*t.max);
}

// A rate's verdict when it counts.
Verdict rateVerdict(const RateResult &rate)
{
    // Nothing of the station's own came: no reply, exception or late reply.
    if (rate.answered == 0 && rate.exceptions == 0 && rate.late == 0)
        return Verdict::NoAnswer;
    // An exception or a late reply alone shows that the station is there, so such a rate is not NO
    // ANSWER; whether it passes is then up to failed().
    return rate.failed() > 0 ? Verdict::Fail : Verdict::Pass;
}

// Why the counted rates are those.
QString countedText(const LineTest::Result &result, int rate)
{
    const std::vector<int> counted = countedRates(result, rate);
    // countedRates gives {rate} also when that was the only rate tested, so the number of rates is
    // looked at before others are mentioned.
    if (rate > 0 && counted == std::vector<int>{rate})
        return result.rates.size() > 1
                   ? QStringLiteral("counted at %1 baud, the rate of this report; the other "
                                    "rates are shown, not counted")
                         .arg(rate)
                   : QStringLiteral("counted at %1 baud, the rate of this report").arg(rate);
    if (rate > 0)
        return QStringLiteral("counted at every rate tested: %1 baud, the rate of this report, "
                              "was not tested")
            .arg(rate);
    return QStringLiteral("counted at every rate tested: a gateway sets the line's rate");
}

// A rate's colour, in the order tested: apart in grey print too.
const std::array<QColor, 6> RateColors{QColor(0x1F, 0x5F, 0xBF), QColor(0xE0, 0x90, 0x30),
                                       QColor(0x20, 0x70, 0x40), QColor(0xB0, 0x20, 0x20),
                                       QColor(0x90, 0x90, 0x98), QColor(0x60, 0x30, 0x80)};
const QColor AxisGrey(0x90, 0x98, 0xA8);
// Labels a chart of many bins leaves room for.
constexpr std::size_t MostLabels = 16;
// Reserved by drawLineTest and drawTurnaroundChart, and added to y by the latter. 28 above the
// plot and 28 below it leave 80 for the bars.
constexpr qreal ChartHeight = 136;
// A station's heading: a paragraph of size 10.
constexpr qreal HeadingHeight = 10 * 1.6;

// A count step of 1, 2 or 5 times a power of ten, for at most five steps up to highest.
int countStep(int highest)
{
    // The candidates rise as 1, 2, 5, 10, 20, 50 and so on, so the first that covers highest in
    // five steps is the smallest. For 12, steps of 1 and 2 reach only 5 and 10, and 5 is taken.
    // The products are long long because five steps can go past the range of int.
    for (long long power = 1;; power *= 10)
        for (const long long m : {1, 2, 5})
            if (m * power * 5 >= highest)
                return static_cast<int>(m * power);
}

// The station's turnaround histogram, a bar per rate with replies in each bin; a line instead
// of a chart when none replied, and for a rate without replies.
void drawTurnaroundChart(DocumentPages &pages, const LineTest::Station &station)
{
    const std::optional<LineTest::HistogramBars> bars = LineTest::histogramBars(station);
    if (!bars) {
        // A station without any rate tested was asked nothing, so it is not said to have left
        // requests unanswered; drawLineTest lists the rates it missed.
        if (!station.rates.empty())
            pages.paragraph(QStringLiteral("无应答时间图  No turnaround histogram: station %1 "
                                           "answered no request")
                                .arg(station.station));
        return;
    }
    // Indexes are kept and not the rates themselves, so that a colour stays with its place in
    // bars->rates: when the second of three rates has no replies, the others still use colours 0
    // and 2.
    std::vector<std::size_t> drawn; // of bars->rates, those with replies
    QStringList without;
    for (std::size_t r = 0; r < bars->rates.size(); ++r) {
        if (bars->rates[r].empty())
            without << QString::number(bars->rates[r].rate);
        else
            drawn.push_back(r);
    }
    // Room is asked for before pages.y is read, because a new page changes y and everything below
    // is placed from box.
    pages.need(ChartHeight);
    QPainter &p = pages.paint();
    const QRectF box(DocumentPages::Margin, pages.y,
                     DocumentPages::Width - 2 * DocumentPages::Margin, ChartHeight);
    // The space around the plot holds text: 34 at the left for the counts, 96 at the right for the
    // legend, 28 above for the title and axis name, 28 below for the edge labels and time axis.
    const QRectF plot(box.left() + 34, box.top() + 28, box.width() - 34 - 96, box.height() - 56);
    pages.font(8, true);
    pages.text(QRectF(box.left(), box.top(), box.width(), 12),
               QStringLiteral("站 %1 应答时间分布  Turnaround histogram, station %1")
                   .arg(station.station));
    pages.font(7);
    pages.text(QRectF(box.left(), box.top() + 14, 120, 10), QStringLiteral("次数 Count"));

    // A highest bar of 12 gives step 5 and top (12 / 5 + 1) * 5 = 15; a highest of 10 gives step 2
    // and top 12, so a bar that ends on a step is clear of the frame too.
    const int step = countStep(bars->highest);
    // A step above the highest bar, so that it does not touch the frame.
    const int top = (bars->highest / step + 1) * step;
    // y grows downwards on the page, so a count is taken off the bottom edge: 0 lies on that edge
    // and top on the upper one. The double parameter keeps count / top from being an integer
    // division.
    const auto yOf = [&](double count) { return plot.bottom() - count / top * plot.height(); };
    const qreal binWidth = plot.width() / static_cast<qreal>(bars->binCount());
    // The subtraction is unsigned, so a boundary below bars->first would wrap to a huge number;
    // callers pass first or later.
    const auto xOf = [&](std::size_t boundary) {
        return plot.left() + binWidth * static_cast<qreal>(boundary - bars->first);
    };
    // The grid is drawn first, so that bars and frame are painted over it.
    for (int count = 0; count <= top; count += step) {
        p.setPen(QPen(QColor(0xD8, 0xDC, 0xE4), 0.5));
        p.drawLine(QPointF(plot.left(), yOf(count)), QPointF(plot.right(), yOf(count)));
        p.setPen(Qt::black);
        pages.text(QRectF(box.left(), yOf(count) - 5, 30, 10), QString::number(count),
                   Qt::AlignRight | Qt::AlignVCenter);
    }
    // The rates with replies side by side within each bin, as the window draws them.
    const qreal barWidth = binWidth * 0.8 / static_cast<qreal>(drawn.size());
    // A tenth of the bin stays free at either side: in a bin 20 wide with two rates, the bars are
    // 8 wide and start at 2 and 10.
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const LineTest::HistogramBars::Rate &rate = bars->rates[drawn[k]];
        // counts[0] belongs to bin bars->first, so first is added here before xOf takes it off
        // again.
        for (std::size_t i = 0; i < rate.counts.size(); ++i)
            if (rate.counts[i] > 0)
                p.fillRect(
                    QRectF(xOf(bars->first + i) + binWidth * 0.1 + barWidth * static_cast<qreal>(k),
                           yOf(rate.counts[i]), barWidth, plot.bottom() - yOf(rate.counts[i])),
                    RateColors[drawn[k] % RateColors.size()]);
    }
    p.setPen(QPen(AxisGrey, 0.5));
    p.drawRect(plot);
    for (const std::size_t boundary :
         LineTest::labelledEdges(bars->first, bars->last, MostLabels)) {
        const qreal x = xOf(boundary);
        // Set again for each tick, as the label of the tick before left the pen black.
        p.setPen(QPen(AxisGrey, 0.5));
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        p.setPen(Qt::black);
        pages.text(QRectF(x - 12, plot.bottom() + 3, 24, 10), LineTest::edgeText(boundary),
                   Qt::AlignCenter);
    }
    pages.text(QRectF(plot.left(), plot.bottom() + 14, plot.width(), 10),
               station.roundTrips() ? QStringLiteral("往返时间 Round trip (ms)")
                                    : QStringLiteral("应答时间 Turnaround (ms)"),
               Qt::AlignCenter);
    // The legend beside the plot.
    const qreal lx = plot.right() + 10;
    // The colour index must be the one the bars use, or the legend names the wrong rate. Past six
    // rates the colours start over: index 6 has colour 0 again.
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const qreal ly = plot.top() + 12 * static_cast<qreal>(k);
        p.fillRect(QRectF(lx, ly + 1, 14, 8), RateColors[drawn[k] % RateColors.size()]);
        pages.text(QRectF(lx + 18, ly, 70, 10),
                   bars->rates[drawn[k]].rate > 0
                       ? QStringLiteral("%1 baud").arg(bars->rates[drawn[k]].rate)
                       : rateText(0));
    }
    // y is moved past the chart by hand, before the paragraph that follows takes its place from
    // it.
    pages.y += ChartHeight;
    if (!without.isEmpty())
        pages.paragraph(QStringLiteral("无应答  No bars at %1 baud: no request was answered there")
                            .arg(without.join(QStringLiteral(", "))));
}

} // namespace

std::optional<LineTestFile> readLineTest(const QString &path, const QString &port,
                                         const std::vector<int> &stations, QString &whyNot)
{
    const std::optional<QJsonObject> json =
        readJsonFile(path, QStringLiteral("a line test"), whyNot);
    if (!json)
        return std::nullopt;
    // The parser's reason goes into a string of its own, so that whyNot can put the path before
    // it.
    QString error;
    std::optional<LineTest::Result> result = LineTest::Result::fromJson(*json, error);
    if (!result) {
        whyNot = path + QStringLiteral(": not a line test's result: ") + error;
        return std::nullopt;
    }
    // The names are compared as exact text, so "COM3" and "com3" count as two ports.
    if (result->port != port) {
        whyNot = QStringLiteral("%1 is a line test on %2, this report is on %3")
                     .arg(path, result->port, port);
        return std::nullopt;
    }
    // Only a surplus station is refused. A test of stations 1 and 2 is turned away from a report
    // of 1, while a test of 1 is accepted for a report of 1 and 2, and notLineTested then names 2.
    for (const LineTest::Station &station : result->stations)
        if (!contains(stations, station.station)) {
            whyNot = QStringLiteral("%1 tested station %2, which is not reported")
                         .arg(path)
                         .arg(station.station);
            return std::nullopt;
        }
    return LineTestFile{path, std::move(*result)};
}

std::vector<int> countedRates(const LineTest::Result &result, int rate)
{
    // With 9600 and 19200 tested, a report at 19200 counts 19200 alone; a report at 4800 or at
    // rate 0 counts both.
    if (rate > 0 && contains(result.rates, rate))
        return {rate};
    return result.rates;
}

Verdict lineTestVerdict(const LineTest::Result &result, int rate)
{
    // A scan that found no station to test: nothing answered.
    if (result.stations.empty())
        return Verdict::NoAnswer;
    const std::vector<int> counted = countedRates(result, rate);
    // A test that did not run to its end can no longer pass, though a silent station below still
    // turns the verdict to NO ANSWER.
    bool fail = result.incomplete();
    for (const LineTest::Station &station : result.stations) {
        // reached tells that the station has results at a counted rate, answered that at least one
        // of those was more than silence.
        bool answered = false;
        bool reached = false;
        for (const RateResult &r : station.rates) {
            if (!contains(counted, r.rate))
                continue;
            reached = true;
            const Verdict v = rateVerdict(r);
            answered = answered || v != Verdict::NoAnswer;
            // Silence at one counted rate is a failure even when another rate answered. When all
            // rates count, a clean 9600 and a silent 19200 give FAIL, not NO ANSWER.
            fail = fail || v != Verdict::Pass;
        }
        // Returns at once: one silent station decides for the whole test, whatever failed before
        // it and whatever comes after.
        if (reached && !answered)
            return Verdict::NoAnswer;
        // The test ended before it got to this station's counted rates, so there is neither a pass
        // nor a silence to report, and it counts as a failure.
        fail = fail || !reached;
    }
    return fail ? Verdict::Fail : Verdict::Pass;
}

std::vector<int> notLineTested(const LineTest::Result &result, const std::vector<int> &reported)
{
    // Keeps the order of reported; a test without stations gives back the whole list.
    std::vector<int> missing;
    for (const int station : reported)
        if (std::none_of(result.stations.begin(), result.stations.end(),
                         [&](const LineTest::Station &s) { return s.station == station; }))
            missing.push_back(station);
    return missing;
}

void drawLineTest(DocumentPages &pages, const LineTestFile &file, const std::vector<int> &reported,
                  int rate)
{
    // The station loop below follows the test's stations, not the report's. A reported station
    // that the test lacks therefore has no heading or table and appears only in the line after the
    // loop.
    const LineTest::Result &r = file.result;
    const std::vector<int> counted = countedRates(r, rate);
    pages.paragraph(QStringLiteral("线路  Line: line test %1").arg(QFileInfo(file.path).fileName()),
                    13, true);
    pages.wrapped(QStringLiteral("Made %1 by %2 on %3, %4; %5 read-all requests per station and "
                                 "rate, back to back, each reply waited for %6 ms")
                      .arg(r.started.isValid() ? isoTime(r.started) : QStringLiteral("—"),
                           orNone(r.tool), orNone(r.port),
                           orNone(RecordedLine::text(r.line, r.lineByGateway)))
                      .arg(r.count)
                      .arg(r.waitMs));
    pages.wrapped(
        QStringLiteral("Rates %1; stations %2; turnaround (min/median/p95/max) %3")
            .arg(r.lineByGateway ? RecordedLine::text({}, true) : numbersText(r.rates),
                 r.scanned ? QStringLiteral("found by a scan at the rates") : numbersText(r.asked),
                 r.roundTrips() ? QStringLiteral("the round trip through the gateway, from the "
                                                 "request's write to the reply's first bytes "
                                                 "read, in ms")
                                : QStringLiteral("from the request's last byte to the reply's "
                                                 "first, in ms, as the port shows them")));
    const Verdict verdict = lineTestVerdict(r, rate);
    pages.paragraph(QStringLiteral("结论  Verdict: ") + verdictLabel(verdict) +
                        QStringLiteral(", ") + countedText(r, rate),
                    10, true, verdictColor(verdictLabel(verdict)));
    if (r.incomplete())
        pages.paragraph(QStringLiteral("未完成  Incomplete: %1; not every request was sent")
                            .arg(orNone(r.problem)),
                        9, true);
    for (const LineTest::Station &station : r.stations) {
        // Its heading, counts and chart on one page.
        const qreal counts = DocumentPages::Row * static_cast<qreal>(station.rates.size() + 1) + 8;
        // The table has a heading row and one row per rate, so three rates ask for four rows and 8
        // more, besides the heading and chart. A change to the table's size or to ChartHeight has
        // to be followed here, or the chart can part from its station. Without bars no chart
        // follows, and three rows are enough to start.
        pages.need(LineTest::histogramBars(station) ? HeadingHeight + counts + ChartHeight
                                                    : 3 * DocumentPages::Row);
        pages.paragraph(
            QStringLiteral("站 %1  Station %1    最快无错速率 Fastest rate without an error: %2")
                .arg(station.station)
                .arg(r.lineByGateway        ? RecordedLine::text({}, true)
                     : station.fastestClean ? QString::number(*station.fastestClean)
                                            : QStringLiteral("无 none")),
            10, true);
        std::vector<QStringList> rows;
        for (const RateResult &rr : station.rates)
            rows.push_back({rateText(rr.rate), QString::number(rr.sent),
                            QString::number(rr.answered), QString::number(rr.noReply),
                            QString::number(rr.crcErrors), QString::number(rr.garbled),
                            QString::number(rr.exceptions), QString::number(rr.late),
                            turnaroundText(rr.turnaround),
                            LineTest::errorRateText(rr.failed(), rr.sent)});
        // Every count beside the others: a smaller text, so that no heading is cut.
        pages.table(
            {QStringLiteral("波特率 Baud"), QStringLiteral("发送 Sent"),
             QStringLiteral("应答 Answered"), QStringLiteral("无应答 No reply"),
             QStringLiteral("CRC"), QStringLiteral("乱码 Garbled"),
             QStringLiteral("异常 Exception"), QStringLiteral("迟到 Late"),
             QStringLiteral("往返 Turnaround ms"), QStringLiteral("错误率 Error rate")},
            rows, {46, 39, 55, 58, 22, 47, 55, 37, 70, 66},
            [&](std::size_t row, int) {
                // row is also the index into station.rates, as rows was filled from it in order.
                // Failures at a rate that does not count stay black, since they leave the verdict
                // alone.
                return contains(counted, station.rates[row].rate) && station.rates[row].failed() > 0
                           ? verdictColor(QStringLiteral("FAIL"))
                           : QColor(Qt::black);
            },
            7);
        drawTurnaroundChart(pages, station);
        // A rate of the test without any result for this station was never begun here; one that
        // was given up does have a result and is explained below instead.
        QStringList notReached;
        for (const int tested : r.rates)
            if (std::none_of(station.rates.begin(), station.rates.end(),
                             [&](const RateResult &rr) { return rr.rate == tested; }))
                notReached << rateText(tested);
        if (!notReached.isEmpty())
            pages.paragraph(QStringLiteral("未测试  Not tested at %1: the test ended before")
                                .arg(notReached.join(QStringLiteral(", "))),
                            9, true);
        // sent is how many requests went out before giving up: of 100 planned with 5 sent, the
        // text says that the other 95 were not sent.
        for (const RateResult &rr : station.rates)
            if (rr.givenUp)
                pages.wrapped(QStringLiteral("其余未发  Given up at %1: not a byte came for the "
                                             "first %2 requests, the station does not answer at "
                                             "this rate; its other %3 were not sent")
                                  .arg(rateText(rr.rate))
                                  .arg(rr.sent)
                                  .arg(r.count - rr.sent));
    }
    const std::vector<int> untested = notLineTested(r, reported);
    if (!untested.empty())
        pages.paragraph(
            QStringLiteral("未测试  Not tested: station %1 of this report (not in the line test)")
                .arg(numbersText(untested)),
            9, true);
    pages.paragraph(QStringLiteral("提示  Hints"), 10, true);
    if (r.hints.empty())
        pages.paragraph(QStringLiteral("无  None: nothing seen points to a fault of the line"));
    for (const Hint &hint : r.hints) {
        // Keeps a hint's title together with the first lines of its text.
        pages.need(3 * DocumentPages::Row);
        pages.paragraph(QStringLiteral("站 %1  Station %1 · ").arg(hint.station) +
                            hintTitle(hint.kind),
                        9, true);
        pages.wrapped(hint.text());
        pages.wrapped(QStringLiteral("依据  Evidence: ") + hint.evidence);
    }
}

QJsonObject lineTestJson(const LineTestFile &file, const std::vector<int> &reported, int rate)
{
    // The result's own JSON is the base and the report's keys are set on top, so a key of the same
    // name in it would be replaced.
    QJsonObject json = file.result.toJson();
    // The name alone is written, without the folders of the path.
    json[QStringLiteral("file")] = QFileInfo(file.path).fileName();
    const Verdict verdict = lineTestVerdict(file.result, rate);
    json[QStringLiteral("verdict")] = QLatin1String(verdictText(verdict));
    json[QStringLiteral("verdict_zh")] = verdictChinese(verdict);
    // Filled in any case, but behind a gateway the key gets a default QJsonValue, which is null.
    // The key is thus present in every record, and a reader has to expect null as well as an
    // array.
    QJsonArray counted;
    for (const int r : countedRates(file.result, rate))
        counted.append(r);
    // Behind a gateway the one rate tested is the gateway's, not ours to name.
    json[QStringLiteral("counted_rates")] =
        file.result.lineByGateway ? QJsonValue() : QJsonValue(counted);
    QJsonArray untested;
    for (const int station : notLineTested(file.result, reported))
        untested.append(station);
    json[QStringLiteral("not_tested")] = untested;
    return json;
}

} // namespace Report
