/*
 * Answers the lookup of COM1 in section Ports with the device path, others with the caller's
 * default.
 */
#include "cli/DevicePathSettings.h"

QString DevicePathSettings::read(const QString &section, const QString &key,
                                 const QString &defaultValue) const
{
    if (section == QLatin1String("Ports") && key == QStringLiteral("COM%1").arg(Port))
        return devicePath;
    return defaultValue;
}
