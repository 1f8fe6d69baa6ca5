/*
 * Turns a port number into a device path: a configured value wins, and a blank one falls back to
 * the platform's default.
 */
#include "platform/PortMap.h"

#include "platform/SettingsStore.h"

PortMap::PortMap(const SettingsStore &settings) : settings(settings) {}

QString PortMap::devicePath(int port) const
{
    if (port < 1 || port > MaxPort)
        return {};
    const QString configured =
        settings.read(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(port), QString());
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    return defaultDevicePath(port);
}

QString PortMap::defaultDevicePath(int port)
{
#ifdef Q_OS_WIN
    return (port >= 1 && port <= MaxPort) ? QStringLiteral("COM%1").arg(port) : QString();
#else
    // Each run of names counts from zero: port 5 gives /dev/ttyUSB0 and port 16 /dev/ttyACM3,
    // while ports from 17 have no default.
    if (port >= 1 && port <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(port - 1);
    if (port >= 5 && port <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(port - 5);
    if (port >= 13 && port <= 16)
        return QStringLiteral("/dev/ttyACM%1").arg(port - 13);
    return {};
#endif
}
