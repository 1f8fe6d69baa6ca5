#pragma once

#include "platform/ByteArray.h"
#include "platform/SerialLibrary.h"

#include <QString>

#include <functional>
#include <map>
#include <set>
#include <vector>

// A scripted serial library. Tests say which ports open, feed incoming bytes, answer writes
// through a responder, and read back every call made. Reads and writes allocate nothing once the
// queues have their capacity, so a poll tick can be checked for allocations.
class FakeSerialLibrary : public SerialLibrary
{
public:
    struct Call
    {
        QString name;
        std::vector<int> args;
        bool operator==(const Call &) const = default;
    };

    struct PortState
    {
        bool open = false;
        int baudCode = -1;
        int mode = -1;
        int flow = -1;
        int dtr = -1;
        int rts = -1;
        int writeTimeoutMs = 0;
        ByteArray incoming; // not yet read
        std::size_t readPos = 0;
        std::vector<ByteArray> written;
        std::vector<int> writeTimeoutsDuringWrite;
        std::function<void()> wake;
        bool lost = false;
        bool gateway = false;
    };

    FakeSerialLibrary();

    // Ports that sio_open accepts.
    void setOpenable(std::set<int> ports) { openable = std::move(ports); }
    // What openFailure says of port.
    void setOpenFailure(int port, PortOpenFailure failure) { failures[port] = std::move(failure); }
    // Makes the next calls of the named setup function fail (non-zero result).
    void failCall(const QString &name, bool fail = true);
    // The rate sio_getbaud reports; by default the rate of the last sio_ioctl code.
    void overrideBaud(int rate) { baudOverride = rate; }
    // Bytes that the next sio_read calls hand out, at most maxPerRead per call.
    void feed(int port, const ByteArray &bytes);
    void setMaxPerRead(int n) { maxPerRead = n; }
    // Called after every sio_write with the port and the bytes.
    void setResponder(std::function<void(int, const ByteArray &)> f) { responder = std::move(f); }
    // The port has gone (a gateway closed, an adapter pulled): writes fail, nothing comes.
    void setLost(int port, bool lost = true);
    bool portLost(int port) override;
    // The port is a gateway's: the rate given to it decides nothing.
    void setGateway(int port, bool gateway = true) { ports[port].gateway = gateway; }
    bool ratesMatter(int port) override { return !ports[port].gateway; }
    // Lets watchReadable work as on a real port (off: it says it cannot tell, as by default).
    void setWakes(bool on) { wakes = on; }
    // sio_read calls so far (not in the call log: a poll tick must not allocate).
    int reads() const { return readCount; }

    const std::vector<Call> &calls() const { return log; }
    std::vector<Call> callsNamed(const QString &name) const;
    void clearCalls() { log.clear(); }
    PortState &port(int number) { return ports[number]; }
    void setLogging(bool on) { logging = on; }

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
    PortOpenFailure openFailure(int port) const override
    {
        const auto it = failures.find(port);
        return it == failures.end() ? PortOpenFailure{} : it->second;
    }

private:
    void record(const char *name, std::vector<int> args);
    bool fails(const char *name) const { return failing.count(QString::fromLatin1(name)) > 0; }

    std::set<int> openable;
    std::map<int, PortOpenFailure> failures;
    std::set<QString> failing;
    std::map<int, PortState> ports;
    std::vector<Call> log;
    std::function<void(int, const ByteArray &)> responder;
    int baudOverride = 0;
    int maxPerRead = 1 << 30;
    bool logging = true;
    bool wakes = false;
    int readCount = 0;
};
