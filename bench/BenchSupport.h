#pragma once

// What the timing benchmarks share: the production platform with a recording message box, a
// private settings folder, an event loop that waits without polling, a watch on the event
// loop's busy stretches, and figures of the process itself.

#include "FakePlatform.h"
#include "platform/IniSettingsStore.h"
#include "platform/MonotonicClock.h"
#include "platform/PortMap.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialLibrary.h"
#include "platform/QtTimer.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

// The production serial layer, with the time its writes take.
class TimedSerialLibrary : public SerialLibrary
{
public:
    explicit TimedSerialLibrary(SerialLibrary &library) : library(library) {}

    int sio_open(int port) override { return library.sio_open(port); }
    int sio_close(int port) override { return library.sio_close(port); }
    int sio_ioctl(int port, int baud, int mode) override
    {
        return library.sio_ioctl(port, baud, mode);
    }
    int sio_flowctrl(int port, int mode) override { return library.sio_flowctrl(port, mode); }
    int sio_DTR(int port, int mode) override { return library.sio_DTR(port, mode); }
    int sio_RTS(int port, int mode) override { return library.sio_RTS(port, mode); }
    int sio_getbaud(int port) override { return library.sio_getbaud(port); }
    int sio_read(int port, std::uint8_t *buf, int len) override
    {
        return library.sio_read(port, buf, len);
    }
    int sio_write(int port, const std::uint8_t *buf, int len) override;
    int sio_SetWriteTimeouts(int port, int totalTimeoutMs) override
    {
        return library.sio_SetWriteTimeouts(port, totalTimeoutMs);
    }
    int sio_GetWriteTimeouts(int port, int &totalTimeoutMs) override
    {
        return library.sio_GetWriteTimeouts(port, totalTimeoutMs);
    }

    double lastWriteMs = 0;

private:
    SerialLibrary &library;
};

// The tool's production platform, but a message box is recorded instead of waiting for a click.
struct ProductionPlatform
{
    MonotonicClock clock;
    QtTimerFactory timers;
    IniSettingsStore settings{QStringLiteral("kt40tool")};
    PortMap portMap{settings};
    QtSerialLibrary qtSerial{portMap};
    TimedSerialLibrary serial{qtSerial};
    RecordingMessageBox messages;
    RecordingShellOpen shell;
    QtEventPump pump;

    Platform platform() { return Platform{clock, timers, serial, settings, messages, shell, pump}; }
};

// Points XDG_CONFIG_HOME at a new temporary folder (removed at exit). Call first in main(),
// before anything reads settings: QSettings reads the variable once per process.
QString usePrivateConfigHome();

// Milliseconds on the monotonic clock (the clock of QElapsedTimer and of the tool's tick count).
double nowMs();

// Runs the event loop until quit() or timeoutMs; true when quit() ended it. The loop sleeps
// between events, as the application's own loop does.
class Waiter
{
public:
    bool run(int timeoutMs);
    void quit() { loop.quit(); }

private:
    QEventLoop loop;
    bool timedOut = false;
};

// The application object of the benchmarks: it also times every event delivery from the event
// loop. The longest is how long the window could not react to the user; every timer tick, port
// notification and posted event of the tool is delivered so.
class BenchApplication : public QApplication
{
public:
    BenchApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;

    void resetWatch() { longest = 0; }
    double longestEventMs() const { return longest; }

private:
    int depth = 0;
    double longest = 0;
};

// CPU time (user + system) of this process so far, in milliseconds.
double cpuMs();
// Resident set size of this process, in KiB (VmRSS).
long residentKiB();

struct Summary
{
    double median = 0;
    double p90 = 0;
    double min = 0;
    double max = 0;
    std::size_t count = 0;
};
Summary summarize(std::vector<double> values);
// "median 12.3 (p90 14.0, min 11.2, max 20.1, n=30)"
QString describe(const Summary &s, int decimals = 1);
// Prints a line to standard output at once.
void say(const QString &line);

class SimProcess;
// Says why the bench stops ("FAILED: why"), stops its simulator first (std::exit runs no
// destructor of main's) and ends the process with status 1.
[[noreturn]] void failWith(const QString &why, SimProcess *simulator);
