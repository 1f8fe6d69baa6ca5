#pragma once

#include <QString>

// The per-user settings store of this application: texts by section and key.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual QString read(const QString &section, const QString &key,
                         const QString &defaultValue) const = 0;
    virtual void write(const QString &section, const QString &key, const QString &value) = 0;

    // A stored value that is not a decimal number reads as defaultValue.
    int readInt(const QString &section, const QString &key, int defaultValue) const;
};
