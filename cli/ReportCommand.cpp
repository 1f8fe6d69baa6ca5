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

namespace
{

QString lineText(const LineSettings &line)
{
    constexpr char parities[] = {'N', 'O', 'E', 'M', 'S'};
    return QStringLiteral("%1 8%2%3")
        .arg(line.baud)
        .arg(QLatin1Char(parities[static_cast<int>(line.parity)]))
        .arg(line.stopBits);
}

} // namespace

std::optional<std::vector<int>> Session::scannedStations(int &exit)
{
    Scan::Options options{inv.scan.from, inv.scan.to, {inv.line.baud}, inv.scan.waitMs};
    Scan::BusScan job(options);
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
        exit = end == JobEnd::Stopped ? NoReply : PortFailed;
        failWith(exit, end == JobEnd::Stopped
                           ? QStringLiteral("scan stopped; no report written")
                           : QStringLiteral("connection lost on %1 during the scan; no report "
                                            "written")
                                 .arg(portName));
        return std::nullopt;
    }
    std::vector<int> found;
    for (const Scan::Station &station : job.stations())
        if (station.kind == Scan::Station::Kind::Found)
            found.push_back(station.address);
    return found;
}

int Session::report()
{
    Report::ReportOptions options;
    options.stations = inv.addresses;
    options.intervalMs = static_cast<int>(std::lround(inv.intervalSeconds * 1000.0));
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
            for (const QString &error : options.expectations.errors)
                err << "kt40ctl: " << error << Qt::endl;
            return failWith(BadInput, inv.expectPath + QStringLiteral(": nothing was sent"));
        }
    }
    for (const QString &path : {inv.file, Report::jsonPath(inv.file)})
        if (const QString refusal = fileRefusal(path); !refusal.isEmpty())
            return failWith(BadInput, refusal);
    if (!openLink())
        return PortFailed;
    const QDateTime started = QDateTime::currentDateTime();
    if (inv.reportScan) {
        int exit = Done;
        const std::optional<std::vector<int>> found = scannedStations(exit);
        if (!found)
            return exit;
        if (found->empty())
            return failWith(NoReply, QStringLiteral("no station answered the scan of %1-%2 on %3; "
                                                    "no report written")
                                         .arg(inv.scan.from)
                                         .arg(inv.scan.to)
                                         .arg(portName));
        options.stations = *found;
    }

    Report::ReportJob job(options, clock);
    const JobEnd end = runJob(job, link, port, inv.line, [&] {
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
    if (showProgress)
        err << '\r' << QString(60, QLatin1Char(' ')) << '\r' << Qt::flush;
    switch (end) {
    case JobEnd::PortFailed:
        return failWith(
            PortFailed,
            QStringLiteral("port %1 cannot be opened; no report written").arg(portName));
    case JobEnd::ConnectionLost:
        json[QStringLiteral("reason")] = QStringLiteral("connection lost");
        return failWith(
            PortFailed,
            QStringLiteral("connection lost on %1 after %2 exchanges; no report written")
                .arg(portName, QString::number(job.done())));
    case JobEnd::Stopped:
        return failWith(
            NoReply,
            QStringLiteral("stopped after %1 exchanges; no report written").arg(job.done()));
    case JobEnd::Finished:
        break;
    }

    Report::Document document;
    document.header = {started,
                       QStringLiteral("kt40ctl ") + QLatin1String(BuildConfig::Version),
                       portName,
                       lineText(inv.line),
                       inv.byName,
                       inv.site,
                       inv.expectPath.isEmpty() ? QString() : QFileInfo(inv.expectPath).fileName(),
                       options.intervalMs,
                       options.samples};
    document.stations = job.stations();
    const QJsonObject content = Report::documentJson(document);
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    Report::writePdf(document, pdf);
    if (const QString error = RecordFile::write(
            {{inv.file, pdf.data()},
             {Report::jsonPath(inv.file), QJsonDocument(content).toJson(QJsonDocument::Indented)}},
            existing());
        !error.isEmpty())
        return failWith(WriteFailed, error + QStringLiteral("; no report written"));

    bool noAnswer = false;
    bool failed = false;
    lines << column(QStringLiteral("station"), 9) + column(QStringLiteral("id"), 8) +
                 column(QStringLiteral("answered"), 10) + column(QStringLiteral("checks"), 8) +
                 QStringLiteral("verdict");
    for (const Report::StationReport &station : document.stations) {
        const Report::Verdict verdict = station.verdict();
        noAnswer = noAnswer || verdict == Report::Verdict::NoAnswer;
        failed = failed || verdict == Report::Verdict::Fail;
        lines << column(QString::number(station.station), 9) +
                     column(station.saved.id.isEmpty() ? QStringLiteral("-") : station.saved.id,
                            8) +
                     column(QStringLiteral("%1/%2")
                                .arg(station.samplesAnswered)
                                .arg(station.samplesSent),
                            10) +
                     column(QString::number(station.checks.size()), 8) +
                     QLatin1String(Report::verdictText(verdict)) +
                     (station.problem.isEmpty() ? QString()
                                                : QStringLiteral(": ") + station.problem);
    }
    lines
        << QStringLiteral("report written to %1 and %2").arg(inv.file, Report::jsonPath(inv.file));
    for (auto it = content.begin(); it != content.end(); ++it)
        json[it.key()] = it.value();
    json[QStringLiteral("file")] = inv.file;
    json[QStringLiteral("json_file")] = Report::jsonPath(inv.file);
    return noAnswer ? NoReply : failed ? Differs : Done;
}

} // namespace Ctl
