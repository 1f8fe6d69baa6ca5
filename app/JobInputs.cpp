/*
 * Turns the text of the job windows' fields into rates and stations, and says why a job cannot
 * have the line. The parsers refuse a whole list at its first bad part, so a caller gets either a
 * complete list or a reason.
 */
#include "app/JobInputs.h"

#include "frames/LineJobRunner.h"
#include "scan/BusScan.h"
#include "serial/Global.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace
{
QString say(const char *text)
{
    return QCoreApplication::translate("JobInputs", text);
}
} // namespace

QString lineRefusal(bool portOpen, const LineJobRunner &runner)
{
    if (!portOpen)
        return say(QT_TRANSLATE_NOOP("JobInputs", "串口未打开"));
    if (runner.running())
        return say(QT_TRANSLATE_NOOP("JobInputs", "串口正被其他任务占用，请稍后再试"));
    return {};
}

std::optional<std::vector<int>> chosenRates(const QString &given, int portRate, bool ratesMatter,
                                            QString &whyNot)
{
    const QString text = given.trimmed();
    // Text in the field is ignored, not refused, when the port has one rate only.
    if (!ratesMatter || text.isEmpty())
        return std::vector<int>{portRate};
    if (text == QStringLiteral("全部") ||
        text.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return Scan::allRates();
    const auto refused = [&](const QString &what) {
        QStringList valid;
        for (const int r : Scan::allRates())
            valid << QString::number(r);
        whyNot = say(QT_TRANSLATE_NOOP("JobInputs", "波特率 \"%1\" 无效，可用: %2 或 全部"))
                     .arg(what, valid.join(QLatin1Char(',')));
        return std::nullopt;
    };
    std::vector<int> list;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int rate = piece.trimmed().toInt(&ok);
        // A number must also be a rate with a baud code, so a well-formed number can still be
        // refused.
        if (!ok || Global::GetBaudCode(rate) < 0)
            return refused(piece.trimmed());
        // Repeats are dropped and the order typed is kept: "19200,9600,19200" gives 19200, 9600.
        if (std::find(list.begin(), list.end(), rate) == list.end())
            list.push_back(rate);
    }
    // Commas alone name no rate: a job needs one at least.
    if (list.empty())
        return refused(text);
    return list;
}

std::optional<std::vector<int>> chosenStations(const QString &text, QString &whyNot)
{
    static const QRegularExpression item(
        QStringLiteral("^\\s*(\\d{1,3})\\s*(?:-\\s*(\\d{1,3})\\s*)?$"));
    std::vector<int> stations;
    // Empty parts are kept here, unlike in the rate list, so "1,,3" and an empty field are
    // refused.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const auto match = item.match(part);
        const int first = match.captured(1).toInt();
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        // A part that does not match captures nothing and reads as 0. Three digits at most keep
        // the numbers far from overflow.
        if (!match.hasMatch() || first < 1 || last > 255 || last < first) {
            whyNot = say(QT_TRANSLATE_NOOP("JobInputs",
                                           "地址列表无效: \"%1\"; 如 1,3,5-7, 地址 1 到 255"))
                         .arg(part.trimmed());
            return std::nullopt;
        }
        // "5-7,6,1" gives 5, 6, 7, 1: the 6 is already there.
        for (int s = first; s <= last; ++s)
            if (std::find(stations.begin(), stations.end(), s) == stations.end())
                stations.push_back(s);
    }
    return stations;
}
