/*
 * Writes a scan as one CSV table: a header row, then a row per station that ends with the fields
 * describing the scan itself. Header and rows are built as separate lists matched only by
 * position, so a column added to one needs its field at the same place in the other.
 */
#include "scan/ScanCsv.h"

#include "config/QuotedText.h"
#include "frames/FrameCodec.h"
#include "platform/IsoTime.h"

namespace Scan
{

namespace
{

// A rate as the CSV names it: 0 is a gateway's line, whose rate is not ours to name.
QString rateField(int rate)
{
    return rate > 0 ? QString::number(rate) : QStringLiteral("gateway");
}

QString row(const QStringList &fields)
{
    QStringList out;
    // Each field is quoted before the join, so a comma inside one cannot split it into two
    // columns.
    for (const QString &f : fields)
        out << Config::csvField(f);
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// What was scanned, on every row.
QStringList headFields(const CsvHead &head)
{
    QStringList rates;
    for (const int rate : head.rates)
        rates << QString::number(rate);
    // Replaces the list of rates with the same word the rate column shows.
    if (head.lineByGateway)
        rates = QStringList{rateField(0)};
    return {head.port, isoTime(head.when), QStringLiteral("%1-%2").arg(head.from).arg(head.to),
            rates.join(QLatin1Char(' ')),
            head.complete ? QStringLiteral("yes") : QStringLiteral("no")};
}

} // namespace

QStringList csvColumns()
{
    QStringList columns{QStringLiteral("address"), QStringLiteral("rate"), QStringLiteral("result"),
                        QStringLiteral("id")};
    columns << settingNames() << QStringLiteral("detail") << QStringLiteral("port")
            << QStringLiteral("started") << QStringLiteral("addresses") << QStringLiteral("rates")
            << QStringLiteral("complete");
    return columns;
}

QStringList csvFields(const CsvHead &head, const Station &station)
{
    QStringList fields{QString::number(station.address), rateField(station.rate),
                       QString::fromLatin1(kindText(station.kind)),
                       station.id ? QString::number(*station.id) : QString()};
    // Only a station whose probe fitted has its settings sized; for the others the list is empty,
    // and an empty field per name keeps the later columns in place.
    for (qsizetype n = 0; n < settingNames().size(); ++n) {
        const auto at = static_cast<std::size_t>(n);
        fields << (at < station.settings.size() ? station.settings[at].value_or(QString())
                                                : QString());
    }
    QString detail = station.problem;
    if (!station.bytes.empty()) {
        if (!detail.isEmpty())
            detail += QStringLiteral(": ");
        detail += GetHEXString(station.bytes).trimmed();
    }
    return fields << detail << headFields(head);
}

QString csvText(const CsvHead &head, const std::vector<Station> &stations)
{
    QString text = row(csvColumns());
    for (const Station &station : stations)
        text += row(csvFields(head, station));
    // A scan that found nothing still says what it scanned.
    if (stations.empty()) {
        // Blanks for the columns before detail: 17 columns less 5 scan fields less detail itself
        // leave 11, so the message lands under detail.
        QStringList fields(csvColumns().size() - headFields(head).size() - 1);
        text += row(fields << QStringLiteral("no station answered") << headFields(head));
    }
    return text;
}

} // namespace Scan
