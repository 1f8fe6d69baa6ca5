#pragma once

#include "platform/SettingsStore.h"

#include <QSettings>

// The user's INI file of the application: $XDG_CONFIG_HOME/<app>/<app>.ini on Linux.
// A file that cannot be read reads as empty; a failed write is ignored.
class IniSettingsStore : public SettingsStore
{
public:
    explicit IniSettingsStore(const QString &applicationName);

    QString read(const QString &section, const QString &key,
                 const QString &defaultValue) const override;
    void write(const QString &section, const QString &key, const QString &value) override;

private:
    mutable QSettings settings;
};
