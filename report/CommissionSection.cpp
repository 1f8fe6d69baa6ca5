/*
 * Reads the JSON result of a commissioning run and presents it inside a larger report, as PDF
 * pages and as JSON. readCommission turns a path into a CommissionFile, or into nothing with a
 * reason when the result does not fit the report's port and stations. Station lookups go through
 * plannedRow, on which the tag and note functions and notPlanned rest. drawBringUp and bringUpJson
 * take their verdict from bringUpVerdict and their list of stations outside the plan from
 * notPlanned, so page and JSON agree on both. Nothing is kept between calls.
 */
#include "report/CommissionSection.h"

#include "report/DocumentPages.h"
#include "report/JsonFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>

namespace Report
{

namespace
{

using Commission::Outcome;
using Commission::StationRow;

// The switch has no default, so a compiler can warn when an outcome is added without a label.
// Failed breaks out to the last return, which also gives any value outside the enum a text.
QString outcomeLabel(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
        return QStringLiteral("完成 done");
    case Outcome::AlreadyDone:
        return QStringLiteral("已完成 already done");
    case Outcome::Skipped:
        return QStringLiteral("跳过 skipped");
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("失败 failed");
}

// verdictColor looks for upper-case words, which the labels of outcomeLabel do not contain, so a
// fixed word is passed in place of the label. Skipped shares the failure colour with Failed.
QColor outcomeColor(Outcome outcome)
{
    return outcome == Outcome::Done || outcome == Outcome::AlreadyDone
               ? verdictColor(QStringLiteral("PASS"))
               : verdictColor(QStringLiteral("FAIL"));
}

// "5 @ 9600"; behind a gateway, which sets the line's rate, "5".
QString placeText(const std::optional<Commission::Place> &place)
{
    if (!place)
        return QStringLiteral("—");
    // The rate is printed only above 0: address 5 with baud 0 gives "5", not "5 @ 0".
    return place->baud > 0 ? QStringLiteral("%1 @ %2").arg(place->address).arg(place->baud)
                           : QString::number(place->address);
}

// Three states, not two: an empty optional means the final scan has no answer for this station,
// which must not be read as "not found".
QString foundAtEndText(const std::optional<bool> &found)
{
    if (!found)
        return QStringLiteral("未扫描 not scanned");
    return *found ? QStringLiteral("找到 found") : QStringLiteral("未找到 not found");
}

// How many settings were sent to the station, confirmed or not; "—" for none.
QString writtenText(const StationRow &row)
{
    // Counts only touched rows. A station whose rows are all untouched therefore shows "—" here,
    // although drawBringUp still draws its table, because that tests whether written is empty.
    const auto sent = std::count_if(row.written.begin(), row.written.end(),
                                    [](const Config::WriteRow &w) { return w.touched(); });
    return sent == 0 ? QStringLiteral("—") : QString::number(sent);
}

// What was written to one station, a row per setting, as the module confirmed it.
void drawWritten(DocumentPages &pages, const StationRow &row)
{
    // Only the remarks that apply are collected, so a station without any gets a heading with no
    // trailing semicolon.
    QStringList what;
    if (row.recovered)
        what << QStringLiteral("brought back through the reset window first");
    if (!row.backup.isEmpty())
        what << QStringLiteral("backup %1").arg(row.backup);
    if (row.restarted)
        what << QStringLiteral("restarted for its line settings");
    pages.paragraph(QStringLiteral("站 %1  Station %1: 写入 written").arg(row.station) +
                        (what.isEmpty() ? QString() : QStringLiteral("; ") + what.join("; ")),
                    9, true);
    std::vector<QStringList> rows;
    // Rows that were not touched are listed too, with their result. A row without a setting still
    // gets a line, with a dash for its name.
    for (const Config::WriteRow &w : row.written)
        rows.push_back({w.setting ? settingCaption(*w.setting) : QStringLiteral("—"),
                        orNone(w.before), orNone(w.file), orNone(w.after), w.result()});
    // The widths are shares of their sum, 6.8: of the 511 points between the margins the name gets
    // 2.2 / 6.8, about 165, and each value column about 75.
    pages.table({QStringLiteral("名称 Name"), QStringLiteral("之前 Before"),
                 QStringLiteral("计划 Plan"), QStringLiteral("之后 After"),
                 QStringLiteral("结果 Result")},
                rows, {2.2, 1, 1, 1, 1.6});
}

} // namespace

// The checks run from the file inwards: readable JSON, a valid result, the same port, then the
// stations. The first one that fails sets whyNot and ends the reading, so a caller gets one reason
// at a time.
std::optional<CommissionFile> readCommission(const QString &path, const QString &port,
                                             const std::vector<int> &stations, QString &whyNot)
{
    const std::optional<QJsonObject> json =
        readJsonFile(path, QStringLiteral("a bring-up"), whyNot);
    if (!json)
        return std::nullopt;
    // The parser's message goes into a text of its own, so that the path can be put in front of
    // it.
    QString error;
    std::optional<Commission::Result> result = Commission::Result::fromJson(*json, error);
    if (!result) {
        whyNot = path + QStringLiteral(": not a bring-up's result: ") + error;
        return std::nullopt;
    }
    // The names are compared exactly, so "COM3" and "com3" count as two ports.
    if (result->port != port) {
        whyNot = QStringLiteral("%1 is a bring-up on %2, this report is on %3")
                     .arg(path, result->port, port);
        return std::nullopt;
    }
    // The check goes one way only. A plan of stations 1, 2 and 3 is refused for a report of 1 and
    // 2, naming 3; a plan of 1 and 2 is accepted for a report of 1, 2 and 3, and notPlanned later
    // lists 3.
    for (const StationRow &row : result->stations)
        if (std::find(stations.begin(), stations.end(), row.station) == stations.end()) {
            whyNot = QStringLiteral("%1 planned station %2, which is not reported")
                         .arg(path)
                         .arg(row.station);
            return std::nullopt;
        }
    return CommissionFile{path, std::move(*result)};
}

Verdict bringUpVerdict(const Commission::Result &result)
{
    return result.complete() ? Verdict::Pass : Verdict::Fail;
}

// The pointer leads into result.stations, so it holds only while result lives and its rows are not
// changed. If a station occurs twice, the first row is taken.
const StationRow *plannedRow(const Commission::Result &result, int station)
{
    const auto found = std::find_if(result.stations.begin(), result.stations.end(),
                                    [&](const StationRow &row) { return row.station == station; });
    return found == result.stations.end() ? nullptr : &*found;
}

// No bring-up, no row for the station and no tag for the channel all give an empty text. channel
// is used as the map's key unchanged, the same number planTags prints after "CH"; a zero-based
// index would have to be raised by one first.
QString planTag(const std::optional<CommissionFile> &bringUp, int station, int channel)
{
    const StationRow *row = bringUp ? plannedRow(bringUp->result, station) : nullptr;
    if (!row)
        return {};
    const auto found = row->tags.find(channel);
    return found == row->tags.end() ? QString() : found->second;
}

QString planTags(const std::optional<CommissionFile> &bringUp, int station)
{
    const StationRow *row = bringUp ? plannedRow(bringUp->result, station) : nullptr;
    QStringList tags;
    // Without a row the list stays empty, and joining it gives an empty text.
    if (row)
        for (const auto &[channel, tag] : row->tags)
            tags << QStringLiteral("CH%1 %2").arg(channel).arg(tag);
    return tags.join(QStringLiteral(", "));
}

QString planNote(const std::optional<CommissionFile> &bringUp, int station)
{
    const StationRow *row = bringUp ? plannedRow(bringUp->result, station) : nullptr;
    return row ? row->note : QString();
}

// Keeps the order of reported, and a station given twice there comes out twice. With 1 and 2
// planned and 1, 2 and 5 reported, the result is 5.
std::vector<int> notPlanned(const Commission::Result &result, const std::vector<int> &reported)
{
    std::vector<int> missing;
    for (const int station : reported)
        if (!plannedRow(result, station))
            missing.push_back(station);
    return missing;
}

// Draws from the general to the detailed: heading, origin, verdict, the station table, reasons,
// what was written, then the final scan. reported serves only to name the stations outside the
// plan.
void drawBringUp(DocumentPages &pages, const CommissionFile &file, const std::vector<int> &reported)
{
    const Commission::Result &r = file.result;
    pages.paragraph(QStringLiteral("批量调试  Bring-up: %1").arg(QFileInfo(file.path).fileName()),
                    13, true);
    // %7 stands directly after "baud" because its text is either empty or starts with its own
    // comma.
    pages.wrapped(QStringLiteral("Made %1 by %2 on %3 from the plan %4; new modules at the "
                                 "factory address %5, %6 baud%7")
                      .arg(r.at.isValid() ? isoTime(r.at) : QStringLiteral("—"), orNone(r.tool),
                           orNone(r.port), orNone(r.planFile))
                      .arg(r.factoryAddress)
                      .arg(r.factoryBaud)
                      .arg(r.recover ? QStringLiteral(", brought back through the reset window")
                                     : QString()));
    const Verdict verdict = bringUpVerdict(r);
    pages.paragraph(QStringLiteral("结论  Verdict: ") + verdictLabel(verdict) +
                        (verdict == Verdict::Pass
                             ? QStringLiteral(", every planned station answers where planned and "
                                              "nothing else answers")
                             : QStringLiteral(", the line is not as planned")),
                    10, true, verdictColor(verdictLabel(verdict)));
    // Depends on problem alone, not on the verdict, and tells the reader that the table below may
    // be partial.
    if (!r.problem.isEmpty())
        pages.paragraph(QStringLiteral("未完成  Incomplete: %1; the rows below are as far as it "
                                       "went")
                            .arg(r.problem),
                        9, true);
    // One row per entry of r.stations in the same order; the colour function below relies on this
    // to find the outcome by row index.
    std::vector<QStringList> rows;
    for (const StationRow &row : r.stations)
        rows.push_back({QString::number(row.station), QString::number(row.baud), orNone(row.id),
                        placeText(row.foundAt), outcomeLabel(row.outcome), writtenText(row),
                        foundAtEndText(row.foundAtEnd)});
    // These widths are shares as well, not points: they add up to 447 and are stretched to 511, so
    // the outcome column's 92 becomes about 105.
    pages.table({QStringLiteral("站地址 Station"), QStringLiteral("波特率 Baud"),
                 QStringLiteral("ID"), QStringLiteral("找到 Found at"),
                 QStringLiteral("结果 Outcome"), QStringLiteral("写入 Written"),
                 QStringLiteral("最终扫描 Final scan")},
                rows, {62, 52, 36, 60, 92, 60, 85}, [&](std::size_t row, int column) {
                    // Column 4 is the outcome, counted from 0. A column put in before it means
                    // changing this number too.
                    return column == 4 ? outcomeColor(r.stations[row].outcome) : QColor(Qt::black);
                });
    // Why a station failed or was skipped, in full.
    for (const StationRow &row : r.stations)
        if (!row.reason.isEmpty())
            pages.wrapped(QStringLiteral("站 %1  Station %1: %2: %3")
                              .arg(row.station)
                              .arg(outcomeLabel(row.outcome), row.reason));
    if (const std::vector<int> others = notPlanned(r, reported); !others.empty())
        pages.paragraph(QStringLiteral("未计划  Not planned: station %1 of this report (not in "
                                       "the plan)")
                            .arg(numbersText(others)),
                        9, true);
    // Stations without written rows are passed over, so drawWritten does not draw a heading with
    // an empty table.
    for (const StationRow &row : r.stations)
        if (!row.written.empty())
            drawWritten(pages, row);
    // Only a scan that ran to its end may state that nothing unplanned answers. With rates 9600
    // and 19200 over 1 to 32 the line reads "Final scan of 1-32 at 9600, 19200 baud: ".
    if (r.scanned)
        pages.paragraph(QStringLiteral("最终扫描  Final scan of %1-%2 at %3: ")
                                .arg(r.scanFrom)
                                .arg(r.scanTo)
                                .arg(r.lineByGateway
                                         ? QStringLiteral("the gateway's rate")
                                         : numbersText(r.scanRates) + QStringLiteral(" baud")) +
                            (r.unplanned.empty() ? QStringLiteral("nothing unplanned answers")
                                                 : QStringLiteral("unplanned answers below")),
                        10, true);
    else
        pages.paragraph(QStringLiteral("最终扫描  Final scan: not run to its end; whether "
                                       "anything unplanned answers was not checked"),
                        10, true);
    // Stands outside the test of scanned, so unplanned answers that were recorded are listed even
    // when the scan did not finish.
    if (!r.unplanned.empty()) {
        std::vector<QStringList> unplanned;
        for (const Commission::Unplanned &u : r.unplanned)
            unplanned.push_back(
                {QString::number(u.place.address),
                 u.place.baud > 0 ? QString::number(u.place.baud) : QStringLiteral("—"), u.kind,
                 u.id ? QString::number(*u.id) : QStringLiteral("—")});
        pages.table({QStringLiteral("地址 Address"), QStringLiteral("波特率 Baud"),
                     QStringLiteral("未计划 Unplanned"), QStringLiteral("ID")},
                    unplanned, {1, 1, 2, 1});
    }
}

// Starts from the result's own JSON and adds to it; a key already there under one of the names set
// below would be replaced.
QJsonObject bringUpJson(const CommissionFile &file, const std::vector<int> &reported)
{
    QJsonObject json = file.result.toJson();
    // Only the file's name is kept, so the directories of the path do not get into the report.
    json[QStringLiteral("file")] = QFileInfo(file.path).fileName();
    const Verdict verdict = bringUpVerdict(file.result);
    json[QStringLiteral("verdict")] = QLatin1String(verdictText(verdict));
    json[QStringLiteral("verdict_zh")] = verdictChinese(verdict);
    // The array is written even when it is empty, so a reader of the JSON finds the key in either
    // case.
    QJsonArray others;
    for (const int station : notPlanned(file.result, reported))
        others.append(station);
    json[QStringLiteral("not_planned")] = others;
    return json;
}

} // namespace Report
