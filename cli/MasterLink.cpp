#include "cli/MasterLink.h"

#include "config/QuotedText.h"
#include "platform/Clock.h"
#include "platform/InputWait.h"
#include "platform/SerialLibrary.h"
#include "serial/Global.h"

#include <algorithm>
#include <array>
#include <functional>

namespace Ctl
{

namespace
{

constexpr int ReadChunk = 256;
// Station and function: what a reply's length is known from.
constexpr std::size_t LengthKnownAfter = 2;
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
    constexpr std::array<const char *, 5> names = {"None", "Odd", "Even", "Mark", "Space"};
    const char *name = names.at(static_cast<std::size_t>(parity));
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
    settling.reset();
}

bool MasterLink::ratesMatter(int port) const
{
    return library.ratesMatter(port);
}

PortOpenFailure MasterLink::openFailure(int port) const
{
    return library.openFailure(port);
}

std::int64_t MasterLink::elapsedSince(std::uint32_t start) const
{
    return static_cast<std::uint32_t>(clock.tickCount() - start);
}

void MasterLink::noteDropped(const std::uint8_t *bytes, int n)
{
    if (!trace)
        return;
    const std::size_t room = Config::QuotedBytes - std::min(droppedHead.size(), Config::QuotedBytes);
    droppedHead.insert(droppedHead.end(), bytes, bytes + std::min<std::size_t>(room, n));
    droppedTotal += static_cast<std::size_t>(n);
}

void MasterLink::traceDropped()
{
    if (trace && droppedTotal > 0)
        trace(Traffic::Dropped, droppedHead, droppedTotal);
    droppedHead.clear();
    droppedTotal = 0;
}

void MasterLink::discardInput()
{
    std::array<std::uint8_t, ReadChunk> buffer{};
    for (int n = 0; (n = library.sio_read(openPort, buffer.data(), ReadChunk)) > 0;)
        noteDropped(buffer.data(), n);
    traceDropped();
}

void MasterLink::giveUp(int settleMs)
{
    settling.begin(clock.tickCount(), settleMs);
}

void MasterLink::dropUntilQuiet(std::optional<std::uint32_t> until)
{
    std::array<std::uint8_t, ReadChunk> buffer{};
    while (settling.settling()) {
        if (stopAsked())
            break;
        if (lost()) {
            settling.reset();
            break;
        }
        if (const int n = library.sio_read(openPort, buffer.data(), ReadChunk); n > 0) {
            noteDropped(buffer.data(), n);
            settling.bytesCame(clock.tickCount());
            continue;
        }
        std::int64_t waitMs = settling.msLeft(clock.tickCount());
        if (waitMs <= 0)
            break;
        if (until) {
            const auto left = static_cast<std::int32_t>(*until - clock.tickCount());
            if (left <= 0)
                break;
            waitMs = std::min<std::int64_t>(waitMs, left);
        }
        waitForInput(waitMs);
    }
    traceDropped();
}

void MasterLink::waitForInput(std::int64_t ms)
{
    if (stopCheck)
        ms = std::min<std::int64_t>(ms, StopCheckMs);
    wait.waitForInput(openPort, static_cast<int>(ms));
}

void MasterLink::settle()
{
    dropUntilQuiet(std::nullopt);
}

bool MasterLink::send(const ByteArray &request, int settleMs)
{
    settle();
    discardInput();
    library.sio_SetWriteTimeouts(openPort, 2 * wireMs(line, request.size()) + WriteMarginMs);
    const int written =
        library.sio_write(openPort, request.data(), static_cast<int>(request.size()));
    if (written == static_cast<int>(request.size())) {
        if (trace)
            trace(Traffic::Sent, request, request.size());
        return true;
    }
    giveUp(settleMs);
    return false;
}

// Reads the reply to request, no further than the length it implies: what follows is no part of
// it. msLeft says how long to wait on, given what has come and when its last byte did; the
// reading ends when it says nothing is left.
//
// A whole frame with a good CRC that answers another request, then a pause of a frame's end
// (3.5 characters, at least 2 ms): the module was still busy with an earlier request, and the
// answer to this one may come as late after it. It is dropped, and msLeft is asked anew through
// restarted (at most MaxRestarts times, so a talking line cannot hold the reader).
ByteArray MasterLink::readReply(
    const ByteArray &request,
    const std::function<std::int64_t(const ByteArray &, std::uint32_t)> &msLeft,
    const std::function<void()> &restarted)
{
    constexpr int MaxRestarts = 3;
    const int frameEndMs = std::max(2, wireMs(line, 4));
    int restarts = 0;
    ByteArray reply;
    std::uint32_t lastByte = clock.tickCount();
    std::array<std::uint8_t, ReadChunk> buffer{};
    for (;;) {
        const std::size_t length =
            Frames::expectedLength(request, reply).value_or(LengthKnownAfter);
        if (reply.size() >= length)
            break;
        const int n = library.sio_read(
            openPort, buffer.data(),
            static_cast<int>(std::min<std::size_t>(ReadChunk, length - reply.size())));
        if (n > 0) {
            reply.insert(reply.end(), buffer.begin(), buffer.begin() + n);
            lastByte = clock.tickCount();
            continue;
        }
        if (lost() || stopAsked())
            break;
        std::int64_t left = msLeft(reply, lastByte);
        const bool otherFrame = restarted && restarts < MaxRestarts &&
                                Frames::answersAnotherRequest(request, reply);
        if (otherFrame) {
            const std::int64_t pause = elapsedSince(lastByte);
            if (pause >= frameEndMs) {
                noteDropped(reply.data(), static_cast<int>(reply.size()));
                traceDropped();
                reply.clear();
                ++restarts;
                restarted();
                continue;
            }
            left = std::min<std::int64_t>(left, frameEndMs - pause);
        }
        if (left <= 0)
            break;
        waitForInput(left);
    }
    if (trace && !reply.empty())
        trace(Traffic::Received, reply, reply.size());
    return reply;
}

Received MasterLink::exchange(const ByteArray &request, int timeoutMs)
{
    Received received;
    if (openPort <= 0 || !send(request, timeoutMs)) {
        received.lost = lost();
        return received;
    }
    received.sent = true;
    // A gap between pieces (a USB adapter's packets) does not end the reply, the length or the
    // time-out does.
    std::uint32_t sent = clock.tickCount();
    received.bytes = readReply(
        request, [&](const ByteArray &, std::uint32_t) { return timeoutMs - elapsedSince(sent); },
        [&] { sent = clock.tickCount(); });
    received.fit = Frames::replyFit(request, received.bytes);
    received.lost = lost();
    received.stopped = !Frames::isAnswer(received.fit) && stopAsked();
    if (!Frames::isAnswer(received.fit) && !received.lost)
        giveUp(timeoutMs);
    return received;
}

Received MasterLink::exchangeStarting(const ByteArray &request, int startMs, int quietMs,
                                      bool settleAfterSilence)
{
    Received received;
    if (openPort <= 0)
        return received;
    settle();
    const std::uint32_t sending = clock.tickCount();
    if (!send(request, std::max(startMs, quietMs))) {
        received.lost = lost();
        return received;
    }
    // The request's wire time to the nearest ms: rounding up would add half a ms to every probe.
    const auto bits = static_cast<std::int64_t>(request.size()) * bitsPerCharacter(line);
    const std::int64_t requestMs = (bits * 1000 + line.baud / 2) / line.baud;
    std::int64_t startDue = std::max(requestMs, elapsedSince(sending)) + startMs;
    // A scan's probe is not waited for again: a late answer there names its own station.
    std::function<void()> restarted;
    if (settleAfterSilence)
        restarted = [&] { startDue = elapsedSince(sending) + startMs; };
    received.bytes = readReply(
        request,
        [&](const ByteArray &reply, std::uint32_t lastByte) {
            return reply.empty() ? startDue - elapsedSince(sending)
                                 : quietMs - elapsedSince(lastByte);
        },
        restarted);
    received.fit = Frames::replyFit(request, received.bytes);
    received.lost = lost();
    received.stopped = !Frames::isAnswer(received.fit) && stopAsked();
    if (received.lost)
        return received;
    // The settling time is the request's own wait: a reply that missed it by up to as much again
    // is dropped, not taken for the next request's.
    if (!Frames::isAnswer(received.fit) && (settleAfterSilence || !received.bytes.empty()))
        giveUp(std::max(startMs, quietMs));
    return received;
}

void MasterLink::pause(int ms)
{
    const std::uint32_t start = clock.tickCount();
    if (settling.settling())
        dropUntilQuiet(start + static_cast<std::uint32_t>(ms));
    for (std::int64_t waited = elapsedSince(start); waited < ms; waited = elapsedSince(start))
        wait.sleepFor(static_cast<int>(ms - waited));
}

} // namespace Ctl
