#pragma once

#include "cli/CommissionOptions.h"
#include "cli/LoopCheckOptions.h"
#include "cli/MasterLink.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace Ctl
{

enum class Command {
    Read,
    Write,
    Raw,
    Reset,
    Restart,
    Search,
    Watch,
    Apply,
    Save,
    Verify,
    Scan,
    Report,
    LoopCheck,
    Commission,
    LineTest,
    Help
};

// What scan covers: station addresses, rates (empty: the port's) and the wait for a reply.
struct ScanRange {
    int from = 1;
    int to = 247;
    std::vector<int> rates;
    std::optional<int> waitMs;
    QString optionGiven; // the last scan option on the command line
};

struct Invocation {
    QString port; // "COM3" or a device path; empty for a search of every port
    LineSettings line;
    int address = 1; // reset: 0 (broadcast) unless --address gives one
    bool addressGiven = false;
    std::vector<int> addresses{1}; // save, report: every station of --address LIST
    bool lineSettings = false;     // save: write the line settings, not comments
    int timeoutMs = 1000;
    int retries = 0;
    bool json = false;
    bool trace = false;     // every frame on standard error
    bool broadcast = false; // write, apply: station 0 asked for, sent unconfirmed
    bool sendAll = false;   // apply: write every setting, not only those that differ
    Command command = Command::Help;
    QStringList names;            // read: setting names, all when empty
    QString name;                 // write
    QString value;                // write
    int channel = -1;             // raw: position 0..3
    double intervalSeconds = 1.0; // watch, report
    QString countGiven;           // --count as given; what it counts is the command's
    int count = 0;                // watch: samples, 0 until stopped; linetest: requests
    QString csvPath;              // watch; "-" for standard output
    bool csvAppend = false;       // watch: add to an existing CSV with the same header
    bool csvForce = false;        // watch: replace an existing CSV; save: an existing file
    QString wait;                 // --wait as given; its meaning is the command's
    double resetWaitSeconds = 0;  // reset: send the reset again until accepted, this long
    QString file;                 // apply, save, verify, report
    ScanRange scan;
    double reportSeconds = 10; // report: how long each station is sampled
    QString expectPath;        // report: the expectation file
    QString byName;            // report: who made it
    QString site;              // report
    bool reportScan = false;   // report: the stations a scan finds
    // report: loop checks done earlier, one per station
    QStringList loopCheckPaths;
    // report: a line test's result, for the line section; a bring-up's, for its section and
    // the plan's tags
    QString lineTestPath;
    QString commissionPath;
    LoopCheckArgs loopCheck; // loopcheck
    CommissionArgs commission;  // commission
    bool intervalGiven = false; // watch, report, loopcheck: --interval was given
    QString resultPath;         // commission, linetest: --result FILE.json
};

// "--csv -": the CSV goes to standard output.
inline bool csvToStandardOutput(const Invocation &inv)
{
    return inv.csvPath == QLatin1String("-");
}

// The invocation, or the message of the first error (exit status 2). Names and values of
// `read` and `write` are checked here, before anything is opened.
struct ParsedCommandLine {
    std::optional<Invocation> invocation;
    QString error;
};
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// The port number of "COMn" (1..100), nullopt for a device path.
std::optional<int> comPortNumber(const QString &port);

QString helpText();

} // namespace Ctl
