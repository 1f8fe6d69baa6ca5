#pragma once

#include <QString>

class SettingsStore;

// Port numbers 1 to 100 and the device each stands for. The section "Ports" of the settings
// store (key "COM<n>", value a device path) overrides or adds a mapping. A value may also be a
// gateway on the network (NetworkAddress: tcp://HOST:PORT or modbus-tcp://HOST[:PORT]).
class PortMap
{
public:
    static constexpr int MaxPort = 100;

    explicit PortMap(const SettingsStore &settings);

    // The device path or network address of a port, or an empty text for a port that is not
    // mapped.
    QString devicePath(int port) const;
    static QString defaultDevicePath(int port);

private:
    const SettingsStore &settings;
};
