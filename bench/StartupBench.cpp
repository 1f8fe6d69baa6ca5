// Start-up: from process start to the main window shown, minus the splash's 1.5 s, with 100
// ports probed.
//
// The runner maps COM1-n to pseudo-terminals it holds open (n = 4 unless given, as a PC with
// four serial ports) and the rest of COM1-100 to paths that do not exist, then starts itself again as a child that does exactly what the tool's main() does
// (application object, font substitutions, production platform, Module1::Main). The child
// watches the application's events and reports, on the monotonic clock, when the splash and the
// main window are shown and first painted. The runner takes the time just before it starts the
// child, so loading the program and its libraries counts.
//
// Besides, the runner times the probe of the 100 ports alone (cComm::GetComPortList on the
// production serial layer).

#include "BenchSupport.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/Module1.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "platform/QtPlatform.h"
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

// Reports the times of the first show and first paint of the splash and the main window.
class StartWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Paint)
            return false;
        const char *what = nullptr;
        if (qobject_cast<frmSplash *>(watched))
            what = type == QEvent::Show ? "splash-shown" : "splash-painted";
        else if (qobject_cast<frmMain *>(watched))
            what = type == QEvent::Show ? "main-shown" : "main-painted";
        if (what && !seen.contains(what)) {
            seen.append(what);
            say(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(nowMs(), 0, 'f', 3));
            if (type == QEvent::Paint && qobject_cast<frmMain *>(watched)) {
                say(QStringLiteral("rss-kib %1").arg(residentKiB()));
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
        return false;
    }

private:
    QStringList seen;
};

void mark(const char *what)
{
    say(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(nowMs(), 0, 'f', 3));
}

int child(int argc, char **argv)
{
    // The tool's main(), watched.
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    StartWatch watch;
    app.installEventFilter(&watch);
    installFontSubstitutions();
    mark("fonts");
    QtPlatform qtPlatform(QStringLiteral("kt40tool"));
    Platform platform = qtPlatform.platform();
    Module1::Main(platform);
    mark("splash-made");
    QTimer::singleShot(10000, &app, [] {
        say(QStringLiteral("timeout"));
        QCoreApplication::exit(1);
    });
    return app.exec();
}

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
    std::vector<double> toMain, toApp, toFonts, toSplashMade, toSplash, mainPart, startUp, painted,
        rss;
    for (int i = 0; i < count; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double start = nowMs();
        process.start(program, {QStringLiteral("--child")});
        if (!process.waitForFinished(15000) || process.exitCode() != 0) {
            say(QStringLiteral("start-up child failed: ") +
                QString::fromLocal8Bit(process.readAllStandardOutput()));
            return 1;
        }
        std::map<QString, double> at;
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                at[QString::fromLatin1(parts[0])] = parts[1].toDouble();
        }
        toMain.push_back(at["main"] - start);
        toApp.push_back(at["application"] - at["main"]);
        toFonts.push_back(at["fonts"] - at["application"]);
        toSplashMade.push_back(at["splash-made"] - at["fonts"]);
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
    say(QStringLiteral("    process start to main()            ") + describe(summarize(toMain)));
    say(QStringLiteral("    application object                 ") + describe(summarize(toApp)));
    say(QStringLiteral("    font substitutions                 ") + describe(summarize(toFonts)));
    say(QStringLiteral("    platform, splash made              ") +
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
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    const QString configHome = usePrivateConfigHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    const int pseudoTerminals = argc > 2 ? std::atoi(argv[2]) : 4;
    mapPorts(configHome, pseudoTerminals);
    return runner(QCoreApplication::applicationFilePath(), count, pseudoTerminals);
}
