/*
 * Guides a loop check point by point and records it as a PDF and a JSON file. The signal for each
 * point is applied by hand, confirmed with a typed line, or by a program run for the purpose.
 * Session::loopCheck checks its arguments and file names, opens the link and sets the job's
 * callbacks; these run inside runJob and share local state, namely whether a live reading is on
 * the terminal and why the source program failed. The files are written before the summary is
 * printed.
 */
#include "buildconfig.h"
#include "cli/Column.h"
#include "cli/ExitCode.h"
#include "cli/JobDriver.h"
#include "cli/Session.h"
#include "config/ModuleBackup.h"
#include "loopcheck/LoopCheckJob.h"
#include "platform/RecordFile.h"
#include "report/LoopCheckDocument.h"
#include "report/ReportFileName.h"

#include <QBuffer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace Ctl
{

namespace
{

QString number(std::optional<double> value, int decimals = 3)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

// "●●●○○": the latest samples within the band, of the window.
QString stabilityMark(const LoopCheck::LiveReading &live)
{
    // The difference is held at 0, so the open marks vanish instead of going negative when inBand
    // exceeds window.
    return QString(live.inBand, QChar(0x25CF)) +
           QString(std::max(0, live.window - live.inBand), QChar(0x25CB));
}

// One row of the summary. Its column widths are repeated in the header line that loopCheck builds;
// keep the two in step.
QString pointLine(int channel, const char *stage, const LoopCheck::Point &p)
{
    return column(QStringLiteral("CH%1").arg(channel), 5) + column(QLatin1String(stage), 10) +
           column(QString::number(p.percent, 'g', 6) + QStringLiteral(" %"), 9) +
           column(QString::number(p.applied, 'f', 3) + QLatin1Char(' ') + p.unit, 11) +
           column(number(p.expected), 10) + column(number(p.reading), 10) +
           column(p.raw ? QString::number(*p.raw) : QStringLiteral("-"), 6) +
           column(number(p.error), 9) + column(number(p.errorPctSpan), 9) +
           LoopCheck::resultText(p.result);
}

} // namespace

int Session::loopCheck()
{
    LoopCheck::Options options = inv.loopCheck.options;
    // Refused before anything is opened or sent.
    if (options.station == 0)
        return failWith(BadInput,
                        QStringLiteral("station 0 is the broadcast address: any module on the "
                                       "line may answer a read from it; give the module's own "
                                       "--address"));
    QString program;
    if (!inv.loopCheck.source.isEmpty()) {
        program = QStandardPaths::findExecutable(inv.loopCheck.source);
        // A name with a slash is a path and is tested as it stands; a plain name keeps what the
        // search along PATH found. The isFile test is needed because a directory can count as
        // executable too.
        if (inv.loopCheck.source.contains(QLatin1Char('/')))
            program = QFileInfo(inv.loopCheck.source).isExecutable() &&
                              QFileInfo(inv.loopCheck.source).isFile()
                          ? inv.loopCheck.source
                          : QString();
        if (program.isEmpty())
            return failWith(BadInput, QStringLiteral("--source: %1 is no program that can be "
                                                     "run; nothing was sent")
                                          .arg(inv.loopCheck.source));
    }
    const QString jsonFile = Report::jsonPath(inv.file);
    // Both names are checked up front, so that a long check is not carried out only to find that
    // its record cannot be kept.
    for (const QString &path : {inv.file, jsonFile})
        if (const QString refusal = fileRefusal(path); !refusal.isEmpty())
            return failWith(BadInput, refusal);
    if (!openLink())
        return PortFailed;

    // Taken before the first point. The record bears this time, and the reference's due date is
    // judged by its day, even when the check runs past midnight.
    const QDateTime started = QDateTime::currentDateTime();
    LoopCheck::LoopCheckJob job(options, clock);
    job.wallClock = wallClock;
    QString sourceFailure;
    bool live = false; // a live reading's line is on the terminal
    // Ends the line that sampled keeps overwriting, so the next message starts on a fresh one.
    // Does nothing when no reading is shown, so it may be called at any point.
    const auto endLive = [&] {
        if (live)
            err << '\n' << Qt::flush;
        live = false;
    };
    job.prompted = [&](const LoopCheck::Prompt &prompt) {
        endLive();
        if (program.isEmpty()) {
            err << prompt.text()
                << QStringLiteral(", then press Enter (s Enter skips, q Enter "
                                  "stops)")
                << Qt::endl;
            // Returns without an answer: the typed line is picked up later, in the callback given
            // to runJob.
            return;
        }
        QProcess source;
        // The program's standard output passes through to ours, while its standard error is kept
        // for the failure text below.
        source.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        source.start(program, {QString::number(prompt.station), QString::number(prompt.channel),
                               prompt.valueText(), prompt.signal.unit});
        // Waits without a time limit, as a source may need long to settle. The result is also
        // false when the program could not be started.
        const bool ran = source.waitForFinished(-1);
        if (ran && source.exitStatus() == QProcess::NormalExit && source.exitCode() == 0) {
            job.applied();
            return;
        }
        const QString said = QString::fromLocal8Bit(source.readAllStandardError()).trimmed();
        // Tells a program that did not start or crashed, where Qt has the reason, from one that
        // ended by itself with an exit code other than 0.
        sourceFailure = !ran || source.exitStatus() != QProcess::NormalExit
                            ? QStringLiteral("%1 did not finish (%2)")
                                  .arg(inv.loopCheck.source, source.errorString())
                            : QStringLiteral("%1 exited with %2")
                                  .arg(inv.loopCheck.source)
                                  .arg(source.exitCode());
        if (!said.isEmpty())
            sourceFailure += QStringLiteral(": ") + said;
        // Ends the check through the job and not through stopRequested: runJob returns Stopped
        // only for the latter or a cut-short exchange, and that end writes no files. The reason
        // waits in sourceFailure.
        job.stop();
    };
    job.sampled = [&](const LoopCheck::LiveReading &reading) {
        if (!showProgress)
            return;
        live = true;
        // Written over the previous reading by the carriage return; live records that the line is
        // still open.
        err << QStringLiteral("\r  reading %1  %2 ")
                   .arg(column(number(reading.value, 1), 8), stabilityMark(reading))
            << Qt::flush;
    };
    job.pointDone = [&](const LoopCheck::Channel &channel, const LoopCheck::Point &point) {
        endLive();
        err << QStringLiteral("CH%1 %2 %: %3 (%4)")
                   .arg(channel.channel)
                   .arg(point.percent)
                   .arg(number(point.reading), LoopCheck::resultText(point.result))
            << Qt::endl;
    };
    // Saves the station's settings before a trim and gives the job the path of the backup. An
    // empty path says that none was kept.
    job.beforeAdjusting = [&](const Config::SavedStation &saved) {
        QString error;
        const QString path = Config::writeBackup(
            saved, {QDateTime::currentDateTime(), portName, inv.line.baud}, error);
        if (path.isEmpty())
            err << "kt40ctl: the settings could not be backed up (" << error
                << "); nothing is adjusted" << Qt::endl;
        return path;
    };
    // runJob asks this before each exchange and between the steps of a pause, which makes it the
    // place to look for a typed answer without holding up the line. Answers are taken only while a
    // prompt is open and no source program does the work.
    const JobEnd end = runJob(job, link, port, inv.line, [&] {
        if (program.isEmpty() && job.prompt() && typedLine)
            answerPrompt(job, &LoopCheck::LoopCheckJob::applied);
        return stopRequested();
    });
    endLive();
    // Only a lost connection goes on to write a record of what was done. A port that fails to open
    // and a stop by the user leave no files.
    switch (end) {
    case JobEnd::PortFailed:
        return failWith(PortFailed,
                        QStringLiteral("port %1 cannot be opened; nothing written").arg(portName));
    case JobEnd::ConnectionLost:
        job.connectionLost();
        json[QStringLiteral("reason")] = QStringLiteral("connection lost");
        break;
    case JobEnd::Stopped:
        return failWith(Stopped, QStringLiteral("stopped; nothing written"));
    case JobEnd::Finished:
        break;
    }

    LoopCheck::Result result = job.result();
    result.at = started;
    result.tool = QStringLiteral("kt40ctl ") + QLatin1String(BuildConfig::Version);
    result.port = portName;
    result.line = lineSettingsText(inv.line);
    result.lineByGateway = !link.ratesMatter(port);
    result.by = inv.byName;
    result.site = inv.site;
    // The source program's failure is the real cause, so it replaces the problem the job reports.
    // It has to be set before the JSON and the PDF are made.
    if (!sourceFailure.isEmpty())
        result.problem = sourceFailure;
    result.exit = result.exitCode();
    const QJsonObject content = result.toJson();
    // The PDF is built in memory, so that both files go to RecordFile::write in one call, once
    // their contents are complete.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    Report::writeLoopCheckPdf(result, pdf);
    if (const QString error =
            RecordFile::write({{inv.file, pdf.data()},
                               {jsonFile, QJsonDocument(content).toJson(QJsonDocument::Indented)}},
                              existing());
        !error.isEmpty())
        return failWith(WriteFailed, error + QStringLiteral("; no loop check written"));

    lines << column(QStringLiteral("ch"), 5) + column(QStringLiteral("stage"), 10) +
                 column(QStringLiteral("point"), 9) + column(QStringLiteral("applied"), 11) +
                 column(QStringLiteral("expected"), 10) + column(QStringLiteral("reading"), 10) +
                 column(QStringLiteral("raw"), 6) + column(QStringLiteral("error"), 9) +
                 column(QStringLiteral("% span"), 9) + QStringLiteral("result");
    for (const LoopCheck::Channel &channel : result.channels) {
        for (const LoopCheck::Point &point : channel.asFound)
            lines << pointLine(channel.channel, "as found", point);
        for (const LoopCheck::Point &point : channel.asLeft)
            lines << pointLine(channel.channel, "as left", point);
        // Lists each calibration value written together with whether it was confirmed, in the
        // order kept by the job.
        if (!channel.adjustment.empty()) {
            QStringList writes;
            for (const LoopCheck::CalibrationWrite &write : channel.adjustment)
                writes << QStringLiteral("%1 (%2)")
                              .arg(write.written)
                              .arg(LoopCheck::confirmedText(write.confirmed));
            lines << QStringLiteral("CH%1 calibration %2 -> %3; written %4")
                         .arg(channel.channel)
                         .arg(number(channel.calibration.before, 0),
                              number(channel.calibration.after, 0),
                              writes.join(QStringLiteral(", ")));
        }
        // The last two texts go in with one call of arg, so a percent sign and digit inside the
        // problem text is not taken for a place to fill.
        lines << QStringLiteral("CH%1 %2%3")
                     .arg(channel.channel)
                     .arg(LoopCheck::verdictText(result.verdict(channel)),
                          channel.problem.isEmpty() ? QString()
                                                    : QStringLiteral(": ") + channel.problem);
    }
    for (const QString &warning :
         result.reference.warnings(result.tolerancePctSpan, started.date()))
        lines << QStringLiteral("warning: ") + warning;
    for (auto it = content.begin(); it != content.end(); ++it)
        json[it.key()] = it.value();
    // The paths are added after the copy, so they stand even if the content had keys of these
    // names.
    json[QStringLiteral("file")] = inv.file;
    json[QStringLiteral("json_file")] = jsonFile;
    lines << QStringLiteral("station %1: %2%3")
                 .arg(result.station)
                 .arg(LoopCheck::verdictText(result.verdict()),
                      result.problem.isEmpty() ? QString() : QStringLiteral(": ") + result.problem);
    lines << QStringLiteral("loop check written to %1 and %2").arg(inv.file, jsonFile);
    if (!result.problem.isEmpty() && result.exit != Done)
        err << "kt40ctl: " << result.problem << Qt::endl;
    return result.exit;
}

} // namespace Ctl
