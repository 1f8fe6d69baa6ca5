#include "cli/MasterLink.h"

#include "platform/Clock.h"
#include "platform/InputWait.h"
#include "platform/SerialLibrary.h"
#include "serial/Global.h"

#include <algorithm>
#include <array>

namespace Ctl
{

namespace
{

constexpr int MinSilenceMs = 2;
constexpr int ReadChunk = 256;
constexpr int DataBitsCode = 3; // 8 data bits
// A write that has not drained within twice its wire time plus this has failed.
constexpr int WriteMarginMs = 50;

int bitsPerCharacter(const LineSettings &line)
{
    return 1 + 8 + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
}

int ceilDiv(std::int64_t numerator, std::int64_t denominator)
{
    return static_cast<int>((numerator + denominator - 1) / denominator);
}

int parityCode(Parity parity)
{
    Global::InitPCommTables();
    const char *name = parity == Parity::Odd ? "Odd" : parity == Parity::Even ? "Even" : "None";
    for (std::size_t row = 0; row < Global::ParityNames.size(); ++row)
        if (Global::ParityNames[row] == QLatin1String(name))
            return Global::ParityCodes[row];
    return 0;
}

int stopBitsCode(int stopBits)
{
    Global::InitPCommTables();
    const QString name = QString::number(stopBits);
    for (std::size_t row = 0; row < Global::StopBitsNames.size(); ++row)
        if (Global::StopBitsNames[row] == name)
            return Global::StopBitsCodes[row];
    return 0;
}

} // namespace

MasterLink::MasterLink(SerialLibrary &library, InputWait &wait, const Clock &clock)
    : library(library), wait(wait), clock(clock)
{
}

MasterLink::~MasterLink()
{
    close();
}

int MasterLink::silenceMs(const LineSettings &line)
{
    // 3.5 characters = 7 half characters.
    const std::int64_t microseconds =
        ceilDiv(std::int64_t{7} * bitsPerCharacter(line) * 1'000'000, std::int64_t{2} * line.baud);
    return std::max(MinSilenceMs, ceilDiv(microseconds, 1000));
}

int MasterLink::wireMs(const LineSettings &line, std::size_t bytes)
{
    return ceilDiv(static_cast<std::int64_t>(bytes) * bitsPerCharacter(line) * 1000, line.baud);
}

bool MasterLink::open(int port, const LineSettings &settings)
{
    close();
    const std::int32_t baudCode = Global::GetBaudCode(settings.baud);
    if (baudCode < 0 || library.sio_open(port) != 0)
        return false;
    const int mode = parityCode(settings.parity) | DataBitsCode | stopBitsCode(settings.stopBits);
    if (library.sio_ioctl(port, baudCode, mode) != 0 || library.sio_flowctrl(port, 0) != 0) {
        library.sio_close(port);
        return false;
    }
    line = settings;
    openPort = port;
    return true;
}

void MasterLink::close()
{
    if (openPort > 0)
        library.sio_close(openPort);
    openPort = 0;
}

bool MasterLink::ratesMatter(int port) const
{
    return library.ratesMatter(port);
}

std::int64_t MasterLink::elapsedSince(std::uint32_t start) const
{
    return static_cast<std::uint32_t>(clock.tickCount() - start);
}

void MasterLink::discardInput()
{
    std::array<std::uint8_t, ReadChunk> buffer{};
    while (library.sio_read(openPort, buffer.data(), ReadChunk) > 0) {
    }
}

std::optional<ByteArray> MasterLink::exchange(const ByteArray &request, int timeoutMs)
{
    if (openPort <= 0)
        return std::nullopt;
    // A late reply to an earlier request must not pass for this one's.
    discardInput();
    library.sio_SetWriteTimeouts(openPort, 2 * wireMs(line, request.size()) + WriteMarginMs);
    const int written =
        library.sio_write(openPort, request.data(), static_cast<int>(request.size()));
    if (written != static_cast<int>(request.size()))
        return std::nullopt;

    const int silence = silenceMs(line);
    const std::uint32_t sent = clock.tickCount();
    std::uint32_t lastByte = sent;
    ByteArray reply;
    std::array<std::uint8_t, ReadChunk> buffer{};
    for (;;) {
        const int n = library.sio_read(openPort, buffer.data(), ReadChunk);
        if (n > 0) {
            reply.insert(reply.end(), buffer.begin(), buffer.begin() + n);
            lastByte = clock.tickCount();
            continue;
        }
        if (reply.empty()) {
            const std::int64_t waited = elapsedSince(sent);
            if (waited >= timeoutMs)
                return std::nullopt;
            wait.waitForInput(openPort, static_cast<int>(timeoutMs - waited));
        } else {
            const std::int64_t quiet = elapsedSince(lastByte);
            if (quiet >= silence)
                return reply;
            wait.waitForInput(openPort, static_cast<int>(silence - quiet));
        }
    }
}

void MasterLink::pause(int ms)
{
    const std::uint32_t start = clock.tickCount();
    for (std::int64_t waited = 0; waited < ms; waited = elapsedSince(start))
        wait.sleepFor(static_cast<int>(ms - waited));
}

} // namespace Ctl
