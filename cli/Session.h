#pragma once

#include "cli/CommandLine.h"
#include "config/ApplyFile.h"
#include "config/ApplyJob.h"
#include "config/ConfigFile.h"
#include "config/SettingTable.h"
#include "config/SettingsJob.h"
#include "platform/RecordFile.h"
#include "report/LineFindings.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

class Clock;

namespace Live
{
struct ChannelSample;
}

namespace Ctl
{

// The named settings and their files are shared with the window.
using namespace Config;

class MasterLink;
struct Received;

// "9600 8N1", as a document's header names the line.
QString lineSettingsText(const LineSettings &line);

// One run of kt40ctl's command over a master link: checks what it can before opening the port,
// then talks to the module and prints a table or one JSON object. Returns the exit status.
class Session
{
public:
    // port: the port number to open (for a search, the only one to try; 0 tries COM1-COM16).
    // portName names it in the output.
    Session(const Invocation &invocation, MasterLink &link, const Clock &clock, int port,
            const QString &portName, QTextStream &out, QTextStream &err);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int run();

    // Asked by watch before each sample and while it waits for the next; true ends it, after
    // the sample on the line, with its summary.
    std::function<bool()> stopRequested = [] { return false; };
    // The wall clock that dates watch's samples.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };
    // scan: its progress on standard error (for a terminal only).
    bool showProgress = false;
    // loopcheck: a line the engineer typed (Enter, "s", "q"), asked while a point waits; nullopt
    // while none has come.
    std::function<std::optional<QString>()> typedLine;
    // loopcheck and commission: no line will come any more (the input ended).
    std::function<bool()> inputEnded = [] { return false; };

private:
    // A line typed at a job's prompt: "q" stops the job, "s" skips, any other goes on; an input
    // that ended ends it.
    template <class Job> void answerPrompt(Job &job, void (Job::*goOn)())
    {
        if (const std::optional<QString> typed = typedLine()) {
            if (*typed == QLatin1String("q"))
                job.stop();
            else if (*typed == QLatin1String("s"))
                job.skip();
            else
                (job.*goOn)();
        } else if (inputEnded()) {
            job.inputEnded();
        }
    }

    struct Reply {
        int exit = 0;
        ByteArray frame;
        QString error;
        // The clock's tick when the request answered (or tried last) went out.
        std::uint32_t sentAt = 0;
    };

    bool openLink();
    // Why the port did not open, as ": why" (also the JSON reason); empty when unknown.
    QString openFailureText();
    // timeoutMs 0: the --timeout.
    Reply transact(const Request &request, int timeoutMs = 0);
    static QString misfitText(const ByteArray &request, const Received &received, int timeoutMs);
    static Reply undecodable(const QString &what, const ByteArray &frame);
    int fail(const Reply &reply);
    int failWith(int exit, const QString &message);
    static QString broadcastRefused();
    // Sends a request to station 0 and takes no reply as its answer; false when it did not go
    // out whole (the port failed).
    bool sendUnconfirmed(const Request &request);
    void addValue(const QString &name, const QString &value);
    void traceTo(QTextStream &stream);
    int finish(int exit);

    int read();
    int write();
    int raw();
    int reset();
    int restart();
    int search();
    int watch();
    // Checks --csv FILE as --append and --force say, before anything is sent; an empty text
    // when it may be written (from its start when needsHeader), else why not.
    QString checkCsv(QFile &csv, bool &needsHeader) const;
    // Whether a file written after the job may replace an existing one (--force).
    RecordFile::Existing existing() const;
    // Why path may not be written, said before anything is sent; empty when it may.
    QString fileRefusal(const QString &path) const;
    // In ConfigCommands.cpp.
    int apply();
    int save();
    int verify();
    // The rows of an apply or a verify: the file's value and the module's under the given
    // names, and what a row that matches says.
    void addWriteRows(const std::vector<WriteRow> &rows);
    void addRows(const std::vector<CompareRow> &rows, const QString &fileName,
                 const QString &moduleName, const QString &sameText);
    int runSettingsJob(SettingsJob &job);
    // The checked settings file of apply or verify; nullopt, its errors reported, when a line
    // is bad or it sets nothing.
    std::optional<ApplyPlan> checkedFile(const QString &verb);
    // A file's bad lines on standard error (the first ones of many) and in the JSON's error.
    void reportFileErrors(const QStringList &errors);
    static bool toBroadcast(const ApplyPlan &plan);
    int applyUnconfirmed(const ApplyPlan &plan);
    int scan();       // in ScanCommand.cpp
    int report();     // in ReportCommand.cpp
    int loopCheck();  // in LoopCheckCommand.cpp
    int commission(); // in CommissionCommand.cpp
    int lineTest();   // in LineTestCommand.cpp
    // The stations a scan of inv.scan finds at the line's rate and what else it finds; nullopt,
    // its failure reported as the exit status in exit, when the scan did not end.
    std::optional<Report::ScannedLine> scannedLine(int &exit);

    std::optional<QString> readSetting(const Setting &setting, int station, Reply &failure);
    std::optional<QString> readBack(const Setting &setting, const Request &written, int station,
                                    Reply &failure);
    // Waits until `due` ms after `start` on the clock; false when a stop is asked meanwhile.
    bool waitUntil(std::uint32_t start, std::int64_t due);
    // time: when the sample's request went out, on the wall clock.
    void printSample(const QDateTime &time, double elapsed, const Live::ChannelSample &sample);

    const Invocation &inv;
    MasterLink &link;
    const Clock &clock;
    int port;
    QString portName;
    QTextStream &out;
    QTextStream &err;
    QJsonObject json;
    QJsonObject values;
    QJsonObject statuses; // of the values that are null
    QStringList lines;
};

} // namespace Ctl
