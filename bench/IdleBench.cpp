// Idle CPU of the real kt40tool: kt40sim on a pseudo-terminal mapped to COM1, the tool started
// with a small driver preloaded (IdleDriver.cpp) that opens the port and puts the focus as a user
// leaves it, then nothing happens. The figure is the tool process's CPU time, utime + stime from
// /proc/PID/stat (all its threads), over windows of real time while this runner sleeps, so that
// what else the machine runs changes it as little as possible. The platform is the one in
// QT_QPA_PLATFORM (offscreen unless set); scripts/bench runs it offscreen and under Xvfb.
//
// Usage: kt40_bench_idle [seconds per window (60)] [windows with the caret in a text box (3)]
// The other cases (focus where the click left it, on a button, port closed) get one window each.

#include "BenchSupport.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <unistd.h>

namespace
{

constexpr int SettleMs = 2000;
constexpr double GoalPercent = 0.25;

struct Case
{
    const char *port;
    const char *focus;
    const char *label;
};

// utime + stime of a process, in milliseconds; negative when it is gone.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold blanks; the fields after it are state (3) ... utime (14), stime (15).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

QString load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

// Starts the tool for one case and measures `windows` windows; empty on failure.
std::vector<double> measure(const Case &c, int seconds, int windows, QStringList &loads)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KT40_IDLEDRIVER_PATH));
    environment.insert(QStringLiteral("KT40_IDLE_PORT"), QString::fromLatin1(c.port));
    environment.insert(QStringLiteral("KT40_IDLE_FOCUS"), QString::fromLatin1(c.focus));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KT40TOOL_PATH), {});
    QByteArray ready;
    while (!ready.startsWith("ready") && tool.waitForReadyRead(15000)) {
        while (tool.canReadLine()) {
            const QByteArray line = tool.readLine().trimmed();
            if (line.startsWith("ready") || line.startsWith("failed"))
                ready = line;
        }
        if (ready.startsWith("failed"))
            break;
    }
    std::vector<double> percents;
    if (!ready.startsWith("ready")) {
        say(QStringLiteral("  %1: the tool did not get ready: %2")
                .arg(QString::fromUtf8(c.label), QString::fromLatin1(ready)));
        return percents;
    }
    say(QStringLiteral("  %1: focus on %2")
            .arg(QString::fromUtf8(c.label), QString::fromLatin1(ready.mid(6))));
    QThread::msleep(SettleMs);
    for (int i = 0; i < windows; ++i) {
        const QString loadBefore = load();
        const double cpu = processCpuMs(tool.processId());
        const double start = nowMs();
        QThread::sleep(static_cast<unsigned long>(seconds));
        const double used = processCpuMs(tool.processId()) - cpu;
        const double percent = used * 100.0 / (nowMs() - start);
        if (cpu < 0 || used < 0) {
            say(QStringLiteral("  the tool ended during the window"));
            return {};
        }
        percents.push_back(percent);
        loads << loadBefore + QStringLiteral("-") + load();
    }
    tool.kill();
    tool.waitForFinished(5000);
    return percents;
}

} // namespace

int main(int argc, char **argv)
{
    usePrivateConfigHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int windows = argc > 2 ? std::atoi(argv[2]) : 3;

    SimProcess sim(1);
    if (!sim.start({QStringLiteral("--still")})) {
        say(QStringLiteral("kt40sim: ") + sim.errorText());
        return 1;
    }
    const Case cases[] = {
        {"open", "text", "port open, caret in a text box"},
        {"open", "fell", "port open, focus where the click on 打开 left it"},
        {"open", "button", "port open, focus on a button"},
        {"closed", "text", "port closed, caret in a text box"},
    };
    say(QStringLiteral("== idle, real kt40tool, platform %1, %2 s windows, utime+stime of the "
                       "process (%ofcore); load average before-after each window")
            .arg(qEnvironmentVariable("QT_QPA_PLATFORM"))
            .arg(seconds));
    double goalMedian = -1;
    for (const Case &c : cases) {
        QStringList loads;
        const bool goalCase = &c == &cases[0];
        const std::vector<double> percents = measure(c, seconds, goalCase ? windows : 1, loads);
        if (percents.empty())
            return 1;
        QStringList each;
        for (double p : percents)
            each << QString::number(p, 'f', 3);
        const Summary s = summarize(percents);
        say(QStringLiteral("    %ofcore %1 (windows: %2; load %3)")
                .arg(s.median, 0, 'f', 3)
                .arg(each.join(QStringLiteral(", ")), loads.join(QStringLiteral(", "))));
        if (goalCase)
            goalMedian = s.median;
    }
    say(QStringLiteral("  goal: < %1 % of a core with the port open and the caret in a text box: %2")
            .arg(GoalPercent)
            .arg(goalMedian < GoalPercent ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return 0;
}
