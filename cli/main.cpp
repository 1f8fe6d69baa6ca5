#include "buildconfig.h"
#include "cli/CommandLine.h"
#include "cli/DevicePathSettings.h"
#include "cli/ExitCode.h"
#include "cli/LineInput.h"
#include "cli/MasterLink.h"
#include "cli/Session.h"
#include "platform/IniSettingsStore.h"
#include "platform/MonotonicClock.h"
#include "platform/PortMap.h"
#include "platform/RoutingSerialLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t stopAsked = 0;

// The first Ctrl-C (or SIGTERM) asks watch or scan to stop after the exchange on the line and
// give what it has; the handler then steps aside, so a second one ends the program at once.
extern "C" void askStop(int signal)
{
    stopAsked = 1;
    std::signal(signal, SIG_DFL);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Ctl::ParsedCommandLine parsed = Ctl::parseCommandLine(arguments);
    // Without a runtime folder of the user's own (a service, su, a container) Qt Gui warns on
    // every run; a private one, removed after the application, keeps that off the user's terminal.
    std::optional<QTemporaryDir> runtime;
    // The serial port's notifiers want an application object; no event loop runs. The report
    // draws its PDF with Qt Gui's fonts, without a screen.
    std::unique_ptr<QCoreApplication> app;
    if (parsed.invocation && (parsed.invocation->command == Ctl::Command::Report ||
                              parsed.invocation->command == Ctl::Command::LoopCheck)) {
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            runtime.emplace(QDir::tempPath() + QStringLiteral("/kt40ctl-runtime-XXXXXX"));
            if (runtime->isValid())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Wherever it stands, as --help.
    if (arguments.contains(QStringLiteral("--version"))) {
        if (arguments.contains(QStringLiteral("--json")))
            out << QJsonDocument(QJsonObject{{QStringLiteral("command"), QStringLiteral("version")},
                                             {QStringLiteral("exit"), Ctl::Done},
                                             {QStringLiteral("version"),
                                              QString::fromLatin1(BuildConfig::Version)}})
                       .toJson(QJsonDocument::Compact)
                << Qt::endl;
        else
            out << "kt40ctl " << BuildConfig::Version << Qt::endl;
        return Ctl::Done;
    }
    if (!parsed.invocation) {
        err << "kt40ctl: " << parsed.error << Qt::endl;
        if (arguments.contains(QStringLiteral("--json")))
            out << QJsonDocument(QJsonObject{{QStringLiteral("command"), QJsonValue()},
                                             {QStringLiteral("error"), parsed.error},
                                             {QStringLiteral("exit"), Ctl::BadInput}})
                       .toJson(QJsonDocument::Compact)
                << Qt::endl;
        return Ctl::BadInput;
    }
    const Ctl::Invocation &invocation = *parsed.invocation;
    if (invocation.command == Ctl::Command::Help) {
        // A program that asked for JSON reads one object, as from every other command.
        if (arguments.contains(QStringLiteral("--json")))
            out << QJsonDocument(QJsonObject{{QStringLiteral("command"), QStringLiteral("help")},
                                             {QStringLiteral("exit"), Ctl::Done},
                                             {QStringLiteral("text"), Ctl::helpText()}})
                       .toJson(QJsonDocument::Compact)
                << Qt::endl;
        else
            out << Ctl::helpText();
        return Ctl::Done;
    }

    // A COMn port goes through the tool's own port map; a device path or a network address is
    // mapped to itself.
    std::unique_ptr<SettingsStore> store;
    int port = 0;
    if (invocation.port.isEmpty() || Ctl::comPortNumber(invocation.port)) {
        store = std::make_unique<IniSettingsStore>(QStringLiteral("kt40tool"));
        port = Ctl::comPortNumber(invocation.port).value_or(0);
    } else {
        store = std::make_unique<DevicePathSettings>(invocation.port);
        port = DevicePathSettings::Port;
    }
    const PortMap portMap(*store);
    RoutingSerialLibrary serial(portMap);
    MonotonicClock clock;
    Ctl::MasterLink link(serial, serial, clock);
    Ctl::Session session(invocation, link, clock, port,
                         invocation.port.toUpper().startsWith(QLatin1String("COM"))
                             ? invocation.port.toUpper()
                             : invocation.port,
                         out, err);
    session.showProgress = ::isatty(STDERR_FILENO) != 0;
    // A stop ends the wait under way and prints what was done (a partial write included).
    if (invocation.command == Ctl::Command::Watch || invocation.command == Ctl::Command::Scan ||
        invocation.command == Ctl::Command::Save || invocation.command == Ctl::Command::Verify ||
        invocation.command == Ctl::Command::Apply || invocation.command == Ctl::Command::Report ||
        invocation.command == Ctl::Command::LoopCheck ||
        invocation.command == Ctl::Command::Commission ||
        invocation.command == Ctl::Command::LineTest) {
        std::signal(SIGINT, askStop);
        std::signal(SIGTERM, askStop);
        session.stopRequested = [] { return stopAsked != 0; };
    }
    // The engineer's Enter, s or q; the end of the input ends the check or bring-up, saying so.
    Ctl::LineInput input(STDIN_FILENO);
    session.typedLine = [&input] { return input.take(); };
    session.inputEnded = [&input] { return input.ended(); };
    return session.run();
}
