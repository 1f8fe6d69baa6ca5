/*
 * Takes the scan command from its option texts to its result. The options are stored in a
 * ScanRange one by one, the two ends are compared once they are all in, and Session::scan() turns
 * the range into a Scan::BusScan job. The order there matters: the CSV file is checked first, then
 * the link is opened, then a gateway narrows the rates, and only then the job runs. The stations
 * the job collected feed the JSON object, the table lines and the CSV text alike. scan() returns
 * an exit code and leaves json and lines filled for Session::finish() to print.
 */
#include "cli/ScanCommand.h"

#include "cli/ExitCode.h"
#include "cli/JobDriver.h"
#include "cli/MasterLink.h"
#include "cli/Session.h"
#include "config/ValueJson.h"
#include "frames/FrameCodec.h"
#include "platform/RecordedLine.h"
#include "scan/BusScan.h"
#include "scan/ScanCsv.h"
#include "serial/Global.h"

#include <QDateTime>
#include <QJsonArray>

namespace Ctl
{

namespace
{

// Upper end for both --from and --to, the largest value one byte can hold. Address 0 is kept out
// by the lower limit of 1 in setScanOption().
constexpr int LastStation = 255;
constexpr int MaxWaitMs = 60'000;

// Builds the one form of refusal for the scan options; --to 300 gives: --to: "300" is not
// accepted; accepts a station address from 1 to 255.
QString refusedScan(const QString &option, const QString &value, const QString &accepts)
{
    return option + QStringLiteral(": \"") + value +
           QStringLiteral("\" is not accepted; accepts ") + accepts;
}

// The whole text must be a decimal number and both limits are allowed values. Empty text, "12x"
// and a number too large for int clear ok and give nullopt just as a value out of range does.
std::optional<int> number(const QString &text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

QString joinRates(const std::vector<int> &rates)
{
    QStringList texts;
    for (const int rate : rates)
        texts << QString::number(rate);
    return texts.join(QLatin1Char(','));
}

// Pads text to a column of width characters (the shown entries are ASCII).
QString cell(const QString &text, int width)
{
    // Text longer than the column is not cut, so a long entry pushes the rest of its line to the
    // right but still keeps one space after it. "gateway" in a column of 8 fills it exactly: 7
    // characters and the space.
    return text.leftJustified(width - 1) + QLatin1Char(' ');
}

// Indexed by header position: address, rate and id take the first three, the setting names the
// other seven. If Scan::settingNames() grows, this table must grow with it, or the loops in scan()
// read past its end.
constexpr int Widths[] = {8, 8, 7, 8, 6, 8, 10, 10, 10, 10};

} // namespace

// Any option other than --from, --to and --wait is taken as --rates, so the caller must pass no
// others. A refused value leaves from, to, waitMs and rates as they were.
QString setScanOption(ScanRange &range, const QString &option, const QString &value)
{
    // Set before the value is judged, so it names the last scan option seen even when that one is
    // refused.
    range.optionGiven = option;
    if (option == QLatin1String("--from") || option == QLatin1String("--to")) {
        const auto station = number(value, 1, LastStation);
        if (!station)
            return refusedScan(option, value,
                               QStringLiteral("a station address from 1 to %1").arg(LastStation));
        (option == QLatin1String("--from") ? range.from : range.to) = *station;
        return {};
    }
    if (option == QLatin1String("--wait")) {
        const auto ms = number(value, 1, MaxWaitMs);
        if (!ms)
            return refusedScan(option, value,
                               QStringLiteral("milliseconds from 1 to %1").arg(MaxWaitMs));
        range.waitMs = *ms;
        return {};
    }
    // "all" counts only as the whole value, in any letter case; in "9600,all" it reaches the loop
    // below as a piece and is refused there as no number.
    if (value.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        range.rates = Scan::allRates();
        return {};
    }
    std::vector<int> rates;
    // Empty pieces are kept by split(), so "9600,,19200" or an empty value refuses the whole
    // option instead of being passed over.
    for (const QString &piece : value.split(QLatin1Char(','))) {
        const auto rate = number(piece.trimmed(), 1, 1'000'000);
        // The range given to number() is only a coarse limit; a negative result of GetBaudCode()
        // is what turns down a rate such as 12345 that is within it.
        if (!rate || Global::GetBaudCode(*rate) < 0)
            return refusedScan(option, value,
                               QStringLiteral("rates from ") + joinRates(Scan::allRates()) +
                                   QStringLiteral(", comma-separated, or all"));
        // A rate given twice keeps its first place, so "19200,9600,19200" scans at 19200 and then
        // at 9600 and does not probe the addresses a third time.
        if (std::find(rates.begin(), rates.end(), *rate) == rates.end())
            rates.push_back(*rate);
    }
    range.rates = rates;
    return {};
}

// Kept apart from setScanOption() because the options may come in any order, or one of them alone
// against the other's default. Equal ends pass and scan a single address.
QString checkScanRange(const ScanRange &range)
{
    if (range.from > range.to)
        return QStringLiteral("scan: --from %1 is above --to %2").arg(range.from).arg(range.to);
    return {};
}

QString scanHelp()
{
    // The limits and defaults are written out here, not taken from the constants: a change of
    // LastStation, for one, must be made in this text too.
    return QStringLiteral(
        "  scan               which stations answer on the line: one short read per address,\n"
        "                     then each one's ID, baud, stop, parity and type.ch1-ch4; a\n"
        "                     garbled answer (two modules at one address, or noise) is\n"
        "                     reported for its address. Progress on standard error when it\n"
        "                     is a terminal; Ctrl-C stops and prints what was found:\n"
        "    --from N         first station address (default 1)\n"
        "    --to M           last station address (default 247, at most 255)\n"
        "    --rates R,R,...  the rates to scan at, in turn, or all (default: --baud); a\n"
        "                     gateway's port is scanned once, at the rate its gateway sets\n"
        "                     (rate \"gateway\")\n"
        "    --wait MS        how long a reply may take to begin after the request has\n"
        "                     crossed the wire (default: 4.5 times the request's wire time,\n"
        "                     at least 100 ms). A silent address is not waited for again:\n"
        "                     a reply that comes later is reported as late at its own\n"
        "                     address, with the advice to lengthen the wait; after the\n"
        "                     last address of each rate the scan listens until 500 ms\n"
        "                     after its probe for such replies\n"
        "    --csv FILE       also write the stations to FILE as CSV (the header row first;\n"
        "                     the port, start, addresses and rates in columns; also after a\n"
        "                     stop);\n"
        "                     an existing FILE is refused unless --force. --csv - writes\n"
        "                     the CSV to standard output instead of the table\n");
}

int Session::scan()
{
    // No rates in the range means that --rates was not given, and the scan then runs at the one
    // rate of the line settings.
    Scan::Options options{inv.scan.from, inv.scan.to,
                          inv.scan.rates.empty() ? std::vector<int>{inv.line.baud} : inv.scan.rates,
                          inv.scan.waitMs};
    // The file is checked before anything is sent: a scan whose record cannot be kept is not
    // run. It is written at the end, whole.
    const bool csvOut = csvToStandardOutput(inv);
    if (!inv.csvPath.isEmpty() && !csvOut) {
        if (const QString refusal = fileRefusal(inv.csvPath); !refusal.isEmpty())
            return failWith(BadInput, QStringLiteral("--csv: ") + refusal);
    }
    const QDateTime started = QDateTime::currentDateTime();
    if (!openLink())
        return PortFailed;
    options.lineByGateway = !link.ratesMatter(port);
    // The note is left out when the rates already are just the line's own, as nothing is dropped
    // then. With 9600,19200 asked for on a gateway the user is told why one pass is made.
    if (options.lineByGateway && options.rates != std::vector<int>{inv.line.baud}) {
        // The gateway sets its line's rate: the scan's rate only sets its waits.
        err << "kt40ctl: " << portName
            << " is a gateway: scanned once, at the rate the gateway sets its line to" << Qt::endl;
        options.rates = {inv.line.baud};
    }
    Scan::BusScan job(options);
    QJsonArray rates;
    QJsonArray waits;
    // Filled side by side, so the entry of wait_ms at a position belongs to the rate at the same
    // position. For a gateway "rates" becomes null below while wait_ms keeps its single entry.
    for (const int rate : options.rates) {
        rates.append(rate);
        waits.append(job.waitMs(rate));
    }
    RecordedLine::write(json, lineSettingsText(inv.line).section(QLatin1Char(' '), 1),
                        options.lineByGateway);
    json[QStringLiteral("from")] = options.from;
    json[QStringLiteral("to")] = options.to;
    json[QStringLiteral("rates")] = options.lineByGateway ? QJsonValue() : QJsonValue(rates);
    json[QStringLiteral("wait_ms")] = waits;

    // The carriage return at the start of the text makes each report overwrite the one before.
    // Once all probes are done nothing more is drawn.
    const auto progress = [&] {
        if (!showProgress || job.probesDone() >= job.probeCount())
            return;
        err << QStringLiteral("\rscan: %1 of %2 addresses, %3 answered ")
                   .arg(job.probesDone())
                   .arg(job.probeCount())
                   .arg(job.stations().size());
        err.flush();
    };
    // The callback serves two ends: it refreshes the progress line and its result tells the job
    // whether a stop was asked.
    const JobEnd end = runJob(job, link, port, inv.line, [&] {
        progress();
        return stopRequested();
    });
    const bool stopped = end == JobEnd::Stopped;
    // Blanks the progress line before anything else is printed. With four-digit counts its text is
    // 44 characters long, so 60 spaces cover it.
    if (showProgress)
        err << '\r' << QString(60, QLatin1Char(' ')) << '\r' << Qt::flush;

    QJsonArray stations;
    QStringList header{QStringLiteral("address"), QStringLiteral("rate"), QStringLiteral("id")};
    header << Scan::settingNames();
    QString headerLine;
    for (qsizetype n = 0; n < header.size(); ++n)
        headerLine += cell(header[n], Widths[n]);
    lines << headerLine.trimmed();
    for (const Scan::Station &station : job.stations()) {
        // Rate 0: a gateway's line, whose rate is not ours to name.
        QJsonObject row{
            {QStringLiteral("station"), station.address},
            {QStringLiteral("rate"), station.rate > 0 ? QJsonValue(station.rate) : QJsonValue()},
            {QStringLiteral("result"), QLatin1String(Scan::kindText(station.kind))}};
        QString text =
            cell(QString::number(station.address), Widths[0]) +
            cell(station.rate > 0 ? QString::number(station.rate) : QStringLiteral("gateway"),
                 Widths[1]);
        if (station.kind == Scan::Station::Kind::Found) {
            // A value whose read brought no fitting reply is null.
            QJsonObject status;
            // The status is set after valueJson() so that "no reply" is what stands under this
            // name, whatever valueJson() noted for the empty text it was given.
            const auto value = [&](const std::optional<QString> &shown, const QString &name) {
                const QJsonValue json = Config::valueJson(shown.value_or(QString()), name, status);
                if (!shown)
                    status[name] = QStringLiteral("no reply");
                return json;
            };
            const std::optional<QString> id =
                station.id ? std::optional<QString>(QString::number(*station.id)) : std::nullopt;
            row[QStringLiteral("id")] = value(id, QStringLiteral("id"));
            text += cell(id.value_or(QStringLiteral("-")), Widths[2]);
            QJsonObject settings;
            for (qsizetype n = 0; n < Scan::settingNames().size(); ++n) {
                const std::optional<QString> &shown = station.settings[std::size_t(n)];
                settings[Scan::settingNames()[n]] = value(shown, Scan::settingNames()[n]);
                // The settings follow address, rate and id, hence n + 3. station.settings must be
                // in the order of Scan::settingNames(), since one index serves both.
                text += cell(shown.value_or(QStringLiteral("-")), Widths[n + 3]);
            }
            row[QStringLiteral("settings")] = settings;
            Config::addStatus(row, status);
        } else {
            row[QStringLiteral("problem")] = station.problem;
            text += QLatin1String(Scan::kindText(station.kind)) + QStringLiteral(": ") +
                    station.problem;
            if (station.kind == Scan::Station::Kind::Late)
                text += QStringLiteral(" (lengthen --wait)");
            if (!station.bytes.empty()) {
                row[QStringLiteral("bytes")] = GetHEXString(station.bytes).trimmed();
                text += QStringLiteral(": ") + GetHEXString(station.bytes).trimmed();
            }
        }
        stations.append(row);
        lines << text.trimmed();
    }
    json[QStringLiteral("stations")] = stations;
    json[QStringLiteral("probes")] = job.probesDone();
    const QString where =
        QStringLiteral("after %1 of %2 addresses").arg(job.probesDone()).arg(job.probeCount());
    // The table lines are already collected here, so a stop or a lost connection adds its place
    // below the stations found so far, as in "stopped after 40 of 247 addresses".
    if (end == JobEnd::Stopped || end == JobEnd::ConnectionLost)
        lines << (end == JobEnd::Stopped ? QStringLiteral("stopped ")
                                         : QStringLiteral("connection lost ")) +
                     where;
    json[QStringLiteral("stopped")] = stopped;
    // The CSV is also written after a stop or a lost connection, with the head told that the scan
    // did not finish. When the port failed no file is made.
    if (!inv.csvPath.isEmpty() && end != JobEnd::PortFailed) {
        const Scan::CsvHead head{portName,
                                 started,
                                 options.from,
                                 options.to,
                                 options.rates,
                                 end == JobEnd::Finished,
                                 options.lineByGateway};
        const QByteArray text = Scan::csvText(head, job.stations()).toUtf8();
        // The CSV replaces the table lines collected above, and finish() ends each line itself.
        // Skipping empty parts drops the one after the last CR LF, which would print as a blank
        // line.
        if (csvOut) {
            // Lines end as the terminal's do; the file keeps CR LF for spreadsheets.
            lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        } else if (const QString error = RecordFile::write({{inv.csvPath, text}}, existing());
                   !error.isEmpty()) {
            // Returning here puts a failed write before a lost connection or an empty result: the
            // exit code is WriteFailed even if one of those holds as well.
            return failWith(WriteFailed, QStringLiteral("--csv: ") + error);
        }
    }
    if (end == JobEnd::ConnectionLost) {
        json[QStringLiteral("reason")] = QStringLiteral("connection lost");
        return failWith(PortFailed,
                        QStringLiteral("connection lost on %1 %2").arg(portName, where));
    }
    if (end == JobEnd::PortFailed)
        return failWith(PortFailed, QStringLiteral("port %1 cannot be opened at every rate of %2")
                                        .arg(portName, joinRates(options.rates)));
    // The list also holds garbled and late answers, so this case means that nothing at all was
    // heard. The table would be a bare header and is dropped; CSV text meant for standard output
    // stays.
    if (job.stations().empty()) {
        if (!csvOut)
            lines.clear();
        // A stop before anything answered says where it stopped, not that nothing answers.
        const QString range = stopped ? QStringLiteral("addresses %1 to %2, stopped %3")
                                            .arg(options.from)
                                            .arg(options.to)
                                            .arg(where)
                                      : QStringLiteral("addresses %1 to %2")
                                            .arg(options.from)
                                            .arg(options.to);
        const QString at = options.lineByGateway
                               ? QString()
                               : QStringLiteral(" at %1 baud").arg(joinRates(options.rates));
        return failWith(NoReply,
                        QStringLiteral("no station answered on %1%2, %3").arg(portName, at, range));
    }
    // Reached with at least one entry in the list, also after a stop; the JSON field "stopped"
    // tells the two apart.
    return Done;
}

} // namespace Ctl
