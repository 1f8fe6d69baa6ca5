/*
 * Assembles a commissioning report and gives it out in two forms, a PDF and a JSON object.
 * reportDocument builds the Document from a job; its line test and bring-up start empty, and both
 * outputs cope with their absence. For the PDF, writePdf hands render a DocumentPages, which it
 * passes down to the station pages and charts; they share its painter and its y, the position
 * reached on the page. documentJson walks the same Document without drawing. Both outputs use the
 * same verdict functions, while exitCode ranks the outcomes in its own order.
 */
#include "report/ReportDocument.h"

#include "config/ValueJson.h"
#include "platform/RecordedLine.h"
#include "report/DocumentPages.h"
#include "report/LoopCheckDocument.h"
#include "report/SampleInterval.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>

namespace Report
{

namespace
{

// An int, because the channel loops count in int and use negative-free numbers for captions as
// well; the cast to std::size_t is made where a channel indexes an array.
constexpr int Channels = static_cast<int>(Live::ChannelStats::Channels);

const QString Title = QStringLiteral("KT40 调试报告  Commissioning report");

// Reads rounded text back as a number, so the JSON carries the same decimals as the PDF's table: a
// mean of 4.126 becomes "4.13" and then 4.13. Empty text does not parse and gives null.
QJsonValue numberOrNull(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// A default QJsonValue is null, so a missing tag or note is written as null and not as an empty
// string.
QJsonValue nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The rate a line test is counted at: the line's, unless a gateway sets it.
int lineRate(const ReportHeader &header)
{
    return header.lineByGateway ? 0 : header.rate;
}

// Stations that stayed silent are included; those expected but not found are not, as they have no
// StationReport.
std::vector<int> reportedStations(const Document &document)
{
    std::vector<int> stations;
    for (const StationReport &s : document.stations)
        stations.push_back(s.station);
    return stations;
}

// The loop check that proves the station's channels, with the file it came from; null when
// they were sampled.
QJsonValue loopCheckJson(const StationReport &s)
{
    if (!s.loopCheck)
        return QJsonValue::Null;
    QJsonObject json = s.loopCheck->result.toJson();
    // The name without its directories, as the PDF shows it too.
    json[QStringLiteral("file")] = QFileInfo(s.loopCheck->path).fileName();
    return json;
}

// "1 sample", "10 samples"
QString samplesText(int count)
{
    return count == 1 ? QStringLiteral("1 sample") : QStringLiteral("%1 samples").arg(count);
}

} // namespace

// Looks the caption up by the part of the name before the first dot, so the channels share one
// entry: "type.ch3" with channel 2 finds "type" and gets " CH3" appended. A name without an entry
// is shown whole, and a negative channel, a setting of the station itself, gets no suffix.
QString settingCaption(const Config::Setting &setting)
{
    static const std::map<QString, QString> captions{
        {QStringLiteral("type"), QStringLiteral("模拟量输入类型 Analog input type")},
        {QStringLiteral("upper"), QStringLiteral("物理量上限 Range max")},
        {QStringLiteral("lower"), QStringLiteral("物理量下限 Range min")},
        {QStringLiteral("cal"), QStringLiteral("满量程校准 Full-scale cal.")},
        {QStringLiteral("enable"), QStringLiteral("模拟量输入使能 Analog input")},
        {QStringLiteral("address"), QStringLiteral("站地址 Station address")},
        {QStringLiteral("baud"), QStringLiteral("波特率 Baud rate")},
        {QStringLiteral("stop"), QStringLiteral("停止位 Stop bits")},
        {QStringLiteral("parity"), QStringLiteral("校验 Parity")},
        {QStringLiteral("sensor"), QStringLiteral("传感器输入类型 Sensor type")},
    };
    const QString base = setting.name.section(QLatin1Char('.'), 0, 0);
    const auto found = captions.find(base);
    const QString caption = found == captions.end() ? setting.name : found->second;
    return setting.channel < 0 ? caption
                               : caption + QStringLiteral(" CH%1").arg(setting.channel + 1);
}

namespace
{

// An enable as "开启 on" / "关闭 off", the window's word with its English; any other value as
// shown.
QString settingText(const Config::SettingValue &value)
{
    if (value.setting->name.startsWith(QLatin1String("enable."))) {
        if (value.value == QStringLiteral("开启"))
            return QStringLiteral("开启 on");
        if (value.value == QStringLiteral("关闭"))
            return QStringLiteral("关闭 off");
    }
    return orNone(value.value);
}

// The last reading in the minimum's and maximum's tenths; the error value as it came.
QString lastText(const QString &last)
{
    bool ok = false;
    // "12.34" becomes "12.3"; an error text does not parse and is returned unchanged, as is an
    // empty string, which the callers turn into a placeholder with orNone.
    const double value = last.toDouble(&ok);
    return ok ? readingText(value) : last;
}

// A station that answered nothing at all: a line in the summary says so, it gets no page.
bool silent(const StationReport &s)
{
    // An interrupted station keeps its page for what did arrive, and a station with a loop check
    // has that result to show. Otherwise one saved value or an ID is enough for a page; a silent
    // station is one with a problem and neither of them.
    return !s.interrupted && !s.loopCheck && !s.problem.isEmpty() && s.saved.id.isEmpty() &&
           std::all_of(s.saved.values.begin(), s.saved.values.end(),
                       [](const Config::SettingValue &v) { return v.value.isEmpty(); });
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

// A channel's samples over the sampling time: the values as a line (broken where a sample has
// none), missing samples and error values as marks below, the expected band when there is one.
void drawChart(DocumentPages &pages, const QRectF &box, const StationReport &station, int channel,
               const ReadingExpectation *expected, const QString &tag)
{
    QPainter &p = pages.paint();
    const ChannelReading &reading = station.channels[static_cast<std::size_t>(channel)];
    pages.font(8, true);
    pages.text(QRectF(box.left(), box.top(), box.width(), 12),
               QStringLiteral("CH%1 %2").arg(channel + 1).arg(tag));
    // Leaves room around the plot for the texts: 34 at the left for the value labels, 14 above for
    // the caption, 6 at the right and 16 below for the times. Hence the 40 (34 + 6) taken off the
    // width and the 30 (14 + 16) off the height.
    const QRectF plot(box.left() + 34, box.top() + 14, box.width() - 40, box.height() - 30);
    p.setPen(QPen(QColor(0x90, 0x98, 0xA8), 0.5));
    p.drawRect(plot);

    std::optional<double> low = station.stats.minimum(static_cast<std::size_t>(channel));
    std::optional<double> high = station.stats.maximum(static_cast<std::size_t>(channel));
    // Widens the range so that the whole band is visible. Readings from 4.0 to 6.0 with 10 ± 0.5
    // expected give 4.0 to 10.5. Without readings value_or falls back on the expected value, so
    // the band alone sets the range, 9.5 to 10.5, and the chart is still drawn.
    if (expected) {
        low = std::min(low.value_or(expected->value), expected->value - expected->tolerance);
        high = std::max(high.value_or(expected->value), expected->value + expected->tolerance);
    }
    // At least one second, because xOf divides by it: a single sample taken at 0 s would otherwise
    // give a span of zero.
    const double span =
        station.sampleTimes.empty() ? 1.0 : std::max(1.0, station.sampleTimes.back());
    pages.font(7);
    p.setPen(Qt::black);
    pages.text(QRectF(plot.left(), plot.bottom() + 1, 40, 10), QStringLiteral("0 s"));
    pages.text(QRectF(plot.right() - 40, plot.bottom() + 1, 40, 10),
               QStringLiteral("%1 s").arg(span, 0, 'f', 1), Qt::AlignRight | Qt::AlignVCenter);
    // Reached with a limit missing when there are neither readings nor an expectation. No scale
    // can be made then, so the frame and the time labels already drawn are left with a note
    // inside.
    if (!low || !high) {
        pages.text(plot, QStringLiteral("无读数  no readings"), Qt::AlignCenter);
        return;
    }
    double bottom = *low;
    double top = *high;
    // A tenth of the range on both sides, but at least 0.1, so that a flat trace still has a
    // height to divide by in yOf: a constant 20.0 is drawn on a scale from 19.9 to 20.1, at half
    // height.
    const double pad = std::max(0.1, (top - bottom) * 0.1);
    bottom -= pad;
    top += pad;
    // The painter's y grows downwards, so a larger value is subtracted from the plot's lower edge.
    const auto yOf = [&](double v) {
        return plot.bottom() - (v - bottom) / (top - bottom) * plot.height();
    };
    const auto xOf = [&](double t) { return plot.left() + t / span * plot.width(); };
    pages.text(QRectF(box.left(), yOf(top) - 5, 31, 10), readingText(top),
               Qt::AlignRight | Qt::AlignVCenter);
    pages.text(QRectF(box.left(), yOf(bottom) - 5, 31, 10), readingText(bottom),
               Qt::AlignRight | Qt::AlignVCenter);
    if (expected) {
        // The upper limit has the smaller y and is therefore the rectangle's top; the height,
        // lower limit minus upper limit, comes out positive. Filled before the trace so that the
        // line and its dots lie over it.
        const QRectF band(plot.left(), yOf(expected->value + expected->tolerance), plot.width(),
                          yOf(expected->value - expected->tolerance) -
                              yOf(expected->value + expected->tolerance));
        p.fillRect(band, QColor(0x2E, 0x9E, 0x4F, 40));
    }
    // The clip would otherwise stay on the shared painter and cut off what is drawn after this
    // chart. The restore at the end takes back the clip along with the pen and brush set in
    // between.
    p.save();
    p.setClipRect(plot);
    p.setPen(QPen(QColor(0x1F, 0x5F, 0xBF), 1.0));
    QPainterPath path;
    bool drawing = false;
    // Stops at the shorter of the two lists, since a sample needs both its entry in the trend and
    // its time.
    for (std::size_t k = 0; k < reading.trend.size() && k < station.sampleTimes.size(); ++k) {
        // A gap ends the current stroke and the next value starts a new one with moveTo: 1, 2,
        // none, 3 gives a line from 1 to 2 and a separate dot at 3. The dots keep such a lone
        // value visible, as a moveTo alone draws nothing.
        if (!reading.trend[k]) {
            drawing = false;
            continue;
        }
        const QPointF point(xOf(station.sampleTimes[k]), yOf(*reading.trend[k]));
        if (drawing)
            path.lineTo(point);
        else
            path.moveTo(point);
        drawing = true;
        p.setBrush(QColor(0x1F, 0x5F, 0xBF));
        p.drawEllipse(point, 1.3, 1.3);
    }
    // The dots left a solid brush behind; with it drawPath would fill the area the trace encloses
    // instead of drawing a plain line.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // A sample without a value: a red mark at the foot of the chart.
    p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 1.0));
    for (std::size_t k = 0; k < reading.trend.size() && k < station.sampleTimes.size(); ++k)
        if (!reading.trend[k]) {
            // A cross needs the sample's time but no value, so it sits at a fixed height, 2 to 6
            // above the lower edge. The clip is still on, so the cross of a sample at 0 s shows
            // its right half.
            const qreal x = xOf(station.sampleTimes[k]);
            p.drawLine(QPointF(x - 2, plot.bottom() - 6), QPointF(x + 2, plot.bottom() - 2));
            p.drawLine(QPointF(x - 2, plot.bottom() - 2), QPointF(x + 2, plot.bottom() - 6));
        }
    p.restore();
}

// The cells follow the order of the head in drawStation, which may insert the tag at index 1
// afterwards; a column added here needs its head and width there. The missing count belongs to the
// station, so its channels show the same number.
QStringList readingRow(const StationReport &s, int ch)
{
    const auto c = static_cast<std::size_t>(ch);
    return {QStringLiteral("CH%1").arg(ch + 1),
            orNone(s.value(QStringLiteral("type.ch%1").arg(ch + 1))),
            orNone(lastText(s.channels[c].last)),
            orNone(readingText(s.stats.minimum(c))),
            orNone(readingText(s.stats.maximum(c))),
            orNone(meanText(s.stats.mean(c))),
            QString::number(s.channels[c].errors),
            QString::number(s.missing())};
}

void drawStation(DocumentPages &pages, const Document &document, const StationReport &s)
{
    const Verdict verdict = s.verdict();
    pages.paragraph(QStringLiteral("站 %1  Station %1    ID %2    %3")
                        .arg(s.station)
                        .arg(orNone(s.saved.id), verdictLabel(verdict)),
                    13, true);
    // The unit is added to a number alone; an error text is printed as it came.
    bool isNumber = false;
    s.temperature.toDouble(&isNumber);
    pages.paragraph(
        QStringLiteral("时间 Time %1    模块温度 Module temperature %2    "
                       "波特率 Baud %3    停止位 Stop bits %4    校验 Parity %5")
            .arg(isoTime(s.startedAt),
                 isNumber ? s.temperature + QStringLiteral(" °C") : orNone(s.temperature),
                 orNone(s.value(QStringLiteral("baud"))), orNone(s.value(QStringLiteral("stop"))),
                 orNone(s.value(QStringLiteral("parity")))));
    const QString tags = planTags(document.bringUp, s.station);
    if (!tags.isEmpty())
        pages.paragraph(QStringLiteral("位号  Tags: ") + tags);
    if (const QString note = planNote(document.bringUp, s.station); !note.isEmpty())
        pages.wrapped(QStringLiteral("备注  Note: ") + note);
    // Prints one reason, the first that applies. Interruption comes first because its problem text
    // would otherwise be announced as no answer. A station with a loop check was not sampled, so
    // having no answered samples is no fault of its own and is passed over.
    if (s.interrupted)
        pages.paragraph(QStringLiteral("未完成  Incomplete: ") + s.problem +
                            QStringLiteral(" during this station's reading; what came is below"),
                        9, true);
    else if (!s.problem.isEmpty())
        pages.paragraph(QStringLiteral("无应答  No answer: ") + s.problem, 9, true);
    else if (s.samplesAnswered == 0 && !s.loopCheck)
        pages.paragraph(QStringLiteral("无应答  No answer: no sample was answered"), 9, true);
    else if (s.missing() > 0)
        pages.paragraph(QStringLiteral("不合格  Fail: ") + s.missingText(), 9, true);

    pages.paragraph(QStringLiteral("设置  Settings (as a configuration file holds them)"), 10,
                    true);
    std::vector<QStringList> settingRows;
    constexpr int PerRow = 2;
    // Puts two settings side by side in a row of four cells. An odd count is filled up with two
    // empty cells, so five settings make three full rows. PerRow has to agree with the head and
    // the widths given to the table.
    for (std::size_t i = 0; i < s.saved.values.size(); i += PerRow) {
        QStringList row;
        for (std::size_t j = i; j < i + PerRow; ++j) {
            if (j < s.saved.values.size())
                row << settingCaption(*s.saved.values[j].setting) << settingText(s.saved.values[j]);
            else
                row << QString() << QString();
        }
        settingRows.push_back(row);
    }
    pages.table({QStringLiteral("名称 Name"), QStringLiteral("值 Value"),
                 QStringLiteral("名称 Name"), QStringLiteral("值 Value")},
                settingRows, {2.2, 1, 2.2, 1});

    if (!s.loopCheck) {
        const auto achieved = achievedInterval(s.sampleTimes);
        // When no interval could be worked out, achieved is empty and no mismatch is reported. A
        // mismatch changes two things: "asked" is added to the line below, marking the figure as
        // the request, and the achieved minimum, median and maximum follow it.
        const bool notAsAsked = achieved && !asAsked(document.header.intervalMs, *achieved);
        pages.paragraph(QStringLiteral("读数  Readings: %1 sent, %2 answered, every %3 s%4")
                            .arg(samplesText(s.samplesSent))
                            .arg(s.samplesAnswered)
                            .arg(document.header.intervalMs / 1000.0)
                            .arg(notAsAsked ? QStringLiteral(" asked") : QString()),
                        10, true);
        if (notAsAsked)
            pages.paragraph(
                QStringLiteral("间隔与要求不符  Interval not as asked: achieved min %1 s, "
                               "median %2 s, max %3 s")
                    .arg(secondsText(achieved->min), secondsText(achieved->median),
                         secondsText(achieved->max)),
                9, true);
        QStringList head{QStringLiteral("通道 CH"),       QStringLiteral("输入 Input"),
                         QStringLiteral("最后 Last"),     QStringLiteral("最小 Min"),
                         QStringLiteral("最大 Max"),      QStringLiteral("平均 Mean"),
                         QStringLiteral("错误值 Errors"), QStringLiteral("缺失 Missing")};
        std::vector<qreal> widths{0.7, 1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9};
        std::vector<QStringList> readingRows;
        for (int ch = 0; ch < Channels; ++ch) {
            readingRows.push_back(readingRow(s, ch));
            // The plan's tag beside its channel.
            if (!tags.isEmpty())
                readingRows.back().insert(1, orNone(planTag(document.bringUp, s.station, ch + 1)));
        }
        // Head and widths grow at index 1 under the same condition as the rows above, which makes
        // nine columns instead of eight. If one of the three were left out, the values would stand
        // under the wrong heads.
        if (!tags.isEmpty()) {
            head.insert(1, QStringLiteral("位号 Tag"));
            widths.insert(widths.begin() + 1, 1.0);
        }
        pages.table(head, readingRows, widths);
    }

    pages.paragraph(QStringLiteral("检查  Checks"), 10, true);
    if (s.checks.empty()) {
        pages.paragraph(
            QStringLiteral("未检查：没有给出期望值  Nothing was checked: no expectations given"));
    } else {
        std::vector<QStringList> checkRows;
        for (const Check &check : s.checks)
            checkRows.push_back(
                {check.name, check.expected, orNone(check.measured),
                 check.pass ? QStringLiteral("合格 PASS") : QStringLiteral("不合格 FAIL"),
                 check.why});
        pages.table({QStringLiteral("项目 Check"), QStringLiteral("期望 Expected"),
                     QStringLiteral("测量 Measured"), QStringLiteral("结果 Result"),
                     QStringLiteral("原因 Why")},
                    checkRows, {0.7, 0.9, 0.9, 0.8, 2.7}, [&](std::size_t row, int column) {
                        // Columns count from 0, so 3 is the result. The colour is picked from the
                        // text of the cell itself, so a changed wording has to be known to
                        // verdictColor.
                        return column == 3 ? verdictColor(checkRows[row][3]) : QColor(Qt::black);
                    });
    }

    if (s.loopCheck) {
        const LoopCheck::Result &check = s.loopCheck->result;
        pages.paragraph(
            QStringLiteral("回路校验  Loop check: %1    %2")
                .arg(QFileInfo(s.loopCheck->path).fileName(), loopVerdictLabel(check.verdict())),
            10, true);
        pages.paragraph(QStringLiteral("Made %1 by %2; the channels were not sampled again")
                            .arg(isoTime(check.at), check.tool));
        if (!check.problem.isEmpty())
            pages.paragraph(QStringLiteral("未完成  Incomplete: ") + check.problem, 9, true);
        drawLoopCheck(pages, check);
        // The trends below are drawn from samples, which a station with a loop check does not
        // have; the check's own part takes their place.
        return;
    }
    pages.paragraph(QStringLiteral("趋势  Trends"), 10, true);
    constexpr qreal ChartHeight = 120;
    const qreal half = (DocumentPages::Width - 2 * DocumentPages::Margin) / 2;
    // Two charts share a row, so Channels has to be even: with an odd count ch + k would run past
    // the last channel. need is called once for the pair and y moves on after the second chart,
    // which keeps both at the same height.
    for (int ch = 0; ch < Channels; ch += 2) {
        pages.need(ChartHeight);
        for (int k = 0; k < 2; ++k) {
            const ReadingExpectation *band = nullptr;
            // The loop runs to the end, so of several expectations for one channel the last is
            // drawn. Without one band stays null and the chart has no band.
            for (const ReadingExpectation &e : s.expectedReadings)
                if (e.channel == ch + k)
                    band = &e;
            drawChart(pages,
                      QRectF(DocumentPages::Margin + k * half, pages.y, half - 8, ChartHeight - 6),
                      s, ch + k, band, planTag(document.bringUp, s.station, ch + k + 1));
        }
        pages.y += ChartHeight;
    }
}

// Draws the whole document.
void render(DocumentPages &pages, const Document &document)
{
    const ReportHeader &h = document.header;
    pages.paragraph(QStringLiteral("调试报告  Commissioning report"), 16, true);
    pages.y += 4;
    // An empty value drops its line, so a report without an operator or a site shows no bare
    // caption. The JSON keeps these keys and writes null.
    const auto field = [&](const QString &name, const QString &value) {
        if (!value.isEmpty())
            pages.paragraph(name + QStringLiteral(":  ") + value);
    };
    field(QStringLiteral("日期 Date"), isoTime(h.at));
    field(QStringLiteral("软件 Tool"), h.tool);
    field(QStringLiteral("端口 Port"), h.port);
    field(QStringLiteral("线路 Line"), lineText(h));
    field(QStringLiteral("操作员 Operator"), h.operatorName);
    field(QStringLiteral("现场 Site"), h.site);
    field(QStringLiteral("采样 Sampling"), QStringLiteral("%1, every %2 s asked")
                                               .arg(samplesText(h.samples))
                                               .arg(h.intervalMs / 1000.0));
    field(QStringLiteral("期望值 Expectations"),
          h.expectations.isEmpty() ? QStringLiteral("未检查：没有给出期望值  nothing was checked")
                                   : h.expectations);
    pages.y += 6;
    pages.paragraph(QStringLiteral("结论  Verdicts: ") + verdictLabel(overallVerdict(document)), 12,
                    true);
    if (!document.incomplete.isEmpty())
        pages.paragraph(QStringLiteral("未完成 INCOMPLETE: ") + document.incomplete, 11, true);
    // Silent stations get a row here too, with their problem in the last column, as they have no
    // page of their own. The fourth cell counts failed checks against the checks made: "2/7" is
    // two failures out of seven, "0/0" a station with no checks.
    std::vector<QStringList> rows;
    for (const StationReport &s : document.stations)
        rows.push_back({QString::number(s.station), orNone(s.saved.id),
                        s.loopCheck
                            ? QStringLiteral("回路校验 loop check")
                            : QStringLiteral("%1/%2").arg(s.samplesAnswered).arg(s.samplesSent),
                        QString::number(std::count_if(s.checks.begin(), s.checks.end(),
                                                      [](const Check &c) { return !c.pass; })) +
                            QStringLiteral("/") + QString::number(s.checks.size()),
                        verdictLabel(s.verdict()), s.problem});
    pages.table({QStringLiteral("站地址 Station"), QStringLiteral("ID"),
                 QStringLiteral("应答 Answered"), QStringLiteral("不合格 Failed checks"),
                 QStringLiteral("结论 Verdict"), QStringLiteral("原因 Why")},
                rows, {1, 0.6, 1.3, 1.4, 1.3, 1.8}, [&](std::size_t row, int column) {
                    return column == 4 ? verdictColor(rows[row][4]) : QColor(Qt::black);
                });
    // These have no StationReport and so no row in the table above; they are listed below it and
    // marked as failed.
    for (const int station : document.notFound)
        pages.paragraph(
            QStringLiteral("站 %1  Station %1: 期望但未找到  expected, not found  ").arg(station) +
                verdictLabel(Verdict::Fail),
            9, true);
    if (!document.line.empty()) {
        pages.paragraph(QStringLiteral("线路  Line: what the scan found and this report did not "
                                       "check"),
                        10, true);
        // A rate that is not above 0 is no baud rate to print; a text from RecordedLine stands in
        // for it here, and null in the JSON.
        std::vector<QStringList> lineRows;
        for (const LineFinding &finding : document.line)
            lineRows.push_back(
                {QString::number(finding.address),
                 finding.rate > 0 ? QString::number(finding.rate) : RecordedLine::text({}, true),
                 finding.finding});
        pages.table({QStringLiteral("地址 Address"), QStringLiteral("波特率 Baud"),
                     QStringLiteral("发现 Finding")},
                    lineRows, {1, 1, 4});
    }
    const std::vector<int> reported = reportedStations(document);
    const int rate = lineRate(h);
    if (document.lineTest)
        pages.paragraph(QStringLiteral("线路  Line test %1: ")
                                .arg(QFileInfo(document.lineTest->path).fileName()) +
                            verdictLabel(lineTestVerdict(document)),
                        10, true);
    if (document.bringUp)
        pages.paragraph(QStringLiteral("批量调试  Bring-up %1: ")
                                .arg(QFileInfo(document.bringUp->path).fileName()) +
                            verdictLabel(bringUpVerdict(document)),
                        10, true);
    // The conditions are tested a second time because both verdict lines belong with the summary,
    // and the details begin on new pages after it.
    if (document.lineTest) {
        pages.newPage();
        drawLineTest(pages, *document.lineTest, reported, rate);
    }
    if (document.bringUp) {
        pages.newPage();
        drawBringUp(pages, *document.bringUp, reported);
    }
    for (const StationReport &s : document.stations) {
        if (silent(s))
            continue;
        // Started after the silent test, so that a station passed over leaves no blank page
        // behind.
        pages.newPage();
        drawStation(pages, document, s);
    }
}

} // namespace

// The values are matched to Document's members by position, so their order here must follow the
// struct's. The last three start empty: incomplete is filled in below, while the line test and the
// bring-up stay unset and then count as neutral in the verdicts.
Document reportDocument(const ReportHeader &header, const ReportJob &job,
                        std::vector<LineFinding> line)
{
    Document document{header, job.stations(), job.notFound(), std::move(line), {}, {}, {}};
    // Looks at the last station alone; an interrupted one earlier in the list would not make the
    // document incomplete.
    if (!document.stations.empty() && document.stations.back().interrupted)
        document.incomplete =
            QStringLiteral("connection lost at station %1").arg(document.stations.back().station);
    return document;
}

// Ranks the outcomes: incomplete, no answer, fail, then pass or not checked. A station without an
// answer decides at once, even after a failed one: pass, fail, no answer gives no answer. Pass
// needs a pass from each station, so pass with not checked gives not checked.
Verdict overallVerdict(const Document &document)
{
    if (!document.incomplete.isEmpty())
        return Verdict::Incomplete;
    // A station not found or a finding on the line makes the verdict a fail here, while exitCode
    // returns 1 for it and not the 5 of a failed check.
    bool fail = !document.notFound.empty() || !document.line.empty();
    // False without stations, since a report on none has nothing that passed; it ends as not
    // checked unless something else fails.
    bool allPass = !document.stations.empty();
    for (const StationReport &s : document.stations) {
        const Verdict v = s.verdict();
        if (v == Verdict::NoAnswer)
            return Verdict::NoAnswer;
        fail = fail || v == Verdict::Fail;
        allPass = allPass && v == Verdict::Pass;
    }
    // Asked after the stations but before the failures are judged, so a line test without an
    // answer outranks a failed check.
    if (lineTestVerdict(document) == Verdict::NoAnswer)
        return Verdict::NoAnswer;
    fail = fail || lineTestVerdict(document) == Verdict::Fail ||
           bringUpVerdict(document) == Verdict::Fail;
    return fail ? Verdict::Fail : allPass ? Verdict::Pass : Verdict::NotChecked;
}

// Pass for a missing line test is a neutral value that leaves the overall verdict and the exit
// code alone, not a statement that a test passed. Code that prints the verdict has to ask for
// document.lineTest first, as render does.
Verdict lineTestVerdict(const Document &document)
{
    return document.lineTest ? lineTestVerdict(document.lineTest->result, lineRate(document.header))
                             : Verdict::Pass;
}

// Neutral when there is no bring-up, as for the line test. The overall verdict and the exit code
// react to a fail from it and to no other outcome.
Verdict bringUpVerdict(const Document &document)
{
    return document.bringUp ? bringUpVerdict(document.bringUp->result) : Verdict::Pass;
}

// One decimal, or empty text without a value, which orNone turns into a placeholder in the PDF and
// numberOrNull into null in the JSON.
QString readingText(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 1) : QString();
}

// One decimal more than a reading, as a mean falls between the steps: 20.1, 20.1 and 20.2 give
// "20.13".
QString meanText(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 2) : QString();
}

// The summary table passes this text on to verdictColor, so the wording also decides the colour.
QString verdictLabel(Verdict verdict)
{
    return verdictChinese(verdict) + QLatin1Char(' ') + QLatin1String(verdictText(verdict));
}

// The first match wins: 4 for an incomplete report, 1 for something that did not answer or was not
// checked, 5 for a failed check, otherwise 0. A failed check together with a finding on the line
// therefore gives 1. A report with no expectations at all can end in 0, although its verdict is
// not checked.
int exitCode(const Document &document)
{
    if (!document.incomplete.isEmpty())
        return 4;
    const auto any = [&](Verdict verdict) {
        return std::any_of(document.stations.begin(), document.stations.end(),
                           [&](const StationReport &s) { return s.verdict() == verdict; });
    };
    // Whatever was not checked (a station silent or not found, a finding of the line) before a
    // check that failed.
    if (any(Verdict::NoAnswer) || !document.notFound.empty() || !document.line.empty() ||
        lineTestVerdict(document) == Verdict::NoAnswer)
        return 1;
    return any(Verdict::Fail) || lineTestVerdict(document) == Verdict::Fail ||
                   bringUpVerdict(document) == Verdict::Fail
               ? 5
               : 0;
}

QJsonObject documentJson(const Document &document)
{
    const ReportHeader &h = document.header;
    QJsonObject header{{QStringLiteral("time"), isoTime(h.at)},
                       {QStringLiteral("tool"), h.tool},
                       {QStringLiteral("port"), h.port},
                       {QStringLiteral("interval_s"), h.intervalMs / 1000.0},
                       {QStringLiteral("samples"), h.samples}};
    RecordedLine::write(header, h.line, h.lineByGateway);
    // Operator, site and expectations keep their keys and become null when empty, so a reader can
    // rely on finding them.
    header[QStringLiteral("operator")] = h.operatorName.isEmpty() ? QJsonValue() : h.operatorName;
    header[QStringLiteral("site")] = h.site.isEmpty() ? QJsonValue() : h.site;
    header[QStringLiteral("expectations")] =
        h.expectations.isEmpty() ? QJsonValue() : h.expectations;
    QJsonArray stations;
    for (const StationReport &s : document.stations) {
        // Shared by the settings, the ID and the temperature of this station, and attached to the
        // station's object once they have been converted.
        QJsonObject status;
        const QJsonObject settings = Config::settingsJson(s.saved.values, status);
        QJsonArray channels;
        for (int ch = 0; ch < Channels; ++ch) {
            const auto c = static_cast<std::size_t>(ch);
            QJsonArray trend;
            for (std::size_t k = 0; k < s.channels[c].trend.size(); ++k) {
                const std::optional<double> &value = s.channels[c].trend[k];
                QJsonObject sample{
                    {QStringLiteral("elapsed_s"), s.sampleTimes[k]},
                    {QStringLiteral("value"), value ? QJsonValue(*value) : QJsonValue()}};
                // A sample without a value stays in the trend with null, so later samples keep
                // their places; the reason is added when a status was kept for that sample.
                if (!value && k < s.sampleStatus.size())
                    sample[QStringLiteral("status")] =
                        QJsonObject{{QStringLiteral("value"), s.sampleStatus[k]}};
                trend.append(sample);
            }
            // The last answered sample: its value, or the error value it came with.
            const QString &last = s.channels[c].last;
            bool isNumber = false;
            // Written with the decimals it came with, whereas minimum, maximum and mean are
            // rounded through their texts: a last reading of "12.34" is 12.34 here and 12.3 in the
            // PDF.
            const double lastValue = last.toDouble(&isNumber);
            QJsonObject channel{
                {QStringLiteral("channel"), ch + 1},
                {QStringLiteral("last"), isNumber ? QJsonValue(lastValue) : QJsonValue()},
                {QStringLiteral("min"), numberOrNull(readingText(s.stats.minimum(c)))},
                {QStringLiteral("max"), numberOrNull(readingText(s.stats.maximum(c)))},
                {QStringLiteral("mean"), numberOrNull(meanText(s.stats.mean(c)))},
                {QStringLiteral("errors"), s.channels[c].errors},
                {QStringLiteral("trend"), trend},
                {QStringLiteral("tag"), nullIfEmpty(planTag(document.bringUp, s.station, ch + 1))}};
            // Explains the null in "last": text that is no number is an error value, empty text
            // after samples were sent is no reply, and empty text with none sent means the channel
            // was not read.
            if (!isNumber)
                channel[QStringLiteral("status")] = QJsonObject{
                    {QStringLiteral("last"), !last.isEmpty()     ? QStringLiteral("error value")
                                             : s.samplesSent > 0 ? QStringLiteral("no reply")
                                                                 : QStringLiteral("not read")}};
            channels.append(channel);
        }
        QJsonArray checks;
        for (const Check &check : s.checks) {
            // A check against a band is written in numbers, with low and high rounded to one
            // decimal, and has no "measured" key. The other checks give expected and measured
            // instead, so a reader can tell the two kinds apart by their keys.
            if (check.band) {
                checks.append(QJsonObject{
                    {QStringLiteral("name"), check.name},
                    {QStringLiteral("expected"), check.band->expected.value},
                    {QStringLiteral("tolerance"), check.band->expected.tolerance},
                    {QStringLiteral("low"), numberOrNull(readingText(check.band->low))},
                    {QStringLiteral("high"), numberOrNull(readingText(check.band->high))},
                    {QStringLiteral("pass"), check.pass},
                    {QStringLiteral("why"), check.why.isEmpty() ? QJsonValue() : check.why}});
                continue;
            }
            // A new object for this check, so that a remark on its measured value lands beside
            // that value and not among the station's.
            QJsonObject checkStatus;
            QJsonObject json{
                {QStringLiteral("name"), check.name},
                {QStringLiteral("expected"), Config::valueJson(check.expected)},
                {QStringLiteral("measured"),
                 Config::valueJson(check.measured, QStringLiteral("measured"), checkStatus)},
                {QStringLiteral("pass"), check.pass},
                {QStringLiteral("why"), check.why.isEmpty() ? QJsonValue() : check.why}};
            Config::addStatus(json, checkStatus);
            checks.append(json);
        }
        const Verdict verdict = s.verdict();
        // Worked out by the same functions as for the PDF, so both agree on whether the interval
        // was kept. Without a result both interval keys are null, which differs from a false
        // "interval_as_asked".
        const auto achieved = achievedInterval(s.sampleTimes);
        QJsonObject station{
            {QStringLiteral("station"), s.station},
            {QStringLiteral("id"), Config::valueJson(s.saved.id, QStringLiteral("id"), status)},
            {QStringLiteral("time"), s.startedAt.isValid()
                                         ? QJsonValue(isoTime(s.startedAt, Qt::ISODateWithMs))
                                         : QJsonValue()},
            {QStringLiteral("temp"),
             Config::valueJson(s.temperature, QStringLiteral("temp"), status)},
            {QStringLiteral("verdict"), QLatin1String(verdictText(verdict))},
            {QStringLiteral("verdict_zh"), verdictChinese(verdict)},
            {QStringLiteral("problem"), s.problem.isEmpty() ? QJsonValue() : s.problem},
            {QStringLiteral("settings"), settings},
            {QStringLiteral("samples_sent"), s.samplesSent},
            {QStringLiteral("samples_answered"), s.samplesAnswered},
            {QStringLiteral("missing"), s.missing()},
            {QStringLiteral("interval_achieved_s"),
             achieved ? QJsonObject{{QStringLiteral("min"), achieved->min},
                                    {QStringLiteral("median"), achieved->median},
                                    {QStringLiteral("max"), achieved->max}}
                      : QJsonValue()},
            {QStringLiteral("interval_as_asked"),
             achieved ? QJsonValue(asAsked(h.intervalMs, *achieved)) : QJsonValue()},
            {QStringLiteral("channels"), channels},
            {QStringLiteral("checks"), checks},
            {QStringLiteral("checked"), !s.checks.empty()},
            {QStringLiteral("loop_check"), loopCheckJson(s)},
            {QStringLiteral("note"), nullIfEmpty(planNote(document.bringUp, s.station))}};
        // Has to come after the object is built, because converting the ID and the temperature in
        // it still passes status along; attached earlier, their entries would be lost.
        Config::addStatus(station, status);
        stations.append(station);
    }
    QJsonArray notFound;
    for (const int station : document.notFound)
        notFound.append(station);
    QJsonArray line;
    for (const LineFinding &finding : document.line)
        line.append(QJsonObject{
            {QStringLiteral("station"), finding.address},
            {QStringLiteral("rate"), finding.rate > 0 ? QJsonValue(finding.rate) : QJsonValue()},
            {QStringLiteral("finding"), finding.finding}});
    // Verdict and exit code are both stored, since neither can be derived from the other: a fail
    // may go with 1 or 5. The line test and the bring-up get the same stations and rate as in
    // render, and are null when absent.
    return {{QStringLiteral("command"), QStringLiteral("report")},
            {QStringLiteral("exit"), exitCode(document)},
            {QStringLiteral("report"), header},
            {QStringLiteral("verdict"), QLatin1String(verdictText(overallVerdict(document)))},
            {QStringLiteral("incomplete"),
             document.incomplete.isEmpty() ? QJsonValue() : document.incomplete},
            {QStringLiteral("stations"), stations},
            {QStringLiteral("expected_not_found"), notFound},
            {QStringLiteral("line"), line},
            {QStringLiteral("line_test"),
             document.lineTest ? QJsonValue(lineTestJson(*document.lineTest,
                                                         reportedStations(document), lineRate(h)))
                               : QJsonValue()},
            {QStringLiteral("bring_up"),
             document.bringUp
                 ? QJsonValue(bringUpJson(*document.bringUp, reportedStations(document)))
                 : QJsonValue()}};
}

// writePages supplies the pages and calls back into render to fill them. The document is captured
// by reference and so has to stay unchanged until the call returns.
void writePdf(const Document &document, QIODevice &device)
{
    writePages(device, Title, document.header,
               [&](DocumentPages &pages) { render(pages, document); });
}

} // namespace Report
