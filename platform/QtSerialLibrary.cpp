/*
 * Drives local serial devices through QSerialPort behind calls that take a port number and mostly
 * return an integer result. sio_open turns the number into a device path and puts the open port in
 * a map, where the other calls look it up; a failed open leaves its reason for openFailure. Writes
 * wait at most the port's own timeout and reads do not wait for data. A ResourceError marks a lost
 * device, and reads and writes then fail until the port is closed and opened again.
 */
#include "platform/QtSerialLibrary.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QThread>
#include <array>
#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <cstring>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {
constexpr int Done = 0;
constexpr int Failed = -1;
constexpr int DefaultWriteTimeoutMs = 100;

// The library's baud codes are the positions in this list.
constexpr std::array<int, 20> RatesByCode = {50,   75,   110,   134,   150,    300,    600,
                                             1200, 1800, 2400,  4800,  7200,   9600,   19200,
                                             38400, 57600, 115200, 230400, 460800, 921600};
} // namespace

namespace {
bool hasModemLines(QSerialPort &s)
{
#ifdef Q_OS_UNIX
    int lines = 0;
    // Only ENOTTY and EINVAL count as "no such lines". Another failure still answers true, so the
    // callers report their error instead of ignoring it.
    return !(::ioctl(static_cast<int>(s.handle()), TIOCMGET, &lines) == -1 &&
             (errno == ENOTTY || errno == EINVAL));
#else
    Q_UNUSED(s);
    return true;
#endif
}
} // namespace

struct QtSerialLibrary::OpenPort
{
    QSerialPort serial;
    int writeTimeoutMs = DefaultWriteTimeoutMs;
    // Good for one call; watchReadable has to set it again for the next data.
    std::function<void()> wake;
};

QtSerialLibrary::QtSerialLibrary(const PortMap &portMap) : portMap(portMap) {}

QtSerialLibrary::~QtSerialLibrary() = default;

int QtSerialLibrary::rateOfCode(int code)
{
    // Code 12 gives 9600. A code outside the list gives 0, which sio_ioctl refuses.
    if (code < 0 || code >= static_cast<int>(RatesByCode.size()))
        return 0;
    return RatesByCode[static_cast<std::size_t>(code)];
}

QtSerialLibrary::OpenPort *QtSerialLibrary::find(int port)
{
    const auto it = ports.find(port);
    return it == ports.end() ? nullptr : it->second.get();
}

namespace {
using Reason = PortOpenFailure::Reason;

#ifdef Q_OS_UNIX
QString groupOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const group *owner = ::getgrgid(st.st_gid);
    // A group without a name is given by its number.
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(st.st_gid);
}
#endif

// The device as the system sees it before any open: missing, forbidden, or there.
PortOpenFailure lookAt(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st = {};
    // Unknown means here that nothing speaks against an open; sio_open goes on only with this
    // reason.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return {Reason::Unknown, path, {}, {}};
    const int error = errno;
    const QString detail = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOENT || error == ENOTDIR)
        return {Reason::NoDevice, path, {}, detail};
    if (error == EACCES)
        return {Reason::Permission, path, {}, detail};
    return {Reason::Other, path, {}, detail};
#else
    if (QFileInfo::exists(path))
        return {Reason::Unknown, path, {}, {}};
    return {Reason::NoDevice, path, {}, {}};
#endif
}

// QSerialPort says "permission" both for a device the user may not use and for one that
// another program holds (its lock file, or an exclusive open).
PortOpenFailure afterOpenError(const QString &path, const QSerialPort &serial)
{
    if (serial.error() == QSerialPort::DeviceNotFoundError)
        return {Reason::NoDevice, path, {}, serial.errorString()};
    if (serial.error() != QSerialPort::PermissionError)
        return {Reason::Other, path, {}, serial.errorString()};
#ifdef Q_OS_UNIX
    // The system is asked directly: if it denies read and write access, the user lacks the right
    // and the device's group is named as a hint. If it grants them, the permission error must come
    // from another holder, hence InUse below.
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 &&
        (errno == EACCES || errno == EPERM))
        return {Reason::Permission, path, groupOf(path), serial.errorString()};
#endif
    return {Reason::InUse, path, {}, serial.errorString()};
}
} // namespace

int QtSerialLibrary::failOpen(int port, PortOpenFailure failure)
{
    failures[port] = std::move(failure);
    return Failed;
}

PortOpenFailure QtSerialLibrary::openFailure(int port) const
{
    const auto it = failures.find(port);
    return it == failures.end() ? PortOpenFailure{} : it->second;
}

int QtSerialLibrary::sio_open(int port)
{
    // Dropped first, so that a successful open leaves no reason from an earlier attempt.
    failures.erase(port);
    const QString path = portMap.devicePath(port);
    if (find(port))
        return failOpen(port, {Reason::InUse, path, {}, QStringLiteral("open in this program")});
    if (path.isEmpty())
        return failOpen(port, {Reason::NotMapped, {}, {}, {}});
    if (PortOpenFailure seen = lookAt(path); seen.reason != Reason::Unknown)
        return failOpen(port, std::move(seen));
    const QFileInfo info(path);
    auto open = std::make_unique<OpenPort>();
    // The canonical device name makes every program lock the same device, links or not.
    open->serial.setPortName(info.canonicalFilePath());
    if (!open->serial.open(QIODevice::ReadWrite))
        return failOpen(port, afterOpenError(info.canonicalFilePath(), open->serial));
    // The port's read notifier fills its buffer from the event loop and says so.
    OpenPort *watched = open.get();
    // The raw pointer stays good when the unique_ptr moves into the map, and the connection ends
    // with the serial object inside the same OpenPort.
    QObject::connect(&open->serial, &QSerialPort::readyRead, &open->serial, [watched] {
        // Emptied before the call, so that a callback may register again from within without its
        // new entry being wiped.
        if (std::function<void()> wake = std::exchange(watched->wake, {}))
            wake();
    });
    ports.emplace(port, std::move(open));
    return Done;
}

int QtSerialLibrary::sio_close(int port)
{
    const auto it = ports.find(port);
    if (it == ports.end())
        return Failed;
    it->second->serial.close();
    // Destroys a callback still waiting, which is then never called.
    ports.erase(it);
    return Done;
}

int QtSerialLibrary::sio_ioctl(int port, int baud, int mode)
{
    OpenPort *open = find(port);
    const int rate = rateOfCode(baud);
    if (!open || rate == 0)
        return Failed;
    QSerialPort &s = open->serial;
    // The two low bits count up from five data bits: 0x03 gives 5 + 3 = 8.
    const auto dataBits = static_cast<QSerialPort::DataBits>(5 + (mode & 0x03));
    const auto stopBits = (mode & 0x04) ? QSerialPort::TwoStop : QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    // Bit 0x08 turns parity on and the two bits above it choose the kind. Mode 0x1B thus means 8
    // data bits, one stop bit and even parity, while 0x10, a kind without the enabling bit, is
    // refused.
    switch (mode & 0x38) {
    case 0x00:
        parity = QSerialPort::NoParity;
        break;
    case 0x08:
        parity = QSerialPort::OddParity;
        break;
    case 0x18:
        parity = QSerialPort::EvenParity;
        break;
    case 0x28:
        parity = QSerialPort::MarkParity;
        break;
    case 0x38:
        parity = QSerialPort::SpaceParity;
        break;
    default:
        return Failed;
    }
    // The baud code and the mode have both been checked by now, so a refused value changes nothing
    // on the port.
    if (!s.setBaudRate(rate) || !s.setDataBits(dataBits) || !s.setStopBits(stopBits))
        return Failed;
    if (s.setParity(parity))
        return Done;
    // A pseudo-terminal carries no parity bit; its driver drops the setting.
    if (!hasModemLines(s)) {
        s.clearError();
        return Done;
    }
    return Failed;
}

int QtSerialLibrary::sio_flowctrl(int port, int mode)
{
    OpenPort *open = find(port);
    if (!open)
        return Failed;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    // The hardware bits win when both groups are set: 0x0F gives hardware control.
    if (mode & 0x03)
        flow = QSerialPort::HardwareControl;
    else if (mode & 0x0C)
        flow = QSerialPort::SoftwareControl;
    return open->serial.setFlowControl(flow) ? Done : Failed;
}

int QtSerialLibrary::setModemLine(int port, bool dtr, int mode)
{
    OpenPort *open = find(port);
    if (!open)
        return Failed;
    QSerialPort &s = open->serial;
    const bool ok = dtr ? s.setDataTerminalReady(mode != 0) : s.setRequestToSend(mode != 0);
    if (ok)
        return Done;
    // A device without modem-control lines (a pseudo-terminal) has nothing to set.
    if (!hasModemLines(s)) {
        s.clearError();
        return Done;
    }
    return Failed;
}

int QtSerialLibrary::sio_DTR(int port, int mode)
{
    return setModemLine(port, true, mode);
}

int QtSerialLibrary::sio_RTS(int port, int mode)
{
    return setModemLine(port, false, mode);
}

int QtSerialLibrary::sio_getbaud(int port)
{
    OpenPort *open = find(port);
    if (!open)
        return Failed;
    // The rate itself, not its code: after a set-up with code 16 this is 115200.
    return static_cast<int>(open->serial.baudRate());
}

// Returns 0 when no data is there, and Failed for a port that is not open, a bad argument or a
// device already known to be lost.
int QtSerialLibrary::sio_read(int port, std::uint8_t *buf, int len)
{
    OpenPort *open = find(port);
    if (!open || !buf || len <= 0)
        return Failed;
    QSerialPort &s = open->serial;
    // A vanished device stays silent until it is closed and opened again.
    if (s.error() == QSerialPort::ResourceError)
        return Failed;
    if (s.bytesAvailable() == 0) {
        // A wait of zero lets QSerialPort fetch new bytes without an event loop. Running out of
        // time is the normal case here, so that error is cleared.
        s.waitForReadyRead(0);
        if (s.error() == QSerialPort::TimeoutError)
            s.clearError();
    }
    const qint64 n = s.read(reinterpret_cast<char *>(buf), len);
    return n > 0 ? static_cast<int>(n) : 0;
}

int QtSerialLibrary::sio_write(int port, const std::uint8_t *buf, int len)
{
    OpenPort *open = find(port);
    if (!open || !buf || len < 0)
        return Failed;
    QSerialPort &s = open->serial;
    if (s.error() == QSerialPort::ResourceError)
        return Failed;
    // This only fills QSerialPort's buffer; the loop below pushes the bytes out.
    const qint64 written = s.write(reinterpret_cast<const char *>(buf), len);
    if (written < 0)
        return Failed;
    const QDeadlineTimer deadline(open->writeTimeoutMs);
    while (s.bytesToWrite() > 0 && !deadline.hasExpired()) {
        // Each pass waits just for the time left, so that several partial writes share one
        // timeout.
        if (!s.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    // Counted before the clear, which empties the buffer. With 8 bytes accepted and 3 still unsent
    // at the deadline, the result is 5.
    const qint64 unsent = s.bytesToWrite();
    if (unsent > 0)
        s.clear(QSerialPort::Output); // never let a late remainder reach the line
    if (s.error() == QSerialPort::TimeoutError)
        s.clearError();
    return static_cast<int>(written - unsent);
}

bool QtSerialLibrary::watchReadable(int port, std::function<void()> wake)
{
    OpenPort *open = find(port);
    if (!open)
        return true;
    // False means the callback was not kept: buffered bytes may bring no further readyRead, and a
    // lost device sends none.
    if (open->serial.bytesAvailable() > 0 || open->serial.error() == QSerialPort::ResourceError)
        return false;
    open->wake = std::move(wake);
    return true;
}

int QtSerialLibrary::sio_SetWriteTimeouts(int port, int totalTimeoutMs)
{
    OpenPort *open = find(port);
    // Zero is accepted, but a negative value is not: QDeadlineTimer takes -1 as no deadline at
    // all.
    if (!open || totalTimeoutMs < 0)
        return Failed;
    open->writeTimeoutMs = totalTimeoutMs;
    return Done;
}

int QtSerialLibrary::sio_GetWriteTimeouts(int port, int &totalTimeoutMs)
{
    OpenPort *open = find(port);
    if (!open)
        return Failed;
    totalTimeoutMs = open->writeTimeoutMs;
    return Done;
}

void QtSerialLibrary::waitForInput(int port, int ms)
{
    OpenPort *open = find(port);
    // Buffered bytes end the wait at once, because waitForReadyRead waits for new ones. A negative
    // ms must not get there either, as -1 means no limit.
    if (!open || ms <= 0 || open->serial.bytesAvailable() > 0)
        return;
    QSerialPort &s = open->serial;
    if (s.error() == QSerialPort::ResourceError)
        return;
    s.waitForReadyRead(ms);
    if (s.error() == QSerialPort::TimeoutError)
        s.clearError();
}

void QtSerialLibrary::sleepFor(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

bool QtSerialLibrary::portLost(int port)
{
    OpenPort *open = find(port);
    // Reads the error QSerialPort already holds and does not probe the device. A port that is not
    // open does not count as lost.
    return open && open->serial.error() == QSerialPort::ResourceError;
}
