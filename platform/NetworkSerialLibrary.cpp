#include "platform/NetworkSerialLibrary.h"

#include "platform/ModbusTcpFraming.h"
#include "platform/NetworkAddress.h"
#include "platform/QtSerialLibrary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <optional>
#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int Done = 0;
// The window's events run between waits this long while a connection is being made.
constexpr int ConnectSliceMs = 20;

// Connects to host:port (its addresses by lookup) within timeoutMs and returns the connected
// descriptor, or -1 with the reason in why. The wait goes in short slices with the application's
// events let run between them (user input held back until after), so that a window stays drawn
// and its timers go on while a gateway is slow to answer. stillWanted() false (the port was
// closed meanwhile) gives up at once.
int connectWithin(const NetworkSerialLibrary::NameLookup &lookup, const QString &host, quint16 port,
                  int timeoutMs, const std::function<bool()> &stillWanted, PortOpenFailure &why)
{
    using Reason = PortOpenFailure::Reason;
    why = {Reason::Other, host + QLatin1Char(':') + QString::number(port), {}, {}};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (const int error = lookup(name.constData(), service.constData(), &hints, &found);
        error != 0 || !found) {
        why.reason = error == EAI_NONAME || error == EAI_FAIL || error == EAI_NODATA
                         ? Reason::NoHost
                         : Reason::Other;
        why.detail = QString::fromLocal8Bit(gai_strerror(error));
        return -1;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
    QElapsedTimer clock;
    clock.start();
    for (const addrinfo *a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                a->ai_protocol);
        if (fd < 0)
            continue;
        bool connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        int error = connected ? 0 : errno;
        bool waiting = error == EINPROGRESS;
        if (waiting)
            error = ETIMEDOUT;
        while (waiting) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                break;
            pollfd p{fd, POLLOUT, 0};
            const int n = ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, ConnectSliceMs)));
            if (n > 0) {
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
                connected = error == 0;
                break;
            }
            if (n < 0 && errno != EINTR)
                break;
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!stillWanted()) {
                ::close(fd);
                return -1;
            }
        }
        if (connected)
            return fd;
        ::close(fd);
        why.reason = error == ECONNREFUSED ? Reason::Refused
                     : error == ETIMEDOUT  ? Reason::NoAnswer
                                           : Reason::Other;
        why.detail = QString::fromLocal8Bit(std::strerror(error));
    }
    return -1;
}

constexpr int Failed = -1;
constexpr int DefaultWriteTimeoutMs = 100;
constexpr int DefaultRate = 9600;
} // namespace

struct NetworkSerialLibrary::OpenPort {
    NetworkAddress address;
    std::unique_ptr<QTcpSocket> socket; // made by the first set-up call
    bool connectTried = false;
    int rate = DefaultRate;
    int writeTimeoutMs = DefaultWriteTimeoutMs;
    std::optional<ModbusTcpFraming> framing; // Modbus TCP only
    ByteArray incoming;                      // line bytes not yet read
    std::function<void()> wake;
    PortOpenFailure failure; // why the connection was not made

    bool connected() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
};

NetworkSerialLibrary::NetworkSerialLibrary(const PortMap &portMap, NameLookup lookup)
    : portMap(portMap), lookup(lookup ? std::move(lookup) : NameLookup(::getaddrinfo))
{
}

NetworkSerialLibrary::~NetworkSerialLibrary() = default;

NetworkSerialLibrary::OpenPort *NetworkSerialLibrary::find(int port)
{
    const auto it = ports.find(port);
    return it == ports.end() ? nullptr : it->second.get();
}

int NetworkSerialLibrary::sio_open(int port)
{
    if (find(port))
        return Failed;
    const std::optional<NetworkAddress> address = NetworkAddress::parse(portMap.devicePath(port));
    if (!address)
        return Failed;
    auto open = std::make_unique<OpenPort>();
    open->address = *address;
    if (address->kind == NetworkAddress::Kind::ModbusTcp)
        open->framing.emplace();
    ports.emplace(port, std::move(open));
    return Done;
}

int NetworkSerialLibrary::sio_close(int port)
{
    const auto it = ports.find(port);
    if (it == ports.end())
        return Failed;
    if (it->second->socket)
        it->second->socket->abort();
    if (it->second->connectTried && !it->second->socket)
        lastFailure[port] = it->second->failure;
    else
        lastFailure.erase(port);
    ports.erase(it);
    return Done;
}

bool NetworkSerialLibrary::connectOnce(int port)
{
    OpenPort *taken = find(port);
    if (!taken)
        return false;
    if (taken->connectTried)
        return taken->connected();
    taken->connectTried = true;
    // The window's events run while connecting: a close may release the port meanwhile.
    const auto stillTaken = [this, port, taken] { return find(port) == taken; };
    const int fd = connectWithin(lookup, taken->address.host, taken->address.port, ConnectTimeoutMs,
                                 stillTaken, taken->failure);
    if (fd < 0)
        return false;
    if (!stillTaken()) {
        ::close(fd);
        return false;
    }
    OpenPort &open = *taken;
    auto socket = std::make_unique<QTcpSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        return false;
    }
    // A request is one small write: send it at once rather than wait for more.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    OpenPort *watched = &open;
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [watched] {
        if (std::function<void()> wake = std::exchange(watched->wake, {}))
            wake();
    });
    open.socket = std::move(socket);
    return true;
}

int NetworkSerialLibrary::setUp(int port)
{
    return connectOnce(port) ? Done : Failed;
}

int NetworkSerialLibrary::sio_ioctl(int port, int baud, int mode)
{
    (void)mode; // the gateway's line has its own settings
    const int rate = QtSerialLibrary::rateOfCode(baud);
    if (rate == 0 || setUp(port) != Done)
        return Failed;
    // Looked up after the set-up: the port may have been closed while it connected.
    OpenPort *open = find(port);
    if (!open)
        return Failed;
    open->rate = rate;
    return Done;
}

int NetworkSerialLibrary::sio_flowctrl(int port, int mode)
{
    (void)mode;
    return setUp(port);
}

int NetworkSerialLibrary::sio_DTR(int port, int mode)
{
    (void)mode;
    return setUp(port);
}

int NetworkSerialLibrary::sio_RTS(int port, int mode)
{
    (void)mode;
    return setUp(port);
}

int NetworkSerialLibrary::sio_getbaud(int port)
{
    OpenPort *open = find(port);
    return open ? open->rate : Failed;
}

void NetworkSerialLibrary::takeIncoming(OpenPort &open, bool wait)
{
    if (!open.socket)
        return;
    QTcpSocket &s = *open.socket;
    // Lets the socket notice new bytes, or the peer's leaving, without an event loop.
    if (wait && s.bytesAvailable() == 0 && s.state() == QAbstractSocket::ConnectedState)
        s.waitForReadyRead(0);
    const QByteArray bytes = s.readAll();
    if (bytes.isEmpty())
        return;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const auto count = static_cast<std::size_t>(bytes.size());
    if (open.framing)
        open.framing->receive(data, count, open.incoming);
    else
        open.incoming.insert(open.incoming.end(), data, data + count);
}

int NetworkSerialLibrary::sio_read(int port, std::uint8_t *buf, int len)
{
    OpenPort *open = find(port);
    if (!open || !buf || len <= 0)
        return Failed;
    if (open->incoming.empty())
        takeIncoming(*open, true);
    const auto n = std::min(open->incoming.size(), static_cast<std::size_t>(len));
    std::copy_n(open->incoming.begin(), n, buf);
    open->incoming.erase(open->incoming.begin(),
                         open->incoming.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
}

int NetworkSerialLibrary::sio_write(int port, const std::uint8_t *buf, int len)
{
    OpenPort *open = find(port);
    if (!open || !buf || len < 0 || !open->connected())
        return Failed;
    QTcpSocket &s = *open->socket;
    ByteArray bytes(buf, buf + len);
    if (open->framing) {
        // Replies still on their way belong to an earlier request: take them in now, so that
        // they are dropped as not fitting this one.
        takeIncoming(*open, false);
        std::optional<ByteArray> adu = open->framing->request(bytes);
        if (!adu)
            return Failed; // not a frame the gateway could put on its line
        bytes = std::move(*adu);
    }
    if (s.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size())) <
        0)
        return Failed;
    const QDeadlineTimer deadline(open->writeTimeoutMs);
    while (s.bytesToWrite() > 0 && !deadline.hasExpired() &&
           s.state() == QAbstractSocket::ConnectedState) {
        if (!s.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (s.bytesToWrite() > 0)
        return open->framing ? 0 : static_cast<int>(len - std::min<qint64>(len, s.bytesToWrite()));
    return len;
}

bool NetworkSerialLibrary::watchReadable(int port, std::function<void()> wake)
{
    OpenPort *open = find(port);
    if (!open)
        return true;
    if (!open->incoming.empty() || (open->socket && open->socket->bytesAvailable() > 0))
        return false;
    if (!open->connected())
        return true; // nothing comes over a connection that is gone
    open->wake = std::move(wake);
    return true;
}

PortOpenFailure NetworkSerialLibrary::openFailure(int port) const
{
    // The port stays taken after a failed connect until it is closed: the reason is still there.
    const auto it = ports.find(port);
    if (it == ports.end() || !it->second->connectTried || it->second->connected())
        return lastFailure.count(port) ? lastFailure.at(port) : PortOpenFailure{};
    return it->second->failure;
}

bool NetworkSerialLibrary::portLost(int port)
{
    OpenPort *open = find(port);
    if (!open || !open->connectTried || !open->socket)
        return false;
    // The gateway's closing is seen once the socket has looked at its state.
    if (open->connected() && open->socket->bytesAvailable() == 0)
        open->socket->waitForReadyRead(0);
    return !open->connected() && open->incoming.empty() && open->socket->bytesAvailable() == 0;
}

bool NetworkSerialLibrary::ratesMatter(int port)
{
    return !NetworkAddress::isNetwork(portMap.devicePath(port));
}

int NetworkSerialLibrary::sio_SetWriteTimeouts(int port, int totalTimeoutMs)
{
    OpenPort *open = find(port);
    if (!open || totalTimeoutMs < 0)
        return Failed;
    open->writeTimeoutMs = totalTimeoutMs;
    return Done;
}

int NetworkSerialLibrary::sio_GetWriteTimeouts(int port, int &totalTimeoutMs)
{
    OpenPort *open = find(port);
    if (!open)
        return Failed;
    totalTimeoutMs = open->writeTimeoutMs;
    return Done;
}

void NetworkSerialLibrary::waitForInput(int port, int ms)
{
    OpenPort *open = find(port);
    if (!open || ms <= 0 || !open->incoming.empty() ||
        (open->socket && open->socket->bytesAvailable() > 0))
        return;
    if (!open->connected()) {
        sleepFor(ms); // nothing can come: no reason to spin
        return;
    }
    open->socket->waitForReadyRead(ms);
}

void NetworkSerialLibrary::sleepFor(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

std::uint64_t NetworkSerialLibrary::droppedReplies(int port) const
{
    const auto it = ports.find(port);
    return it != ports.end() && it->second->framing ? it->second->framing->droppedReplies() : 0;
}
