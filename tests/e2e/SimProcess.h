#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// A kt40sim process on a link of its own in a temporary folder (or on a loopback TCP port), mapped
// to a port number in the tool's settings. The destructor always stops it. start() may be called
// again after stop() or kill(): the new simulator takes the same link, as a device plugged in
// again.
class SimProcess
{
public:
    static constexpr int ReadyTimeoutMs = 5000;

    // A comPort above 0 is mapped to the link in the tool's settings store ([Ports] COM<n> of
    // kt40tool.ini under $XDG_CONFIG_HOME): make the object before the tool's platform.
    explicit SimProcess(int comPort = 0);
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts kt40sim --link <link> plus arguments, and waits for its ready line. False, with the
    // reason in errorText(), when it exits or is not ready in time.
    bool start(const QStringList &arguments = {});
    // Starts kt40sim behind a simulated gateway (serve is "--tcp" or "--modbus-tcp") on a free
    // loopback port, maps the port number to its address (tcp://127.0.0.1:N or
    // modbus-tcp://127.0.0.1:N) and waits for its ready line. Called again after stop(), the new
    // simulator listens on the same TCP port.
    bool startServer(const QString &serve, const QStringList &arguments = {});
    // The address of the last server started, as the port map takes it.
    QString address() const { return serverAddress; }
    // SIGTERM, as a user stopping it; waits for the end (SIGKILL after 3 s).
    void stop();
    // SIGKILL: the device vanishes without the simulator's own clean-up (the link stays).
    void kill();
    bool isRunning() const;
    // Waits for the process to end by itself; true when it has.
    bool waitForExit(int timeoutMs);

    int exitCode() const { return process.exitCode(); }
    qint64 processId() const { return process.processId(); }
    int comPort() const { return port; }
    QString linkPath() const;
    QString folder() const { return dir.path(); }
    // Everything the simulators of this object logged so far.
    QString log() const;
    // The log file of the simulator started last (empty before the first start).
    QString logPath() const;
    QString errorText() const { return lastError; }

    static QString executable();
    static void mapPort(int comPort, const QString &devicePath);

private:
    bool launch(const QStringList &arguments, const std::function<bool(const QByteArray &)> &ready);

    QTemporaryDir dir;
    QProcess process;
    int port;
    int starts = 0;
    QString lastError;
    QString serverAddress;
    int tcpPort = 0;
};
