#pragma once

#include "platform/InputWait.h"
#include "platform/PortMap.h"
#include "platform/SerialLibrary.h"

#include <functional>
#include <map>
#include <memory>

struct addrinfo;

// The serial library for ports mapped to a gateway on the network (NetworkAddress): RTU over
// TCP passes the bytes unchanged, Modbus TCP goes through ModbusTcpFraming. Opening a port only
// takes it; the connection is made when the line is first set up (sio_ioctl and the other
// set-up calls), with a bounded wait during which the application's events go on (input held
// back), so that listing the ports never connects and a slow gateway never freezes the window.
// A refused or unreachable address fails that set-up, as a device that cannot be opened. The line settings
// are accepted and mean nothing. A dropped connection reads as no data; the next open connects
// again.
class NetworkSerialLibrary : public SerialLibrary, public InputWait
{
public:
    static constexpr int ConnectTimeoutMs = 2000;

    // The name lookup, in getaddrinfo's form: what it finds is freed with freeaddrinfo. A name
    // it rejects (EAI_NONAME, EAI_NODATA, EAI_FAIL) is no such host.
    using NameLookup = std::function<int(const char *host, const char *service,
                                         const addrinfo *hints, addrinfo **found)>;

    // Without a lookup, the system's resolver.
    explicit NetworkSerialLibrary(const PortMap &portMap, NameLookup lookup = {});
    ~NetworkSerialLibrary() override;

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
    bool ratesMatter(int port) override;

    void waitForInput(int port, int ms) override;
    void sleepFor(int ms) override;

    // Replies of an open Modbus TCP port dropped because they did not fit the request waiting.
    std::uint64_t droppedReplies(int port) const;

private:
    struct OpenPort;
    OpenPort *find(int port);
    int setUp(int port);
    bool connectOnce(int port);
    void takeIncoming(OpenPort &open, bool wait);

    const PortMap &portMap;
    NameLookup lookup;
    std::map<int, std::unique_ptr<OpenPort>> ports;
    std::map<int, PortOpenFailure> lastFailure; // of a port closed after its connect failed
};
