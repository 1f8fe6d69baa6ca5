// Start-up: from process start to the main window shown, minus the splash's 1.5 s, with 100
// ports probed.
//
// The runner maps COM1-n to pseudo-terminals it holds open (n = 4 unless given, as a PC with
// four serial ports) and the rest of COM1-100 to paths that do not exist, then starts the real
// kt40tool with a small watcher preloaded (StartWatch.cpp): it reports, on the monotonic clock,
// when the application object exists and when the splash and the main window are shown and first
// painted. The runner takes the time just before it starts the tool, so loading the program and
// its libraries counts.
//
// Besides, the runner times the probe of the 100 ports alone (cComm::GetComPortList on the
// production serial layer).

#include "BenchSupport.h"
#include "SimProcess.h"
#include "serial/cComm.h"

#include <QApplication>
#include <QDir>
#include <QProcess>

#include <cstdlib>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace
{

constexpr int Ports = 100;
constexpr double SplashMs = 1500;

// Opens a pseudo-terminal pair and returns the device of its terminal side; the master stays
// open for the life of the runner.
QString openPseudoTerminal()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return {};
    return QString::fromLocal8Bit(ptsname(master));
}

void mapPorts(const QString &configHome, int pseudoTerminals)
{
    for (int port = 1; port <= Ports; ++port) {
        QString path;
        if (port <= pseudoTerminals)
            path = openPseudoTerminal();
        if (path.isEmpty())
            path = QDir(configHome).filePath(QStringLiteral("missing/ttyNONE%1").arg(port));
        SimProcess::mapPort(port, path);
    }
}

void probeAlone(int count)
{
    std::vector<double> times, openable, missing;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        ProductionPlatform production;
        cComm comm(production.qtSerial, production.clock);
        std::vector<std::int32_t> list;
        const double start = nowMs();
        found = comm.GetComPortList(list);
        times.push_back(nowMs() - start);
        // The same open and close, port by port.
        for (int port = 1; port <= Ports; ++port) {
            const double t = nowMs();
            const bool opened = production.qtSerial.sio_open(port) == 0;
            production.qtSerial.sio_close(port);
            (opened ? openable : missing).push_back(nowMs() - t);
        }
    }
    say(QStringLiteral("  probe of %1 ports alone (%2 openable)  ").arg(Ports).arg(found) +
        describe(summarize(times)));
    say(QStringLiteral("    open and close, a pseudo-terminal  ") + describe(summarize(openable), 3));
    say(QStringLiteral("    open and close, a missing path     ") + describe(summarize(missing), 3));
}

int runner(const QString &program, int count, int pseudoTerminals)
{
    std::vector<double> toApp, toSplashMade, toSplash, mainPart, startUp, painted, rss;
    for (int i = 0; i < count; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double start = nowMs();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KT40_STARTWATCH_PATH));
        process.setProcessEnvironment(environment);
        process.start(program, {});
        if (!process.waitForFinished(15000) || process.exitCode() != 0) {
            say(QStringLiteral("kt40tool did not start and show its window: ") +
                QString::fromLocal8Bit(process.readAllStandardOutput()));
            return 1;
        }
        std::map<QString, double> at;
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                at[QString::fromLatin1(parts[0])] = parts[1].toDouble();
        }
        toApp.push_back(at["application"] - start);
        toSplashMade.push_back(at["splash-shown"] - at["application"]);
        toSplash.push_back(at["splash-shown"] - start);
        mainPart.push_back(at["main-shown"] - at["splash-shown"] - SplashMs);
        startUp.push_back(at["main-shown"] - start - SplashMs);
        painted.push_back(at["main-painted"] - start - SplashMs);
        rss.push_back(at["rss-kib"] / 1024.0);
    }
    const Summary s = summarize(startUp);
    say(QStringLiteral("== start-up, %1 ports probed (%2 pseudo-terminals, %3 missing paths), "
                       "platform %4")
            .arg(Ports)
            .arg(pseudoTerminals)
            .arg(Ports - pseudoTerminals)
            .arg(qEnvironmentVariable("QT_QPA_PLATFORM")));
    say(QStringLiteral("  process start to splash shown        ") + describe(summarize(toSplash)));
    say(QStringLiteral("    to the application object made     ") + describe(summarize(toApp)));
    say(QStringLiteral("    then fonts, platform, splash made and shown ") +
        describe(summarize(toSplashMade)));
    say(QStringLiteral("  splash shown + 1.5 s to main window shown (construction, probe, show) ") +
        describe(summarize(mainPart)));
    say(QStringLiteral("  process start to main window shown, minus 1.5 s   ") + describe(s));
    say(QStringLiteral("  process start to main window painted, minus 1.5 s ") +
        describe(summarize(painted)));
    say(QStringLiteral("  resident size at first paint (MiB)   ") + describe(summarize(rss)));
    probeAlone(count);
    say(QStringLiteral("  goal: shown < 150 ms after the splash's 1.5 s: %1")
            .arg(s.median < 150 ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString configHome = usePrivateConfigHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    const int pseudoTerminals = argc > 2 ? std::atoi(argv[2]) : 4;
    mapPorts(configHome, pseudoTerminals);
    return runner(QStringLiteral(KT40TOOL_PATH), count, pseudoTerminals);
}
