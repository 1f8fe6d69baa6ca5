#pragma once

#include "cli/MasterLink.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace Ctl
{

enum class Command { Read, Write, Raw, Reset, Restart, Search, Watch, Apply, Scan, Help };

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
    int address = 1;
    int timeoutMs = 1000;
    int retries = 0;
    bool json = false;
    Command command = Command::Help;
    QStringList names;            // read: setting names, all when empty
    QString name;                 // write
    QString value;                // write
    int channel = -1;             // raw: position 0..3
    double intervalSeconds = 1.0; // watch
    int count = 0;                // watch: samples, 0 until stopped
    QString csvPath;              // watch
    QString file;                 // apply
    ScanRange scan;
};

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
