// kt40ctl commission: bringing up a line from a plan, a row per station as it is done.

#include "buildconfig.h"
#include "cli/Column.h"
#include "cli/ExitCode.h"
#include "cli/JobDriver.h"
#include "cli/Session.h"
#include "commission/CommissionJob.h"
#include "config/ModuleBackup.h"
#include "platform/RecordFile.h"

#include <QJsonDocument>

namespace Ctl
{

namespace
{

// The line's stop bits and parity as the module's lists show them.
QString stopText(const LineSettings &line)
{
    // Two stop bits give "2.0" and every other value gives "1.0".
    return line.stopBits == 2 ? QStringLiteral("2.0") : QStringLiteral("1.0");
}

QString parityText(const LineSettings &line)
{
    // The names are picked by the integer value of line.parity, so their order has to match that
    // enum, and a parity added there needs its name here too.
    static const char *const names[] = {"NONE", "ODD", "EVEN", "MASK", "SPACE"};
    return QLatin1String(names[static_cast<int>(line.parity)]);
}

// "5 at 9600"; behind a gateway, which sets the line's rate, "5".
QString placeText(const std::optional<Commission::Place> &place)
{
    if (!place)
        return QStringLiteral("-");
    // A baud of 0 or less marks a place without a rate to show: address 5 with baud 9600 gives "5
    // at 9600", with baud 0 just "5".
    return place->baud > 0 ? QStringLiteral("%1 at %2").arg(place->address).arg(place->baud)
                           : QString::number(place->address);
}

// A station's row and, below it, each setting sent to its module.
QStringList rowLines(const Commission::StationRow &row)
{
    // The widths 9, 14, 8, 14 and 14 are repeated in the header built in commission(); change both
    // together or the headings drift off their columns. The detail lines below are indented by
    // nine spaces to start under the result column.
    QStringList lines{
        column(QString::number(row.station), 9) + column(Commission::outcomeText(row.outcome), 14) +
        column(row.id.isEmpty() ? QStringLiteral("-") : row.id, 8) +
        column(placeText(row.foundAt), 14) + column(placeText(row.answersAt), 14) + row.reason};
    if (row.recovered)
        lines << QStringLiteral("         reset taken: the module was at the factory settings "
                                "then");
    // Unchanged settings get no line. The arg() call with four strings fills its places in one
    // pass, so a value that itself contains "%1" is left as it is.
    for (const Config::WriteRow &written : row.written)
        if (written.sent != Config::WriteRow::Sent::Unchanged)
            lines << QStringLiteral("         %1 %2 -> %3: %4")
                         .arg(written.setting->name,
                              written.before.isEmpty() ? QStringLiteral("-") : written.before,
                              written.file, written.result());
    if (!row.backup.isEmpty())
        lines << QStringLiteral("         backup: ") + row.backup;
    return lines;
}

} // namespace

// The plan, the options and the result file are checked before openLink(), so those refusals
// return BadInput with nothing sent. The job then runs, its result is completed here and stored,
// and the summary is collected in lines; the station rows have by then gone straight to out.
int Session::commission()
{
    const Commission::Plan plan = Commission::readPlan(inv.file);
    if (!plan.errors.isEmpty()) {
        reportFileErrors(plan.errors);
        return BadInput;
    }
    Commission::Options options;
    options.factoryAddress = inv.commission.factoryAddress;
    options.factoryBaud = inv.commission.factoryBaud;
    options.stop = stopText(inv.line);
    options.parity = parityText(inv.line);
    options.recover = inv.commission.recover;
    // Asked while the link is still closed because planRefusal() needs an answer by then;
    // lineByGateway takes a second answer after openLink().
    options.gateway = !link.ratesMatter(port);
    options.waitMs = inv.timeoutMs;
    options.retries = inv.retries;
    options.scanFrom = inv.scan.from;
    options.scanTo = inv.scan.to;
    options.scanWaitMs = inv.scan.waitMs;
    if (const QString refusal = Commission::planRefusal(plan, options); !refusal.isEmpty())
        return failWith(BadInput, refusal);
    // An empty path means no result file was asked for. A file that may not be replaced is refused
    // here, not after a whole line has been brought up.
    const QString &resultFile = inv.resultPath;
    if (!resultFile.isEmpty())
        if (const QString refusal = fileRefusal(resultFile); !refusal.isEmpty())
            return failWith(BadInput, refusal);
    if (!openLink())
        return PortFailed;
    // Has to be set before the job is built from the options below.
    options.lineByGateway = !link.ratesMatter(port);

    // Taken before the job runs, so result.at holds the start of the run and not its end.
    const QDateTime started = wallClock();
    Commission::CommissionJob job(plan, options, clock);
    job.wallClock = wallClock;
    const bool asking = !inv.commission.yes;
    // PowerNow is announced without a call to proceed(), as the reset goes out while the module is
    // being powered. Any other prompt waits for a typed line, which the callback given to runJob
    // picks up; with --yes no one will type, so proceed() is called at once.
    job.prompted = [&](const Commission::Prompt &prompt) {
        if (prompt.kind == Commission::Prompt::Kind::PowerNow)
            // With --yes nothing typed is read.
            err << prompt.text()
                << (asking ? QStringLiteral(
                                 " (the reset goes out meanwhile; s Enter skips, q Enter stops)")
                           : QStringLiteral(" (the reset goes out meanwhile)"))
                << Qt::endl;
        else if (asking)
            err << prompt.text()
                << QStringLiteral(", then press Enter (s Enter skips it, q Enter stops)")
                << Qt::endl;
        else
            job.proceed();
    };
    const QString header = column(QStringLiteral("station"), 9) +
                           column(QStringLiteral("result"), 14) + column(QStringLiteral("id"), 8) +
                           column(QStringLiteral("found at"), 14) +
                           column(QStringLiteral("answers at"), 14) + QStringLiteral("why");
    bool headerShown = false;
    // Rows are written and flushed as they come, so a long run shows its progress even through a
    // pipe. With --json they are held back to keep table text out of the JSON output. The header
    // waits for the first row, so a run that completes no station prints none.
    job.stationDone = [&](const Commission::StationRow &row) {
        if (inv.json)
            return;
        if (!headerShown)
            out << header << '\n';
        headerShown = true;
        for (const QString &line : rowLines(row))
            out << line << '\n';
        out.flush();
    };
    // Hands the job the path of the backup, which ends up in the station's row. An empty path
    // tells it that no backup exists, and the message promises that nothing is written to that
    // station.
    job.beforeWriting = [&](const Config::SavedStation &station) {
        QString error;
        const QString path = Config::writeBackup(
            station, {QDateTime::currentDateTimeUtc(), portName, options.factoryBaud}, error);
        if (path.isEmpty())
            err << "kt40ctl: backup of station " << station.station << ": " << error
                << "; nothing written to it" << Qt::endl;
        return path;
    };
    // The callback is how typed answers reach a running job: a line is looked for only while a
    // prompt is pending, prompts are on and a typedLine source is set. Its return value asks
    // runJob to stop.
    const JobEnd end = runJob(job, link, port, inv.line, [&] {
        if (asking && job.prompt() && typedLine)
            answerPrompt(job, &Commission::CommissionJob::proceed);
        return stopRequested();
    });
    QString portProblem;
    // The job is told how the run ended before result() is read, so that the result can account
    // for the stations it did not get to.
    switch (end) {
    case JobEnd::PortFailed:
        portProblem = QStringLiteral("port %1 cannot be opened at another rate").arg(portName);
        job.connectionLost();
        break;
    case JobEnd::ConnectionLost:
        portProblem = QStringLiteral("connection lost on %1").arg(portName);
        json[QStringLiteral("reason")] = QStringLiteral("connection lost");
        job.connectionLost();
        break;
    case JobEnd::Stopped:
        job.stop();
        break;
    case JobEnd::Finished:
        break;
    }

    Commission::Result result = job.result();
    result.at = started;
    result.tool = QStringLiteral("kt40ctl ") + QLatin1String(BuildConfig::Version);
    result.port = portName;
    // A port problem replaces the problem the job itself reported, as it is what ended the run.
    if (!portProblem.isEmpty())
        result.problem = portProblem;
    // The order matters: the exit code is worked out once problem is set, and toJson() runs last
    // so that it sees both.
    result.exit = result.exitCode();
    const QJsonObject content = result.toJson();
    if (!resultFile.isEmpty()) {
        // write() returns an error text, empty on success. A failure here returns WriteFailed in
        // place of the run's own exit code, and the summary below is not built.
        if (const QString error = RecordFile::write(
                {{resultFile, QJsonDocument(content).toJson(QJsonDocument::Indented)}}, existing());
            !error.isEmpty())
            return failWith(WriteFailed, error + QStringLiteral("; no result written"));
    }
    // The result's top-level keys are merged into the command's JSON, so --json shows the same
    // content as the file; a key already set there is overwritten.
    for (auto it = content.begin(); it != content.end(); ++it)
        json[it.key()] = it.value();
    json[QStringLiteral("file")] = resultFile.isEmpty() ? QJsonValue() : QJsonValue(resultFile);

    // Places the plan knows are left out here, since the loop over the stations reports a wrong
    // answer from one of them. Address 5 at baud 9600 reads "not planned: 5 at 9600 baud", and
    // with baud 0 just "5".
    for (const Commission::Unplanned &other : result.unplanned)
        if (!result.planned(other.place))
            lines << QStringLiteral("not planned: %1%2: %3%4")
                         .arg(placeText(other.place),
                              other.place.baud > 0 ? QStringLiteral(" baud") : QString(),
                              other.kind,
                              other.id ? QStringLiteral(" (id %1)").arg(*other.id) : QString());
    for (const Commission::StationRow &row : result.stations) {
        if (row.foundAtEnd != false)
            continue;
        const QString where = result.lineByGateway
                                  ? QString()
                                  : QStringLiteral(" at %1 baud").arg(row.baud);
        // Something answering wrongly at the station's place is told apart from silence, because
        // the two need different work on the line.
        if (const Commission::Unplanned *wrong = result.wrongAnswer(row))
            lines << QStringLiteral("station %1%2 answers wrongly in the final scan: %3")
                         .arg(row.station)
                         .arg(where, wrong->kind);
        else
            lines << QStringLiteral("station %1 does not answer%2 in the final scan")
                         .arg(row.station)
                         .arg(where);
    }
    QStringList rates;
    for (const int rate : result.scanRates)
        rates << QString::number(rate);
    const QString scanRange =
        QStringLiteral("final scan of %1-%2").arg(result.scanFrom).arg(result.scanTo);
    // Three cases: no scan, a scan at the one rate the gateway sets, or one over the listed rates,
    // such as "final scan of 1-20 at 9600,19200 baud".
    lines << (!result.scanned ? QStringLiteral("no final scan")
              : result.lineByGateway
                  ? scanRange + QStringLiteral(" at the gateway's rate")
                  : scanRange + QStringLiteral(" at %1 baud").arg(rates.join(QLatin1Char(','))));
    const auto count = [&](Commission::Outcome outcome) {
        return std::count_if(
            result.stations.begin(), result.stations.end(),
            [&](const Commission::StationRow &row) { return row.outcome == outcome; });
    };
    // Done and already done are counted apart: of five stations with three done, one already done
    // and one failed it reads "3 of 5 stations done, 1 already done, 0 skipped, 1 failed". The
    // closing words come from complete(), not from these counts.
    lines << QStringLiteral("%1 of %2 stations done, %3 already done, %4 skipped, %5 failed; %6")
                 .arg(count(Commission::Outcome::Done))
                 .arg(result.stations.size())
                 .arg(count(Commission::Outcome::AlreadyDone))
                 .arg(count(Commission::Outcome::Skipped))
                 .arg(count(Commission::Outcome::Failed))
                 .arg(result.complete() ? QStringLiteral("the line is as planned")
                                        : QStringLiteral("the line is NOT as planned"));
    if (!resultFile.isEmpty())
        lines << QStringLiteral("result written to ") + resultFile;
    if (!result.problem.isEmpty())
        err << "kt40ctl: " << result.problem << Qt::endl;
    return result.exit;
}

} // namespace Ctl
