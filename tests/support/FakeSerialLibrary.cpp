/*
 * Port state is held in a map by port number, and the sio_ functions read and change it as a test
 * has scripted. Setup calls and writes are logged even when they fail; reads are only counted.
 * Bytes enter through feed() and leave through sio_read(), while a write is stored and then handed
 * to the responder, which may feed the answer at once. A port must be opened before it takes
 * settings or moves data, and failures are reported as -1.
 */
#include "FakeSerialLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {
// The baud code is the index: code 12 gives 9600 and code 16 gives 115200.
constexpr std::array<int, 20> RatesByCode = {50,   75,   110,   134,   150,    300,    600,
                                             1200, 1800, 2400,  4800,  7200,   9600,   19200,
                                             38400, 57600, 115200, 230400, 460800, 921600};
}

FakeSerialLibrary::FakeSerialLibrary()
{
    // Room for 4096 calls before the log itself has to grow.
    log.reserve(4096);
}

void FakeSerialLibrary::setLost(int port, bool lost)
{
    ports[port].lost = lost;
}

bool FakeSerialLibrary::portLost(int port)
{
    const auto it = ports.find(port);
    // A loss counts only while the port is open; find() keeps the query from creating a port
    // entry.
    return it != ports.end() && it->second.open && it->second.lost;
}

void FakeSerialLibrary::failCall(const QString &name, bool fail)
{
    if (fail)
        failing.insert(name);
    else
        failing.erase(name);
}

std::vector<FakeSerialLibrary::Call> FakeSerialLibrary::callsNamed(const QString &name) const
{
    std::vector<Call> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [&](const Call &c) { return c.name == name; });
    return out;
}

void FakeSerialLibrary::feed(int port, const ByteArray &bytes)
{
    PortState &p = ports[port];
    p.incoming.insert(p.incoming.end(), bytes.begin(), bytes.end());
    // The callback is taken out before it runs, so it fires once per watch and can register a new
    // one from inside.
    if (p.open && !bytes.empty() && p.wake)
        std::exchange(p.wake, {})();
}

bool FakeSerialLibrary::watchReadable(int port, std::function<void()> wake)
{
    if (!wakes)
        return false;
    const auto it = ports.find(port);
    if (it == ports.end() || !it->second.open)
        return true;
    // Bytes already waiting would cause no later wake, since only feed() calls it. Returning false
    // tells the caller not to rely on one.
    if (it->second.incoming.size() > it->second.readPos)
        return false;
    it->second.wake = std::move(wake);
    return true;
}

void FakeSerialLibrary::record(const char *name, std::vector<int> args)
{
    if (logging)
        log.push_back(Call{QString::fromLatin1(name), std::move(args)});
}

int FakeSerialLibrary::sio_open(int port)
{
    record("sio_open", {port});
    PortState &p = ports[port];
    // Opening fails for a port the test did not allow, for one already open, and when the call is
    // scripted to fail.
    if (!openable.count(port) || p.open || fails("sio_open"))
        return -1;
    p.open = true;
    p.writeTimeoutMs = 500;
    return 0;
}

int FakeSerialLibrary::sio_close(int port)
{
    record("sio_close", {port});
    auto it = ports.find(port);
    if (it == ports.end() || !it->second.open)
        return -1;
    // Closing drops the wake callback but keeps unread bytes and the record of writes, so a test
    // can still inspect them.
    it->second.open = false;
    it->second.wake = {};
    it->second.lost = false; // opened again, the port works
    return 0;
}

int FakeSerialLibrary::sio_ioctl(int port, int baud, int mode)
{
    record("sio_ioctl", {port, baud, mode});
    PortState &p = ports[port];
    if (!p.open || fails("sio_ioctl"))
        return -1;
    p.baudCode = baud;
    p.mode = mode;
    return 0;
}

int FakeSerialLibrary::sio_flowctrl(int port, int mode)
{
    record("sio_flowctrl", {port, mode});
    PortState &p = ports[port];
    if (!p.open || fails("sio_flowctrl"))
        return -1;
    p.flow = mode;
    return 0;
}

int FakeSerialLibrary::sio_DTR(int port, int mode)
{
    record("sio_DTR", {port, mode});
    PortState &p = ports[port];
    if (!p.open || fails("sio_DTR"))
        return -1;
    p.dtr = mode;
    return 0;
}

int FakeSerialLibrary::sio_RTS(int port, int mode)
{
    record("sio_RTS", {port, mode});
    PortState &p = ports[port];
    if (!p.open || fails("sio_RTS"))
        return -1;
    p.rts = mode;
    return 0;
}

int FakeSerialLibrary::sio_getbaud(int port)
{
    record("sio_getbaud", {port});
    const PortState &p = ports[port];
    if (!p.open)
        return -1;
    // Zero means no override; a closed port has already failed above.
    if (baudOverride != 0)
        return baudOverride;
    if (p.baudCode < 0 || p.baudCode >= static_cast<int>(RatesByCode.size()))
        return -1;
    return RatesByCode[static_cast<std::size_t>(p.baudCode)];
}

int FakeSerialLibrary::sio_read(int port, std::uint8_t *buf, int len)
{
    // Not recorded: reads happen on every poll tick and must not allocate.
    ++readCount;
    auto it = ports.find(port);
    if (it == ports.end() || !it->second.open)
        return -1;
    PortState &p = it->second;
    const std::size_t left = p.incoming.size() - p.readPos;
    // The smallest limit wins: 10 bytes left, len 4 and maxPerRead 3 give 3. A negative len counts
    // as 0, as it would otherwise turn into a huge unsigned size.
    const auto n = std::min({left, static_cast<std::size_t>(std::max(len, 0)),
                             static_cast<std::size_t>(maxPerRead)});
    if (n == 0)
        return 0;
    std::memcpy(buf, p.incoming.data() + p.readPos, n);
    p.readPos += n;
    // Once drained, the buffer starts again from the front. clear() keeps its capacity, so later
    // feeds of similar size need no new memory.
    if (p.readPos == p.incoming.size()) {
        p.incoming.clear();
        p.readPos = 0;
    }
    return static_cast<int>(n);
}

int FakeSerialLibrary::sio_write(int port, const std::uint8_t *buf, int len)
{
    record("sio_write", {port, len});
    PortState &p = ports[port];
    if (!p.open || !buf || len < 0 || p.lost || fails("sio_write"))
        return -1;
    ByteArray bytes(buf, buf + len);
    p.written.push_back(bytes);
    // Keeps the timeout in force at this write, since the caller may restore another one straight
    // afterwards.
    p.writeTimeoutsDuringWrite.push_back(p.writeTimeoutMs);
    // Called after the write is recorded, so the responder sees it in the port state.
    if (responder)
        responder(port, bytes);
    return len;
}

int FakeSerialLibrary::sio_SetWriteTimeouts(int port, int totalTimeoutMs)
{
    record("sio_SetWriteTimeouts", {port, totalTimeoutMs});
    PortState &p = ports[port];
    if (!p.open)
        return -1;
    p.writeTimeoutMs = totalTimeoutMs;
    return 0;
}

int FakeSerialLibrary::sio_GetWriteTimeouts(int port, int &totalTimeoutMs)
{
    record("sio_GetWriteTimeouts", {port});
    const PortState &p = ports[port];
    if (!p.open)
        return -1;
    totalTimeoutMs = p.writeTimeoutMs;
    return 0;
}
