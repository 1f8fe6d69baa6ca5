/*
 * Serves one TCP client at a time and hands the simulator RTU bytes, whichever form the client
 * speaks. read() drives it: with no client it accepts one, otherwise it receives. In Modbus TCP
 * mode the received bytes gather in stream, decodeRequests() moves each whole request to frames as
 * an RTU frame, and encodeReply() wraps the answer with the transaction and unit kept from
 * decoding. listen() has to succeed before the first read().
 */
#include "NetworkLine.h"

#include "HexLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr std::size_t HeaderSize = 7;
// The length field counts the unit id and the PDU, which has at most 253 bytes.
constexpr std::size_t MaxLengthField = 254;

// High byte first, as Modbus sends it: 01 02 gives 0102 hex. The caller makes sure that at + 1 is
// inside bytes.
std::uint16_t word(const Bytes &bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void appendWord(Bytes &bytes, std::size_t value)
{
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::string peerName(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return "?";
    char text[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    }
    return std::string(text) + ":" + std::to_string(port);
}
} // namespace

NetworkLine::NetworkLine(Kind kind, HexLog &log) : kind(kind), log(log) {}

NetworkLine::~NetworkLine()
{
    // Writes to the log, so the HexLog has to outlive this object.
    hangUp();
    if (server >= 0)
        ::close(server);
    if (ctx)
        modbus_free(ctx);
}

bool NetworkLine::listen(const std::string &listenHost, int listenPort, std::string &error)
{
    const std::string service = std::to_string(listenPort);
    ctx = modbus_new_tcp_pi(listenHost.c_str(), service.c_str());
    if (!ctx) {
        error = "libmodbus: " + std::string(modbus_strerror(errno));
        return false;
    }
    server = modbus_tcp_pi_listen(ctx, 1);
    if (server < 0) {
        error = "listen on " + listenHost + ":" + service + ": " + modbus_strerror(errno);
        return false;
    }
    ::fcntl(server, F_SETFD, FD_CLOEXEC);
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(server, reinterpret_cast<sockaddr *>(&bound), &size);
    // Asked back from the socket because with port 0 the kernel picks the number.
    port = ntohs(bound.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port
                     : reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
    // An IPv6 host gets brackets so that its colons stay apart from the port's: ::1 becomes [::1].
    host = listenHost.find(':') != std::string::npos ? "[" + listenHost + "]" : listenHost;
    return true;
}

std::string NetworkLine::address() const
{
    return std::string(kind == Kind::ModbusTcp ? "modbus-tcp://" : "tcp://") + host + ":" +
           std::to_string(port);
}

int NetworkLine::inputFd() const
{
    // Changes as clients come and go, so it must be asked anew before each wait. The listening
    // socket is not offered while a client is connected, which leaves the next one queued.
    return client >= 0 ? client : server;
}

void NetworkLine::accept()
{
    int listening = server;
    const int fd = modbus_tcp_pi_accept(ctx, &listening);
    modbus_set_socket(ctx, -1); // the client is ours to close
    if (fd < 0) {
        log.note(std::string("accept failed: ") + std::strerror(errno));
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    client = fd;
    // Half a request left by the last client would shift the new client's first header.
    stream.clear();
    frames.clear();
    log.note("client " + peerName(fd) + " connected");
}

void NetworkLine::hangUp()
{
    if (client < 0)
        return;
    ::close(client);
    client = -1;
    log.note("connection closed");
}

ssize_t NetworkLine::read(std::uint8_t *buffer, std::size_t size)
{
    if (client < 0) {
        accept();
        // Accepting, like a client's leaving below, counts as no data yet rather than as an error.
        errno = EAGAIN;
        return -1;
    }
    if (kind == Kind::ModbusTcp && !frames.empty())
        return decodeRequests(buffer, size);
    const ssize_t n = ::recv(client, buffer, size, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        log.note("client left");
        ::close(client);
        client = -1;
        errno = EAGAIN;
        return -1;
    }
    if (n < 0 || kind == Kind::RtuOverTcp)
        return n;
    // Copied out first, since decodeRequests() writes its RTU bytes into the same buffer.
    stream.insert(stream.end(), buffer, buffer + n);
    return decodeRequests(buffer, size);
}

// Turns the complete MBAP requests received so far into RTU frames and hands out as many of
// their bytes as fit.
ssize_t NetworkLine::decodeRequests(std::uint8_t *buffer, std::size_t size)
{
    while (stream.size() >= HeaderSize) {
        const std::size_t length = word(stream, 4);
        // TCP has no pauses by which to find the next header, so a bad one costs everything
        // received so far. The least length, 2, is a unit id and a function code.
        if (length < 2 || length > MaxLengthField || word(stream, 2) != 0) {
            log.frame("rx", stream, "dropped: not a Modbus TCP request");
            stream.clear();
            break;
        }
        // The length counts from the unit id, six bytes in: a length of 6 makes 12 bytes.
        const std::size_t aduSize = HeaderSize - 1 + length;
        if (stream.size() < aduSize)
            break;
        transaction = word(stream, 0);
        unit = stream[6];
        // The unit id takes the place of the RTU address and two bytes are added for the CRC: a
        // 12-byte request becomes a frame of 8.
        Bytes frame(stream.begin() + HeaderSize - 1,
                    stream.begin() + static_cast<std::ptrdiff_t>(aduSize));
        frame.resize(frame.size() + 2);
        Crc16::seal(frame);
        frames.insert(frames.end(), frame.begin(), frame.end());
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(aduSize));
    }
    const std::size_t n = std::min(size, frames.size());
    if (n == 0) {
        errno = EAGAIN;
        return -1;
    }
    std::copy_n(frames.begin(), n, buffer);
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<ssize_t>(n);
}

Bytes NetworkLine::encodeReply(const Bytes &rtuReply, bool wrongTransaction) const
{
    if (kind == Kind::RtuOverTcp || rtuReply.size() < 4)
        return rtuReply;
    Bytes adu;
    appendWord(adu, static_cast<std::uint16_t>(transaction + (wrongTransaction ? 1 : 0)));
    appendWord(adu, 0);
    // The unit id replaces the address and the CRC falls away: a 9-byte RTU reply gives a length
    // of 7 and 13 bytes in all.
    appendWord(adu, rtuReply.size() - 2);
    adu.push_back(unit);
    adu.insert(adu.end(), rtuReply.begin() + 1, rtuReply.end() - 2);
    return adu;
}
