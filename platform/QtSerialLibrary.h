#pragma once

#include "platform/InputWait.h"
#include "platform/PortMap.h"
#include "platform/SerialLibrary.h"

#include <map>
#include <memory>

class QSerialPort;

// The serial library over QSerialPort. Ports are opened exclusively; reads never block; a device
// that vanished while open reads as no data until the port is closed.
class QtSerialLibrary : public SerialLibrary, public InputWait
{
public:
    explicit QtSerialLibrary(const PortMap &portMap);
    ~QtSerialLibrary() override;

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
    bool portLost(int port) override;
    PortOpenFailure openFailure(int port) const override;

    void waitForInput(int port, int ms) override;
    void sleepFor(int ms) override;

    // Bits per second of a library baud code, or 0 for an unknown code.
    static int rateOfCode(int code);

private:
    struct OpenPort;
    OpenPort *find(int port);
    int setModemLine(int port, bool dtr, int mode);
    int failOpen(int port, PortOpenFailure failure);

    const PortMap &portMap;
    std::map<int, std::unique_ptr<OpenPort>> ports;
    std::map<int, PortOpenFailure> failures;
};
