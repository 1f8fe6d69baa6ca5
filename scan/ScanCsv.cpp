/*
 * Builds the whole CSV text in memory: the comment lines from head, a header row, then the
 * stations in the order given. row passes each field through Config::csvField and ends the line,
 * while the comment lines are added as they stand.
 */
#include "scan/ScanCsv.h"

#include "config/QuotedText.h"
#include "frames/FrameCodec.h"

#include <QStringList>

namespace Scan
{

namespace
{

QString row(const QStringList &fields)
{
    QStringList out;
    for (const QString &f : fields)
        out << Config::csvField(f);
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

} // namespace

QString csvText(const CsvHead &head, const std::vector<Station> &stations)
{
    QStringList rates;
    for (const int rate : head.rates)
        rates << QString::number(rate);
    QString text;
    text += QStringLiteral("# KT40 bus scan\r\n");
    text += QStringLiteral("# port: ") + head.port + QStringLiteral("\r\n");
    text += QStringLiteral("# date: ") + head.when.toString(Qt::ISODate) + QStringLiteral("\r\n");
    text += QStringLiteral("# addresses: %1-%2\r\n").arg(head.from).arg(head.to);
    text += QStringLiteral("# rates: ") + rates.join(QLatin1Char(' ')) + QStringLiteral("\r\n");
    if (!head.complete)
        text += QStringLiteral("# incomplete: the scan ended before its last address\r\n");

    QStringList columns{QStringLiteral("address"), QStringLiteral("rate"), QStringLiteral("result"),
                        QStringLiteral("id")};
    // The fields of a station's row must follow this order. settingNames() drives both the columns
    // and the cells, so a name added there widens both together.
    columns << settingNames() << QStringLiteral("detail");
    text += row(columns);
    for (const Station &station : stations) {
        QStringList fields{QString::number(station.address), QString::number(station.rate),
                           QString::fromLatin1(kindText(station.kind)),
                           station.id ? QString::number(*station.id) : QString()};
        for (qsizetype n = 0; n < settingNames().size(); ++n) {
            const auto at = static_cast<std::size_t>(n);
            // Only a probe whose reply fitted sizes settings; the other kinds leave it empty, and
            // blank cells keep detail under its heading.
            fields << (at < station.settings.size() ? station.settings[at].value_or(QString())
                                                    : QString());
        }
        QString detail = station.problem;
        // A garbled or late answer carries both text and bytes, joined by a colon; an exception
        // sets no bytes, and a found station sets neither.
        if (!station.bytes.empty()) {
            if (!detail.isEmpty())
                detail += QStringLiteral(": ");
            detail += GetHEXString(station.bytes).trimmed();
        }
        fields << detail;
        text += row(fields);
    }
    return text;
}

} // namespace Scan
