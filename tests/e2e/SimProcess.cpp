/*
 * Runs the simulator as a child process and points a port number of the tool's settings at it.
 * Both start functions go through one launch routine, which ends an earlier process, starts the
 * new one with its own log file and polls its standard output until a caller-supplied test accepts
 * it. A device link has a fixed path and is mapped on construction, while a server's address is
 * read from its output and mapped only once it is ready.
 */
#include "SimProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

SimProcess::SimProcess(int comPort) : port(comPort)
{
    if (port > 0)
        mapPort(port, linkPath());
}

SimProcess::~SimProcess()
{
    // QProcess's own destructor would kill a running child outright; stopping here lets it end on
    // SIGTERM first.
    stop();
}

QString SimProcess::executable()
{
    return QStringLiteral(KT40SIM_PATH);
}

void SimProcess::mapPort(int comPort, const QString &devicePath)
{
    // The tool's own settings store reads this file (platform/IniSettingsStore).
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kt40tool"),
                       QStringLiteral("kt40tool"));
    // An entry already there for this port is replaced, so a server's address takes over from the
    // link path.
    settings.setValue(QStringLiteral("Ports/COM%1").arg(comPort), devicePath);
    settings.sync();
}

QString SimProcess::linkPath() const
{
    return dir.filePath(QStringLiteral("ttyKT40"));
}

bool SimProcess::start(const QStringList &arguments)
{
    return launch(QStringList{QStringLiteral("--link"), linkPath()} + arguments,
                  [this](const QByteArray &out) {
                      // The link must exist as well, and it alone proves nothing, since a killed
                      // simulator leaves its link behind.
                      return out.contains("kt40sim ready:") && QFileInfo::exists(linkPath());
                  });
}

bool SimProcess::startServer(const QString &serve, const QStringList &arguments)
{
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(tcpPort);
    const bool ready = launch(QStringList{serve, listen} + arguments, [this](
                                                                          const QByteArray &out) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("kt40sim ready: ((?:modbus-)?tcp://[^:]+:(\\d+)),"))
                .match(QString::fromLatin1(out));
        if (!m.hasMatch())
            return false;
        serverAddress = m.captured(1);
        tcpPort = m.captured(2).toInt();
        return true;
    });
    if (ready && port > 0)
        mapPort(port, serverAddress);
    return ready;
}

bool SimProcess::launch(const QStringList &arguments,
                        const std::function<bool(const QByteArray &)> &ready)
{
    stop();
    // Counted before the start, so a failed start uses up a log number too.
    ++starts;
    const QString logFile = logPath();
    process.setProgram(executable());
    process.setArguments(arguments + QStringList{QStringLiteral("--log"), logFile});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(ReadyTimeoutMs)) {
        lastError = QStringLiteral("kt40sim did not start: ") + process.errorString();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(ReadyTimeoutMs);
    while (!deadline.hasExpired()) {
        process.waitForReadyRead(50);
        // Output is accumulated because the ready line may arrive in pieces.
        out += process.readAllStandardOutput();
        if (ready(out))
            return true;
        if (process.state() == QProcess::NotRunning) {
            lastError = QStringLiteral("kt40sim exited with %1: %2")
                            .arg(process.exitCode())
                            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
            return false;
        }
    }
    lastError = QStringLiteral("kt40sim not ready within %1 ms").arg(ReadyTimeoutMs);
    kill();
    return false;
}

void SimProcess::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void SimProcess::kill()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(3000);
}

bool SimProcess::isRunning() const
{
    return process.state() == QProcess::Running;
}

bool SimProcess::waitForExit(int timeoutMs)
{
    // The state is tested first because waitForFinished() returns false for a process that has
    // already ended.
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}

QString SimProcess::logPath() const
{
    return starts > 0 ? dir.filePath(QStringLiteral("sim-%1.log").arg(starts)) : QString();
}

QString SimProcess::log() const
{
    QString text;
    for (int i = 1; i <= starts; ++i) {
        QFile file(dir.filePath(QStringLiteral("sim-%1.log").arg(i)));
        // A run that left no readable log is skipped.
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(file.readAll());
    }
    return text;
}
