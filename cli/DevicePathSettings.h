#pragma once

#include "platform/SettingsStore.h"

// Settings whose only entry maps one port number to a device path, for a port given by its path
// on the command line: the serial library layer then opens it like any mapped port.
class DevicePathSettings : public SettingsStore
{
public:
    static constexpr int Port = 1;

    explicit DevicePathSettings(const QString &devicePath) : devicePath(devicePath) {}

    QString read(const QString &section, const QString &key,
                 const QString &defaultValue) const override;
    void write(const QString &, const QString &, const QString &) override {}

private:
    QString devicePath;
};
