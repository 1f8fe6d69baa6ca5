/*
 * Runs the report command from its options to the written files and the printed summary. Input
 * files and output paths are checked before the link is opened; then an optional scan picks the
 * stations, a job measures them, and one document is built from the results. That document feeds
 * the PDF, the JSON file, the summary table and the exit code, so they rest on the same data. The
 * parsed options, the open link and the output collected in lines and json are shared through the
 * session.
 */
#include "buildconfig.h"
#include "cli/Column.h"
#include "cli/ExitCode.h"
#include "cli/JobDriver.h"
#include "cli/Session.h"
#include "platform/RecordFile.h"
#include "report/ReportDocument.h"
#include "report/ReportFileName.h"
#include "scan/BusScan.h"

#include <QBuffer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace Ctl
{

// Gives text such as "9600 8N1". The letters are indexed by the enum's value, so their order must
// follow Parity.
QString lineSettingsText(const LineSettings &line)
{
    constexpr char parities[] = {'N', 'O', 'E', 'M', 'S'};
    return QStringLiteral("%1 8%2%3")
        .arg(line.baud)
        .arg(QLatin1Char(parities[static_cast<int>(line.parity)]))
        .arg(line.stopBits);
}

// Returns the stations and findings of the scan, or nothing with the failure already reported and
// its code in exit. On success exit is left as it was.
std::optional<Report::ScannedLine> Session::scannedLine(int &exit)
{
    // The scan tries a single rate, that of the line itself, because the report then measures with
    // the same settings.
    Scan::Options options{
        inv.scan.from, inv.scan.to, {inv.line.baud}, inv.scan.waitMs, !link.ratesMatter(port)};
    Scan::BusScan job(options);
    // The callback serves two purposes: it refreshes the progress text and its result tells the
    // job whether to stop.
    const JobEnd end = runJob(job, link, port, inv.line, [&] {
        if (showProgress)
            err << QStringLiteral("\rscan: %1 of %2 addresses, %3 answered ")
                       .arg(job.probesDone())
                       .arg(job.probeCount())
                       .arg(job.stations().size())
                << Qt::flush;
        return stopRequested();
    });
    if (end != JobEnd::Finished) {
        // Any end other than finished or stopped is treated as a port failure.
        exit = end == JobEnd::Stopped ? Stopped : PortFailed;
        failWith(exit, end == JobEnd::Stopped
                           ? QStringLiteral("scan stopped; no report written")
                           : QStringLiteral("connection lost on %1 during the scan; no report "
                                            "written")
                                 .arg(portName));
        return std::nullopt;
    }
    return Report::scannedLine(job.stations(), inv.line.baud);
}

// Each early return up to the opening of the link leaves the line untouched. After that, only a
// finished job or a lost connection leads to files being written; a stop discards the
// measurements.
int Session::report()
{
    Report::ReportOptions options;
    options.stations = inv.addresses;
    options.intervalMs = static_cast<int>(std::lround(inv.intervalSeconds * 1000.0));
    // The duration is divided by the interval and rounded: 60 s at 2.5 s gives 24 samples, 1.3 s
    // at 0.5 s gives 3. The inner max prevents a division by zero, the outer one ensures at least
    // one sample.
    options.samples = std::max(1, static_cast<int>(std::lround(inv.reportSeconds * 1000.0 /
                                                               std::max(options.intervalMs, 1))));
    options.waitMs = inv.timeoutMs;
    options.retries = inv.retries;
    // Everything that can be refused is, before anything is sent.
    if (std::find(options.stations.begin(), options.stations.end(), 0) != options.stations.end())
        return failWith(BadInput,
                        QStringLiteral("station 0 is the broadcast address: any module on the "
                                       "line may answer a read from it, so it cannot be "
                                       "reported; give the modules' own --address"));
    if (!inv.expectPath.isEmpty()) {
        options.expectations = Report::readExpectations(inv.expectPath);
        if (!options.expectations.errors.isEmpty()) {
            // All errors in the file are printed before giving up, so they can be corrected in one
            // go.
            for (const QString &error : options.expectations.errors)
                err << "kt40ctl: " << error << Qt::endl;
            return failWith(BadInput, inv.expectPath + QStringLiteral(": nothing was sent"));
        }
        // A scan's stations are known only once it has run: then a file must check something.
        const std::vector<Report::StationExpectations> &sections = options.expectations.stations;
        // all_of is true for an empty list, so a file without any section is refused here too.
        // Without a scan the stations are known, and at least one of them must be covered.
        if (inv.reportScan ? std::all_of(sections.begin(), sections.end(),
                                         [](const auto &section) { return section.empty(); })
                           : !options.expectations.checksAnyOf(options.stations))
            return failWith(BadInput,
                            QStringLiteral("%1 checks nothing of the stations reported; nothing "
                                           "was sent")
                                .arg(inv.expectPath));
    }
    if (!inv.loopCheckPaths.isEmpty()) {
        QString whyNot;
        std::optional<std::vector<Report::LoopCheckFile>> loopChecks = Report::readLoopChecks(
            inv.loopCheckPaths, options.stations, options.expectations, whyNot);
        if (!loopChecks)
            return failWith(BadInput, whyNot + QStringLiteral("; nothing was sent"));
        options.loopChecks = std::move(*loopChecks);
    }
    // Both stay empty when their option is not given. They are read this early so that a bad file
    // is refused before measuring, and are handed to the document only at the end.
    std::optional<Report::LineTestFile> lineTest;
    std::optional<Report::CommissionFile> bringUp;
    QString whyNot;
    // The path is tested first, so the file is read, and the result assigned, only when one was
    // named.
    if (!inv.lineTestPath.isEmpty() &&
        !(lineTest = Report::readLineTest(inv.lineTestPath, portName, options.stations, whyNot)))
        return failWith(BadInput, whyNot + QStringLiteral("; nothing was sent"));
    if (!inv.commissionPath.isEmpty() &&
        !(bringUp = Report::readCommission(inv.commissionPath, portName, options.stations, whyNot)))
        return failWith(BadInput, whyNot + QStringLiteral("; nothing was sent"));
    // The JSON path is derived from the PDF's, so both are checked; a refusal after the
    // measurements would waste the whole run.
    for (const QString &path : {inv.file, Report::jsonPath(inv.file)})
        if (const QString refusal = fileRefusal(path); !refusal.isEmpty())
            return failWith(BadInput, refusal);
    if (!openLink())
        return PortFailed;
    // Taken before the scan, so the report's start time includes it.
    const QDateTime started = QDateTime::currentDateTime();
    std::vector<Report::LineFinding> findings;
    if (inv.reportScan) {
        int exit = Done;
        const std::optional<Report::ScannedLine> scanned = scannedLine(exit);
        if (!scanned)
            return exit;
        // Findings can exist although no station answered; they are joined into the message in
        // parentheses, because no report will carry them.
        if (scanned->stations.empty()) {
            QStringList others;
            for (const Report::LineFinding &finding : scanned->findings)
                others << QStringLiteral("%1 %2").arg(finding.address).arg(finding.finding);
            return failWith(NoReply,
                            QStringLiteral("no station answered the scan of %1-%2 on %3%4; "
                                           "no report written")
                                .arg(inv.scan.from)
                                .arg(inv.scan.to)
                                .arg(portName, others.isEmpty()
                                                   ? QString()
                                                   : QStringLiteral(" (") +
                                                         others.join(QStringLiteral(", ")) +
                                                         QLatin1Char(')')));
        }
        // From here on the stations that answered replace those from the command line, and the job
        // and its progress count use them.
        options.stations = scanned->stations;
        findings = scanned->findings;
    }

    Report::ReportJob job(options, clock);
    const JobEnd end = runJob(job, link, port, inv.line, [&] {
        // back() needs at least one station, so no progress is shown until the job has begun one.
        if (showProgress && !job.stations().empty())
            err << QStringLiteral("\rreport: station %1 (%2 of %3), %4 of about %5 exchanges ")
                       .arg(job.stations().back().station)
                       .arg(job.stations().size())
                       .arg(options.stations.size())
                       .arg(job.done())
                       .arg(job.total())
                << Qt::flush;
        return stopRequested();
    });
    // Overwrites the progress text with blanks and returns to the start of the row, so the next
    // message does not run into it.
    if (showProgress)
        err << '\r' << QString(60, QLatin1Char(' ')) << '\r' << Qt::flush;
    switch (end) {
    case JobEnd::PortFailed:
        return failWith(
            PortFailed,
            QStringLiteral("port %1 cannot be opened; no report written").arg(portName));
    case JobEnd::ConnectionLost:
        // What was measured is written, and says where it ended.
        job.connectionLost();
        json[QStringLiteral("reason")] = QStringLiteral("connection lost");
        break;
    case JobEnd::Stopped:
        return failWith(
            Stopped,
            QStringLiteral("stopped after %1 exchanges; no report written").arg(job.done()));
    case JobEnd::Finished:
        break;
    }

    // The values are matched by position. Several neighbours are strings, so swapping two would
    // compile and put them under the wrong heading. Only the file name of the expectations is
    // passed on, not its folder.
    Report::Document document = Report::reportDocument(
        {started, QStringLiteral("kt40ctl ") + QLatin1String(BuildConfig::Version), portName,
         lineSettingsText(inv.line), inv.byName, inv.site,
         inv.expectPath.isEmpty() ? QString() : QFileInfo(inv.expectPath).fileName(),
         options.intervalMs, options.samples, !link.ratesMatter(port), inv.line.baud},
        job, findings);
    // Attached before the JSON and the PDF are made, otherwise both would lack these results.
    document.lineTest = std::move(lineTest);
    document.bringUp = std::move(bringUp);
    const QJsonObject content = Report::documentJson(document);
    // The PDF is rendered in memory, so nothing reaches the disk until both contents are complete.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    Report::writePdf(document, pdf);
    // Both files go into a single write call, so one error covers the pair and ends the command
    // before any summary is added.
    if (const QString error = RecordFile::write(
            {{inv.file, pdf.data()},
             {Report::jsonPath(inv.file), QJsonDocument(content).toJson(QJsonDocument::Indented)}},
            existing());
        !error.isEmpty())
        return failWith(WriteFailed, error + QStringLiteral("; no report written"));

    // The widths 9, 8, 10 and 8 must match those of the rows below, including the rows for
    // stations not found.
    lines << column(QStringLiteral("station"), 9) + column(QStringLiteral("id"), 8) +
                 column(QStringLiteral("answered"), 10) + column(QStringLiteral("checks"), 8) +
                 QStringLiteral("verdict");
    for (const Report::StationReport &station : document.stations) {
        const Report::Verdict verdict = station.verdict();
        lines << column(QString::number(station.station), 9) +
                     column(station.saved.id.isEmpty() ? QStringLiteral("-") : station.saved.id,
                            8) +
                     column(station.loopCheck ? QStringLiteral("loopcheck")
                                              : QStringLiteral("%1/%2")
                                                    .arg(station.samplesAnswered)
                                                    .arg(station.samplesSent),
                            10) +
                     column(QString::number(station.checks.size()), 8) +
                     QLatin1String(Report::verdictText(verdict)) +
                     (!station.problem.isEmpty() ? QStringLiteral(": ") + station.problem
                      : verdict == Report::Verdict::Fail && station.missing() > 0
                          ? QStringLiteral(": ") + station.missingText()
                          : QString());
    }
    // These stations have no measurements, so dashes fill their columns and the verdict is fixed.
    for (const int station : document.notFound)
        lines << column(QString::number(station), 9) + column(QStringLiteral("-"), 8) +
                     column(QStringLiteral("-"), 10) + column(QStringLiteral("-"), 8) +
                     QStringLiteral("FAIL: expected, not found");
    // The rate is printed only when it is above zero.
    for (const Report::LineFinding &finding : document.line)
        lines << QStringLiteral("line: address %1%2: %3")
                     .arg(finding.address)
                     .arg(finding.rate > 0 ? QStringLiteral(" at %1 baud").arg(finding.rate)
                                           : QString())
                     .arg(finding.finding);
    if (document.lineTest)
        lines << QStringLiteral("line test %1: %2")
                     .arg(QFileInfo(document.lineTest->path).fileName(),
                          QLatin1String(Report::verdictText(Report::lineTestVerdict(document))));
    if (document.bringUp)
        lines << QStringLiteral("bring-up %1: %2")
                     .arg(QFileInfo(document.bringUp->path).fileName(),
                          QLatin1String(Report::verdictText(Report::bringUpVerdict(document))));
    // The report's content is copied to the top level of the command's own JSON. The two paths are
    // set afterwards, so they would replace entries of the same name.
    for (auto it = content.begin(); it != content.end(); ++it)
        json[it.key()] = it.value();
    json[QStringLiteral("file")] = inv.file;
    json[QStringLiteral("json_file")] = Report::jsonPath(inv.file);
    // The files exist at this point, yet the command still ends with the port failure code,
    // whatever the verdicts in the document are.
    if (!document.incomplete.isEmpty()) {
        lines << QStringLiteral("INCOMPLETE report written to %1 and %2")
                     .arg(inv.file, Report::jsonPath(inv.file));
        return failWith(PortFailed, QStringLiteral("%1 on %2 after %3 exchanges")
                                        .arg(document.incomplete, portName)
                                        .arg(job.done()));
    }
    lines
        << QStringLiteral("report written to %1 and %2").arg(inv.file, Report::jsonPath(inv.file));
    // Reached only with a complete report, so here the exit code comes from the document itself.
    return Report::exitCode(document);
}

} // namespace Ctl
