/*
 * Runs the line test and reports it. checkLineTest refuses options that contradict each other;
 * Session::lineTest then turns the invocation into the job's options, refuses an unusable result
 * path, opens the link and hands the job to runJob. The job's result feeds all that follows: the
 * result file, the text lines, the JSON object and the exit code. A stop or a lost port takes the
 * same way out, so what was measured until then is still reported.
 */
#include "cli/LineTestCommand.h"

#include "buildconfig.h"
#include "cli/Column.h"
#include "cli/ExitCode.h"
#include "cli/JobDriver.h"
#include "cli/ScanCommand.h"
#include "cli/Session.h"
#include "config/QuotedText.h"
#include "linetest/LineTestJob.h"
#include "platform/RecordFile.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Ctl
{

namespace
{

constexpr int DefaultCount = 100;

QString ms(const std::optional<int> &value)
{
    // A dash keeps a time that was never measured apart from a real 0 ms.
    return value ? QString::number(*value) : QStringLiteral("-");
}

// One row of the table under RateHeader. The widths 8, 6, 9, 9, 5, 8, 10, 6 and 20 are repeated
// there; change both together or the columns no longer line up.
QString rateLine(const LineTest::RateResult &rate)
{
    // Rate 0: a gateway's line, whose rate is not ours to name.
    return column(rate.rate > 0 ? QString::number(rate.rate) : QStringLiteral("gateway"), 8) +
           column(QString::number(rate.sent), 6) + column(QString::number(rate.answered), 9) +
           column(QString::number(rate.noReply), 9) + column(QString::number(rate.crcErrors), 5) +
           column(QString::number(rate.garbled), 8) + column(QString::number(rate.exceptions), 10) +
           column(QString::number(rate.late), 6) +
           column(QStringLiteral("%1/%2/%3/%4")
                      .arg(ms(rate.turnaround.min), ms(rate.turnaround.median),
                           ms(rate.turnaround.p95), ms(rate.turnaround.max)),
                  20) +
           LineTest::errorRateText(rate.failed(), rate.sent);
}

const QString RateHeader =
    column(QStringLiteral("rate"), 8) + column(QStringLiteral("sent"), 6) +
    column(QStringLiteral("answered"), 9) + column(QStringLiteral("no reply"), 9) +
    column(QStringLiteral("crc"), 5) + column(QStringLiteral("garbled"), 8) +
    column(QStringLiteral("exception"), 10) + column(QStringLiteral("late"), 6) +
    column(QStringLiteral("ms min/med/p95/max"), 20) + QStringLiteral("errors");

} // namespace

QString checkLineTest(const Invocation &inv)
{
    if (inv.reportScan && inv.addressGiven)
        return QStringLiteral("linetest: --scan and --address exclude each other");
    // Only the address list is searched for 0; a scan does not use it and has its range checked
    // below.
    if (!inv.reportScan &&
        std::find(inv.addresses.begin(), inv.addresses.end(), 0) != inv.addresses.end())
        return QStringLiteral("linetest: station 0 is the broadcast address: no module answers "
                              "it; give the modules' own --address");
    return inv.reportScan ? checkScanRange(inv.scan) : QString();
}

QString lineTestHelp()
{
    // The default count of 100 and the 5 requests before giving up are plain text here. A change
    // of DefaultCount does not reach them, so edit both.
    return QStringLiteral(
        "  linetest           how healthy each station's link is: --count read-all requests\n"
        "                     at each rate, back to back; per station and rate the requests\n"
        "                     sent, answered, without reply, with a wrong CRC, garbled (no\n"
        "                     frame of the reply: two modules at one address), exception\n"
        "                     replies and late ones (after the --timeout), the turnaround\n"
        "                     (request's last byte to the reply's first, in ms; through a\n"
        "                     gateway the round trip, from the request's write to the\n"
        "                     reply's first bytes read), the error rate with its 95 % upper\n"
        "                     bound, the fastest rate without an error, and hints at what is\n"
        "                     wrong with the line, each with its evidence. Progress on\n"
        "                     standard error when it is a terminal; Ctrl-C stops with what\n"
        "                     was measured (marked incomplete). Exit 0 when every request was\n"
        "                     answered, 5 when some failed, 1 when a station never answered,\n"
        "                     4 when the port fails:\n"
        "    --address LIST   the stations to test (default 1), or\n"
        "    --scan           those a scan finds, with scan's --from and --to, each at the\n"
        "                     rates it answered at\n"
        "    --count N        requests per station and rate (default 100); when not a\n"
        "                     byte comes for a station's first 5 at a rate, the rest there\n"
        "                     are not sent (given up)\n"
        "    --rates R,R,...  the rates to test at, in turn, or all (default: --baud)\n"
        "    --result FILE.json  the whole result as one document, for the\n"
        "                     commissioning report; written whole, also after a stop; an\n"
        "                     existing FILE.json is refused before anything is sent unless\n"
        "                     --force\n"
        "    --json           one object a line per station and rate, then the result\n");
}

int Session::lineTest()
{
    LineTest::Options options;
    options.scan = inv.reportScan;
    options.scanFrom = inv.scan.from;
    options.scanTo = inv.scan.to;
    // With a scan the list stays empty: the stations are those the scan finds.
    if (!options.scan)
        options.stations = inv.addresses;
    // A count that is not positive falls back to the default of 100.
    options.count = inv.count > 0 ? inv.count : DefaultCount;
    // Without a list of rates the test runs at one rate, the line's own baud.
    options.rates = inv.scan.rates.empty() ? std::vector<int>{inv.line.baud} : inv.scan.rates;
    options.waitMs = inv.timeoutMs;
    options.bitsPerCharacter = MasterLink::bitsPerCharacter(inv.line);
    options.port = portName;
    // Drops the text up to the first space and keeps the rest: of "a b c" remains "b c".
    options.line = lineSettingsText(inv.line).section(QLatin1Char(' '), 1);
    options.tool = QStringLiteral("kt40ctl ") + QLatin1String(BuildConfig::Version);
    // The record is checked before anything is sent: a test whose result cannot be kept is
    // not run. It is written at the end, whole.
    if (!inv.resultPath.isEmpty())
        if (const QString refusal = fileRefusal(inv.resultPath); !refusal.isEmpty())
            return failWith(BadInput, QStringLiteral("--result: ") + refusal);
    if (!openLink())
        return PortFailed;
    // Asked only now, with the link open. The flag also decides below whether rates are worth
    // naming in the report.
    options.lineByGateway = !link.ratesMatter(port);
    // Behind a gateway several rates would only repeat the same test, so the list shrinks to one
    // entry: 9600,19200 with a line baud of 9600 becomes 9600. As that equals the line's baud,
    // runJob has no cause to reopen the port. The notice appears only when something other than
    // that single rate was asked for.
    if (options.lineByGateway && options.rates != std::vector<int>{inv.line.baud}) {
        err << "kt40ctl: " << portName
            << " is a gateway: tested once, at the rate the gateway sets its line to" << Qt::endl;
        options.rates = {inv.line.baud};
    }

    LineTest::LineTestJob job(options);
    job.wallClock = wallClock;
    // Called while runJob is running, so the callbacks must be set before it starts.
    job.progressed = [this](const LineTest::Progress &p) {
        if (!showProgress)
            return;
        // The carriage return puts each message over the one before, which keeps the progress on a
        // single terminal line.
        if (p.scanning)
            err << QStringLiteral("\rlinetest: scan %1 of %2 addresses ").arg(p.done).arg(p.count);
        else
            err << QStringLiteral("\rlinetest: station %1 at %2: %3 of %4 (station %5 of %6) ")
                       .arg(p.station)
                       .arg(p.rate)
                       .arg(p.done)
                       .arg(p.count)
                       .arg(p.stationIndex + 1)
                       .arg(p.stationCount);
        // No line break ends the message, so without a flush it could stay in the stream's buffer.
        err.flush();
    };
    const JobEnd end = runJob(job, link, port, inv.line, stopRequested);
    // Blanks the progress line with 70 spaces and returns to its start, so that the next message
    // does not end in leftovers of it.
    if (showProgress)
        err << '\r' << QString(70, QLatin1Char(' ')) << '\r' << Qt::flush;
    // The job has to learn how the run ended before its result is taken. A port that did not
    // reopen at another rate counts as a lost connection for the job; the two cases part again
    // below, in the problem text.
    switch (end) {
    case JobEnd::PortFailed:
    case JobEnd::ConnectionLost:
        job.connectionLost();
        json[QStringLiteral("reason")] = QStringLiteral("connection lost");
        break;
    case JobEnd::Stopped:
        job.stop();
        break;
    case JobEnd::Finished:
        break;
    }
    LineTest::Result result = job.result();
    // Names the port and the cause in place of what the job noted. This must come before toJson,
    // so that the file and the JSON output carry the same text.
    if (end == JobEnd::PortFailed)
        result.problem =
            QStringLiteral("port %1 cannot be opened at every rate of the test").arg(portName);
    const QJsonObject content = result.toJson();
    // Written before any result is printed: when the file cannot be written, the command ends here
    // with the error and prints no table.
    if (!inv.resultPath.isEmpty())
        if (const QString error = RecordFile::write(
                {{inv.resultPath, QJsonDocument(content).toJson(QJsonDocument::Indented)}},
                existing());
            !error.isEmpty())
            return failWith(WriteFailed, QStringLiteral("--result: ") + error);

    for (const LineTest::Station &station : result.stations) {
        // JSON output gets one compact object a line for each station and rate, straight to the
        // output. The continue skips the text table and the hints of the station; the whole result
        // follows in the JSON object filled further down.
        if (inv.json) {
            for (const LineTest::RateResult &rate : station.rates)
                out << QJsonDocument(LineTest::rateJson(station.station, rate))
                           .toJson(QJsonDocument::Compact)
                    << '\n';
            continue;
        }
        lines << QStringLiteral("station %1").arg(station.station) << RateHeader;
        for (const LineTest::RateResult &rate : station.rates)
            lines << rateLine(rate);
        // A second pass over the rates, so that these notes stand below the finished table and do
        // not split it. With a count of 100 and 5 requests sent, the note says that the other 95
        // were not sent.
        for (const LineTest::RateResult &rate : station.rates)
            if (rate.givenUp)
                lines << QStringLiteral("%1 not a byte came for the first %2 requests: the "
                                        "station does not answer at this rate, its other %3 "
                                        "were not sent")
                             .arg(rate.rate > 0 ? QStringLiteral("at %1").arg(rate.rate)
                                                : QStringLiteral("through the gateway"))
                             .arg(rate.sent)
                             .arg(result.count - rate.sent);
        // Explains the ms column where its figures include the way through the gateway and are no
        // pure turnaround.
        if (station.roundTrips())
            lines << QStringLiteral("ms: the round trip through the gateway, from the request's "
                                    "write to the reply's first bytes read");
        // Through a gateway just one rate was tested, and not one set from here, so there is no
        // fastest to name.
        if (!result.lineByGateway)
            lines << QStringLiteral("fastest rate without an error: %1")
                         .arg(station.fastestClean ? QString::number(*station.fastestClean)
                                                   : QStringLiteral("none"));
        // Hints are kept in one list for the whole result; each station picks out its own by
        // number.
        for (const LineTest::Hint &hint : result.hints)
            if (hint.station == station.station)
                lines << QStringLiteral("hint: ") + hint.text() + QStringLiteral(" (") +
                             hint.evidence + QLatin1Char(')');
    }
    // Station number 0 marks a hint about the line as a whole. These come once, after the
    // stations.
    for (const LineTest::Hint &hint : result.hints)
        if (hint.station == 0)
            lines << QStringLiteral("hint for the line: ") + hint.text() + QStringLiteral(" (") +
                         hint.evidence + QLatin1Char(')');
    // Said only of a scan that ran to its end: one cut short has not shown that nobody answers.
    if (result.scanned && result.asked.empty() && !result.incomplete()) {
        QStringList rates;
        for (int rate : result.rates)
            rates << QString::number(rate);
        lines << (result.lineByGateway ? QStringLiteral("no station answered the scan")
                                       : QStringLiteral("no station answered the scan at %1 baud")
                                             .arg(rates.join(QLatin1Char(','))));
    }
    if (result.incomplete())
        lines << QStringLiteral("%1: incomplete").arg(result.problem);
    if (!inv.resultPath.isEmpty())
        lines << QStringLiteral("line test written to %1").arg(inv.resultPath);
    // Copies the result's keys to the top level of the command's JSON object; a key already there
    // under the same name is replaced.
    for (auto it = content.begin(); it != content.end(); ++it)
        json[it.key()] = it.value();
    // Added after the copy and only to the output: the file itself does not hold its own path.
    if (!inv.resultPath.isEmpty())
        json[QStringLiteral("json_file")] = inv.resultPath;
    const int exit = result.exitCode();
    for (const LineTest::Station &station : result.stations)
        if (station.silent())
            err << "kt40ctl: station " << station.station << " never answered" << Qt::endl;
    // A problem that still leaves the exit code at Done is not repeated as an error.
    if (!result.problem.isEmpty() && exit != Done)
        err << "kt40ctl: " << result.problem << Qt::endl;
    return exit;
}

} // namespace Ctl
