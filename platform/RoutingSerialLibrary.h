#pragma once

#include "platform/InputWait.h"
#include "platform/NetworkSerialLibrary.h"
#include "platform/QtSerialLibrary.h"
#include "platform/SerialLibrary.h"

#include <map>

class PortMap;

// The serial library of the production platform: each port goes to the library its port-map
// value calls for, a network address to NetworkSerialLibrary and a device to QtSerialLibrary.
// An open port stays with the library that opened it until it is closed.
class RoutingSerialLibrary : public SerialLibrary, public InputWait
{
public:
    explicit RoutingSerialLibrary(const PortMap &portMap);

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    int sio_getbaud(int port) override;
    int sio_read(int port, std::uint8_t *buf, int len) override;
    int sio_write(int port, const std::uint8_t *buf, int len) override;
    int sio_SetWriteTimeouts(int port, int totalTimeoutMs) override;
    int sio_GetWriteTimeouts(int port, int &totalTimeoutMs) override;
    bool watchReadable(int port, std::function<void()> wake) override;
    bool ratesMatter(int port) override;
    bool portLost(int port) override;
    PortOpenFailure openFailure(int port) const override;

    void waitForInput(int port, int ms) override;
    void sleepFor(int ms) override;

    QtSerialLibrary &serialPorts() { return devices; }
    NetworkSerialLibrary &networkPorts() { return network; }

private:
    enum class Route { Device, Network };
    Route routeOf(int port) const;
    const SerialLibrary &libraryOf(int port) const;
    SerialLibrary &libraryOf(int port);
    InputWait &waitOf(int port);

    const PortMap &portMap;
    QtSerialLibrary devices;
    NetworkSerialLibrary network;
    std::map<int, Route> opened;
};
