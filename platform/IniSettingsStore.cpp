/*
 * Keeps each value under section/key in one QSettings object that lives as long as the store.
 */
#include "platform/IniSettingsStore.h"

IniSettingsStore::IniSettingsStore(const QString &applicationName)
    : settings(QSettings::IniFormat, QSettings::UserScope, applicationName, applicationName)
{
}

QString IniSettingsStore::read(const QString &section, const QString &key,
                               const QString &defaultValue) const
{
    const QVariant value = settings.value(section + QLatin1Char('/') + key);
    // Only a missing key gives the default; a stored empty text comes back empty.
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

void IniSettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    settings.setValue(section + QLatin1Char('/') + key, value);
    // Puts the value in the file before returning.
    settings.sync();
}
