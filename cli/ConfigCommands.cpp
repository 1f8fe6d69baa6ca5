// kt40ctl save and verify: the configuration file jobs of config/ over the master link.

#include "cli/Column.h"
#include "cli/ExitCode.h"
#include "cli/JobDriver.h"
#include "cli/Session.h"
#include "config/ApplyFile.h"
#include "config/ApplyJob.h"
#include "config/ConfigFile.h"
#include "config/ModuleBackup.h"
#include "config/SaveJob.h"
#include "config/ValueJson.h"
#include "config/VerifyJob.h"
#include "frames/FrameCodec.h"
#include "platform/RecordFile.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace Ctl
{

namespace
{
// A file with more bad lines than this (a binary file) shows only the first of them.
constexpr qsizetype ShownFileErrors = 10;
} // namespace

// Runs a settings job to its end and turns the outcome into an exit code, with the message already
// reported. Done means that the exchanges succeeded, not that the values match: callers check
// differences() themselves. The wait and the retries have to be set before runJob starts the first
// exchange.
int Session::runSettingsJob(SettingsJob &job)
{
    job.waitMs = inv.timeoutMs;
    job.retries = inv.retries;
    switch (runJob(job, link, port, inv.line, stopRequested)) {
    case JobEnd::PortFailed:
        return failWith(PortFailed, QStringLiteral("port %1 cannot be opened").arg(portName));
    case JobEnd::ConnectionLost:
        json[QStringLiteral("reason")] = QStringLiteral("connection lost");
        return failWith(PortFailed, QStringLiteral("connection lost on %1 after %2 exchanges")
                                        .arg(portName, QString::number(job.done())));
    case JobEnd::Stopped:
        return failWith(NoReply, QStringLiteral("stopped after %1 exchanges").arg(job.done()));
    case JobEnd::Finished:
        break;
    }
    // Finished only says that the job has no more to do; it may have given up on a failed
    // exchange, which failure() then holds.
    if (!job.failure())
        return Done;
    const JobFailure &failure = *job.failure();
    // A reply that did arrive is shown in hex, as its bytes say more than the kind of failure.
    // With no reply the wait is named instead: a timeout of 500 adds " within 500 ms".
    QString text = failure.text() + QStringLiteral(" on ") + portName;
    if (!failure.reply.empty())
        text += QStringLiteral(": ") + GetHEXString(failure.reply);
    else if (failure.kind == JobFailure::Kind::NoReply)
        text += QStringLiteral(" within %1 ms").arg(inv.timeoutMs);
    // An exception means that the module is there and declined the request, so scripts get 3 for
    // it; the other failures give 1.
    const int exit = failure.kind == JobFailure::Kind::Exception ? Exception : NoReply;
    return fail({exit, failure.reply, text});
}

// Returns a plan with at least one setting, or nothing once the reason has been reported, so
// callers just return BadInput. It works on the file alone and runs before the port is opened. The
// verb goes into the message for a file without settings.
std::optional<ApplyPlan> Session::checkedFile(const QString &verb)
{
    ApplyPlan plan = readApplyFile(inv.file, inv.address);
    // As the window does: the station asked for gets its own section, or the file's only one.
    if (plan.errors.isEmpty() && inv.addressGiven) {
        plan = planForStation(plan, inv.address);
        // The test for no stations has to come first, as front() on an empty list is undefined.
        if (plan.stations.empty() || plan.stations.front().entries.empty()) {
            failWith(BadInput, inv.file + QStringLiteral(": no settings for station %1")
                                              .arg(inv.address));
            return std::nullopt;
        }
    }
    // A file with 14 bad lines shows the first ten and then "4 more bad lines". The JSON error
    // holds the same first ten, joined by line breaks, without the count.
    if (!plan.errors.isEmpty()) {
        for (const QString &error : plan.errors.mid(0, ShownFileErrors))
            err << "kt40ctl: " << error << Qt::endl;
        if (plan.errors.size() > ShownFileErrors)
            err << "kt40ctl: " << inv.file << ": " << plan.errors.size() - ShownFileErrors
                << " more bad lines" << Qt::endl;
        json[QStringLiteral("error")] = plan.errors.mid(0, ShownFileErrors).join(QLatin1Char('\n'));
        return std::nullopt;
    }
    // all_of is true for an empty list, so a file without any section is refused here as well as
    // one whose sections are all empty. One station with a setting is enough to go on.
    if (std::all_of(plan.stations.begin(), plan.stations.end(),
                    [](const ApplyStation &station) { return station.entries.empty(); })) {
        failWith(BadInput,
                 inv.file + QStringLiteral(": nothing to %1 (no setting in it)").arg(verb));
        return std::nullopt;
    }
    return plan;
}

// Reads the settings of the addresses asked for and writes them to one file. The file is written
// after the whole job has succeeded, so a station that fails part of the way leaves no file with
// some of the stations missing.
int Session::save()
{
    // Refused before anything is sent, as the window asks before it replaces a file.
    if (const QString refusal = fileRefusal(inv.file); !refusal.isEmpty())
        return failWith(BadInput, refusal);
    if (!openLink())
        return PortFailed;
    SaveJob job(inv.addresses);
    if (const int exit = runSettingsJob(job); exit != Done)
        return exit;
    const SaveHeader header{QDateTime::currentDateTimeUtc(), portName, inv.line.baud};
    // The error text is empty on success. The table and the JSON rows are built after this point,
    // so they describe stations that are in the file.
    if (const QString error = RecordFile::write(
            {{inv.file, configText(job.stations(), header, inv.lineSettings).toUtf8()}},
            existing());
        !error.isEmpty())
        return failWith(WriteFailed, error + QStringLiteral("; nothing saved"));
    QJsonArray stations;
    lines << column(QStringLiteral("station"), 9) + column(QStringLiteral("id"), 8) +
                 QStringLiteral("settings");
    for (const SavedStation &station : job.stations()) {
        QJsonObject status;
        // A fresh status goes with each row: valueJson() and settingsJson() are handed it while
        // the values are converted, so addStatus() has to come after both.
        QJsonObject row{
            {QStringLiteral("station"), station.station},
            {QStringLiteral("id"), valueJson(station.id, QStringLiteral("id"), status)}};
        row[QStringLiteral("settings")] = settingsJson(station.values, status);
        addStatus(row, status);
        stations.append(row);
        lines << column(QString::number(station.station), 9) + column(station.id, 8) +
                     QString::number(station.values.size());
    }
    lines << QStringLiteral("saved to ") + inv.file;
    json[QStringLiteral("file")] = inv.file;
    json[QStringLiteral("stations")] = stations;
    return Done;
}

// Adds one table line and one JSON object per compared setting. The two names serve both as column
// headings and as JSON keys, so they must differ from each other and from "station", "name",
// "line" and "same": a JSON object keeps one value per key.
void Session::addRows(const std::vector<CompareRow> &rows, const QString &fileName,
                      const QString &moduleName, const QString &sameText)
{
    QJsonArray results;
    int differences = 0;
    lines << column(QStringLiteral("station"), 9) + column(QStringLiteral("name"), 12) +
                 column(fileName, 10) + column(moduleName, 10) + QStringLiteral("result");
    for (const CompareRow &row : rows) {
        // Counted from the same rows that are listed, so the JSON total agrees with the DIFFERS
        // lines: three rows with one not the same give 1.
        differences += row.same ? 0 : 1;
        QJsonObject status;
        QJsonObject result{{QStringLiteral("station"), row.station},
                           {QStringLiteral("name"), row.setting->name},
                           {QStringLiteral("line"), row.line},
                           {fileName, valueJson(row.file)},
                           {moduleName, valueJson(row.module, moduleName, status)},
                           {QStringLiteral("same"), row.same}};
        addStatus(result, status);
        results.append(result);
        lines << column(QString::number(row.station), 9) + column(row.setting->name, 12) +
                     column(row.file, 10) + column(row.module, 10) +
                     (row.same ? sameText : QStringLiteral("DIFFERS"));
    }
    json[QStringLiteral("results")] = results;
    json[QStringLiteral("differences")] = differences;
}

// True as soon as one section is for station 0, even among others; a plan without stations gives
// false.
bool Session::toBroadcast(const ApplyPlan &plan)
{
    return std::any_of(plan.stations.begin(), plan.stations.end(),
                       [](const ApplyStation &station) { return station.station == 0; });
}

// Writes the file's settings to the modules. A file for station 0 takes a path of its own, without
// backups or reading back. Otherwise the job's rows, backups and changes are reported whether or
// not it succeeded, because a failed run may already have changed a module.
int Session::apply()
{
    const std::optional<ApplyPlan> plan = checkedFile(QStringLiteral("apply"));
    if (!plan)
        return BadInput;
    // A write to station 0 reaches every module on the line, so it needs the explicit broadcast
    // option as well as the section in the file.
    if (toBroadcast(*plan) && !inv.broadcast)
        return failWith(BadInput, broadcastRefused());
    // With this refused, applyUnconfirmed() gets a plan with station 0 alone, and confirmed and
    // unconfirmed writes are not mixed in one report.
    if (toBroadcast(*plan) && plan->stations.size() > 1)
        return failWith(BadInput, inv.file + QStringLiteral(": section [0] goes to every module; "
                                                          "apply it alone, in a file of its own"));
    if (!openLink())
        return PortFailed;
    if (toBroadcast(*plan))
        return applyUnconfirmed(*plan);
    ApplyJob job(*plan, inv.sendAll ? ApplyJob::Sending::All : ApplyJob::Sending::Differing);
    QJsonArray backups;
    QStringList backupLines;
    // Kept before the first write to a station: applying it undoes the write.
    job.beforeWriting = [&](const SavedStation &station) {
        // Returning false tells the job that this station has no backup; true comes after the path
        // has been noted for both the JSON and the table.
        QString error;
        const QString path = writeBackup(
            station, {QDateTime::currentDateTimeUtc(), portName, inv.line.baud}, error);
        if (path.isEmpty()) {
            err << "kt40ctl: backup of station " << station.station << ": " << error << Qt::endl;
            return false;
        }
        backups.append(path);
        backupLines << QStringLiteral("backup of station %1: %2").arg(station.station).arg(path);
        return true;
    };
    // The exit code is kept and not acted on yet: the rows, the backups and the lists of changes
    // are added first, as they are needed most after a failure.
    const int exit = runSettingsJob(job);
    addWriteRows(job.rows());
    lines << backupLines;
    json[QStringLiteral("backups")] = backups;
    // Settings known to have changed are kept apart from those whose write may or may not have
    // taken effect, so that a broken run does not claim either result for the second group.
    const QStringList changed = job.changed();
    const QStringList unknown = job.mayHaveChanged();
    json[QStringLiteral("changed")] = QJsonArray::fromStringList(changed);
    json[QStringLiteral("unknown")] = QJsonArray::fromStringList(unknown);
    const QString changedText = changed.isEmpty()
                                    ? QStringLiteral("no setting changed")
                                    : QStringLiteral("%1 setting(s) changed: %2")
                                          .arg(changed.size())
                                          .arg(changed.join(QStringLiteral(", ")));
    if (exit != Done) {
        QStringList done;
        if (!changed.isEmpty())
            done << changedText;
        if (!unknown.isEmpty())
            done << QStringLiteral("%1 setting(s) may have changed: %2")
                        .arg(unknown.size())
                        .arg(unknown.join(QStringLiteral(", ")));
        // Partial needs both the job's own word and at least one setting to name, so a run that
        // failed before changing anything is not reported as partial.
        json[QStringLiteral("partial")] = job.partial() && !done.isEmpty();
        if (!done.isEmpty())
            err << "kt40ctl: partial write: " << done.join(QStringLiteral("; ")) << Qt::endl;
        return exit;
    }
    json[QStringLiteral("partial")] = false;
    lines << changedText;
    // Reached after a run without failures: the writes went through, yet some values read back are
    // not those of the file. A failed run has returned its own code above, so Differs does not
    // hide it.
    if (job.differences() > 0)
        return failWith(Differs,
                        QStringLiteral("%1 setting(s) read back differ").arg(job.differences()));
    return Done;
}

// Lists what was held before, what was sent and what was read back for each setting. Rows that
// were not reached are listed too, so the table covers a run that broke off.
void Session::addWriteRows(const std::vector<WriteRow> &rows)
{
    QJsonArray results;
    lines << column(QStringLiteral("station"), 9) + column(QStringLiteral("name"), 12) +
                 column(QStringLiteral("before"), 10) + column(QStringLiteral("written"), 10) +
                 column(QStringLiteral("read"), 10) + QStringLiteral("result");
    for (const WriteRow &row : rows) {
        // The written column shows the file's value just for rows that went out. An Unchanged or
        // NotReached row gets "-" there in the table, while the JSON still gives the file's value
        // under "file".
        const bool sent = row.sent != WriteRow::Sent::Unchanged &&
                          row.sent != WriteRow::Sent::NotReached;
        const QString written = sent ? row.file : QString();
        QJsonObject status;
        QJsonObject result{
            {QStringLiteral("station"), row.station},
            {QStringLiteral("name"), row.setting->name},
            {QStringLiteral("line"), row.line},
            {QStringLiteral("file"), valueJson(row.file)},
            {QStringLiteral("before"), valueJson(row.before, QStringLiteral("before"), status)},
            {QStringLiteral("written"), valueJson(written)},
            {QStringLiteral("read"), valueJson(row.after, QStringLiteral("read"), status)},
            {QStringLiteral("result"), row.result()},
            {QStringLiteral("same"), row.same}};
        addStatus(result, status);
        results.append(result);
        const auto shown = [](const QString &text) {
            return text.isEmpty() ? QStringLiteral("-") : text;
        };
        lines << column(QString::number(row.station), 9) + column(row.setting->name, 12) +
                     column(shown(row.before), 10) + column(shown(written), 10) +
                     column(shown(row.after), 10) + row.result();
    }
    json[QStringLiteral("results")] = results;
    // A row is left out of the count if it is Unchanged, or if it was touched and read back the
    // same. One Unchanged row, one touched and the same and one touched but not the same give 1.
    // The exit code of apply() rests on job.differences(), not on this count.
    json[QStringLiteral("differences")] = static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const WriteRow &row) {
            return row.sent != WriteRow::Sent::Unchanged && !(row.touched() && row.same);
        }));
}

// Sends the writes for station 0 one after another without reading anything back, so the best
// result a row can have is "sent, not confirmed".
int Session::applyUnconfirmed(const ApplyPlan &plan)
{
    QJsonArray results;
    lines << column(QStringLiteral("station"), 9) + column(QStringLiteral("name"), 12) +
                 column(QStringLiteral("written"), 10) + QStringLiteral("result");
    bool portFailed = false;
    for (const ApplyStation &station : plan.stations) {
        for (const ApplyEntry &entry : station.entries) {
            // After a write that could not go out, the rest is not sent either.
            portFailed = portFailed || !sendUnconfirmed(entry.request);
            // portFailed stays set once a send fails. With three settings and a failure at the
            // second, the first reads "sent, not confirmed" and the other two "not sent".
            const QString result = portFailed ? QStringLiteral("not sent")
                                              : QStringLiteral("sent, not confirmed");
            // "file" keeps the value that was meant to go out, while "written" is null for a row
            // that was not sent, so a script can tell the two apart.
            results.append(QJsonObject{{QStringLiteral("station"), station.station},
                                       {QStringLiteral("name"), entry.setting->name},
                                       {QStringLiteral("line"), entry.line},
                                       {QStringLiteral("file"), valueJson(fileValue(entry))},
                                       {QStringLiteral("written"),
                                        portFailed ? QJsonValue() : valueJson(fileValue(entry))},
                                       {QStringLiteral("result"), result}});
            lines << column(QString::number(station.station), 9) +
                         column(entry.setting->name, 12) + column(fileValue(entry), 10) + result;
        }
    }
    json[QStringLiteral("results")] = results;
    json[QStringLiteral("confirmed")] = false;
    // Reported after the loop, so the rows also list the settings that were held back.
    if (portFailed)
        return failWith(PortFailed,
                        QStringLiteral("a write to station 0 could not be sent on %1").arg(portName));
    return Done;
}

// Compares the file with the modules and writes nothing to them. The file is checked, and station
// 0 refused, before the port is opened.
int Session::verify()
{
    const std::optional<ApplyPlan> plan = checkedFile(QStringLiteral("verify"));
    if (!plan)
        return BadInput;
    if (toBroadcast(*plan))
        return failWith(BadInput,
                        QStringLiteral("station 0 is the broadcast address: any module on the "
                                       "line may answer a read from it, so it cannot be "
                                       "verified; give the module's own --address"));
    if (!openLink())
        return PortFailed;
    VerifyJob job(*plan);
    const int exit = runSettingsJob(job);
    // The rows go in before the exit code is looked at, so a run that breaks off still shows the
    // comparisons the job has.
    addRows(job.rows(), QStringLiteral("file"), QStringLiteral("module"), QStringLiteral("same"));
    if (exit != Done)
        return exit;
    // A job that ran to its end can still find differences; those give Differs, 5, while a failed
    // exchange has already returned its own code.
    if (job.differences() > 0)
        return failWith(
            Differs,
            QStringLiteral("%1 setting(s) differ from %2").arg(job.differences()).arg(inv.file));
    return Done;
}

} // namespace Ctl
