#include "serial/cComm.h"

#include "platform/Clock.h"
#include "platform/SerialLibrary.h"
#include "platform/Timer.h"
#include "serial/Global.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr std::int32_t Opened = 0;
constexpr std::int32_t Refused = 1;
constexpr std::int32_t AlreadyOpen = 2;
constexpr std::int32_t RateNotSupported = 3;
constexpr int MaxPorts = 100;
constexpr int StandingWriteTimeoutMinMs = 100;

// Milliseconds per bit at the port's rate, never below 1. A rate the library cannot tell
// (0 or a negative error value) counts as fast.
double msPerBit(int rate)
{
    if (rate <= 0)
        return 1.0;
    return std::max(1.0, 1000.0 / rate);
}

// Nearest whole number, halves to the even neighbour.
int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}
} // namespace

cComm::cComm(SerialLibrary &library, const Clock &clock, QObject *parent)
    : QObject(parent), library(library), clock(clock), arrReadBuff(ReadBuffSize),
      arrRecvBuff(RecvBuffSize)
{
    Global::InitPCommTables();
}

cComm::~cComm()
{
    if (oTimer)
        oTimer->setEnabled(false);
    CloseComm();
}

void cComm::InitObject(Timer *oFrmTimer)
{
    if (oTimer)
        disconnect(oTimer, nullptr, this, nullptr);
    if (oFrmTimer) {
        oFrmTimer->setEnabled(false);
        oFrmTimer->setInterval(PollIntervalMs);
        connect(oFrmTimer, &Timer::tick, this, &cComm::onTick);
    }
    oTimer = oFrmTimer;
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t> &outComPortList)
{
    outComPortList.assign(MaxPorts, 0);
    std::int32_t count = 0;
    for (int number = 1; number <= MaxPorts; ++number) {
        if (library.sio_open(number) == 0)
            outComPortList[static_cast<std::size_t>(count++)] = number;
        library.sio_close(number);
    }
    return count;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                             std::int32_t Parity)
{
    if (settings.IsOpen)
        return AlreadyOpen;
    settings.Port = ComPort;
    settings.BaudCode = static_cast<std::int16_t>(Global::GetBaudCode(Baudrate));
    if (StopBit == 0)
        settings.StopBitsCode = 0;
    else if (StopBit == 1)
        settings.StopBitsCode = 4;
    static constexpr std::int16_t parityByChoice[] = {0, 8, 24, 40, 56}; // none odd even mark space
    if (Parity >= 0 && Parity <= 4)
        settings.ParityCode = parityByChoice[Parity];
    if (settings.BaudCode == -1)
        return RateNotSupported;
    if (oTimer)
        oTimer->setEnabled(false);
    if (library.sio_open(settings.Port) != 0) {
        library.sio_close(settings.Port);
        return Refused;
    }
    if (!SetupComm()) {
        library.sio_close(settings.Port);
        return Refused;
    }
    settings.IsOpen = true;
    if (oTimer)
        oTimer->setEnabled(true);
    return Opened;
}

bool cComm::SetupComm()
{
    const int port = settings.Port;
    const int mode = settings.ParityCode | settings.DataBitsCode | settings.StopBitsCode;
    if (library.sio_ioctl(port, settings.BaudCode, mode) != 0)
        return false;
    int flow = 0;
    if (settings.HwFlow == 1)
        flow |= 3;
    if (settings.SwFlow == 1)
        flow |= 12;
    if (library.sio_flowctrl(port, flow) != 0)
        return false;
    if (library.sio_DTR(port, settings.DtrState) != 0)
        return false;
    if (settings.HwFlow == 0 && library.sio_RTS(port, settings.RtsState) != 0)
        return false;
    const int rate = library.sio_getbaud(port);
    int d = rate > 0 ? roundHalfEven(1000.0 / rate) : 1;
    d = std::max(d, 1) * 3;
    library.sio_SetWriteTimeouts(port, std::max(d, StandingWriteTimeoutMinMs));
    return true;
}

std::int32_t cComm::Rate() const
{
    Global::InitPCommTables();
    for (std::size_t row = 0; row < Global::BaudCodes.size() && row < Global::BaudNames.size(); ++row)
        if (Global::BaudCodes[row] == settings.BaudCode)
            return Global::BaudNames[row].toInt();
    return 0;
}

bool cComm::SetRate(std::int32_t Baudrate)
{
    const auto code = static_cast<std::int16_t>(Global::GetBaudCode(Baudrate));
    if (!settings.IsOpen || code == -1)
        return false;
    const std::int16_t old = settings.BaudCode;
    settings.BaudCode = code;
    if (SetupComm())
        return true;
    settings.BaudCode = old;
    SetupComm();
    return false;
}

bool cComm::RatesMatter(std::int32_t ComPort) const
{
    return library.ratesMatter(ComPort);
}

void cComm::CloseComm()
{
    library.sio_close(settings.Port);
    settings.IsOpen = false;
}

void cComm::SendData(const ByteArray &arrData)
{
    const int port = settings.Port;
    int saved = 0;
    library.sio_GetWriteTimeouts(port, saved);
    const double t = msPerBit(library.sio_getbaud(port));
    library.sio_SetWriteTimeouts(port, roundHalfEven(t * 256 * 2));
    library.sio_write(port, arrData.data(), static_cast<int>(arrData.size()));
    library.sio_SetWriteTimeouts(port, saved);
    emit OnSend(arrData);
}

ByteArray cComm::GetData()
{
    // Nothing accumulated is nothing: the buffer's first byte then belongs to an older reception.
    ByteArray result(arrRecvBuff.begin(), arrRecvBuff.begin() + dataLen);
    dataLen = 0;
    return result;
}

ByteArray cComm::DiscardInput()
{
    // Gathered first and copied out once at its full length.
    QByteArray gathered(reinterpret_cast<const char *>(arrRecvBuff.data()), dataLen);
    dataLen = 0;
    isIdle = true;
    // Bounded: a line that keeps bringing bytes cannot hold the send up.
    for (int round = 0; settings.IsOpen && round < RecvBuffSize / ReadBuffSize; ++round) {
        const int n = library.sio_read(settings.Port, arrReadBuff.data(), ReadBuffSize);
        if (n <= 0)
            break;
        const int got = std::min(n, ReadBuffSize);
        const int kept = std::min(got, RecvBuffSize - static_cast<int>(gathered.size()));
        gathered.append(reinterpret_cast<const char *>(arrReadBuff.data()), kept);
        dropped += static_cast<std::uint64_t>(got - kept);
    }
    return ByteArray(gathered.begin(), gathered.end());
}

int cComm::collect()
{
    const int n = library.sio_read(settings.Port, arrReadBuff.data(), ReadBuffSize);
    if (n > 0) {
        const int got = std::min(n, ReadBuffSize);
        const int room = RecvBuffSize - dataLen;
        const int kept = std::min(got, room);
        if (kept > 0)
            std::memcpy(arrRecvBuff.data() + dataLen, arrReadBuff.data(),
                        static_cast<std::size_t>(kept));
        dataLen += kept;
        dropped += static_cast<std::uint64_t>(got - kept);
        isIdle = false;
        lastRecvTick = clock.tickCount();
    }
    return n;
}

ByteArray cComm::TakeArrived(std::size_t most)
{
    if (settings.IsOpen && static_cast<std::size_t>(dataLen) < most)
        collect();
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(most, dataLen));
    ByteArray result(arrRecvBuff.begin(), arrRecvBuff.begin() + n);
    std::memmove(arrRecvBuff.data(), arrRecvBuff.data() + n, static_cast<std::size_t>(dataLen - n));
    dataLen -= n;
    return result;
}

bool cComm::WatchArrival(std::function<void()> arrived)
{
    arrival = std::move(arrived);
    return settings.IsOpen && watchLibrary();
}

void cComm::StopWatchingArrival()
{
    arrival = {};
}

bool cComm::watchLibrary()
{
    // One wake for the poll and a line job's reader: the library keeps only the last one given.
    // It captures only this object (no allocation on a tick); the library drops it when the port
    // closes, which this object does before it goes.
    return library.watchReadable(settings.Port, [this] {
        if (oTimer)
            oTimer->release();
        if (std::function<void()> arrived = std::exchange(arrival, {}))
            arrived();
    });
}

void cComm::onTick()
{
    const int n = collect();
    // Unsigned difference: correct across the wrap of the tick counter.
    if (!isIdle && clock.tickCount() - lastRecvTick > static_cast<std::uint32_t>(idleTimeout)) {
        isIdle = true;
        emit OnComm();
    }
    // With no reception under way and nothing read, every tick until bytes arrive would do
    // nothing: the timer sleeps and the library wakes it for the tick that reads them.
    if (isIdle && n <= 0 && oTimer && watchLibrary())
        oTimer->hold();
}

bool cComm::PortLost() const
{
    return settings.IsOpen && library.portLost(settings.Port);
}
