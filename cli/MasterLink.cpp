/*
 * Drives one serial port from the asking side: a request is written, its reply is read piece by
 * piece, and the bytes are then judged against the request. An exchange that ends without an
 * answer only marks the line as settling; the next send, listen or pause does the waiting and
 * drops what arrives late. The open port, its line settings, the settling state and the tally of
 * dropped bytes are shared by all these steps. A port must have been opened first, otherwise an
 * exchange returns an empty result without touching the library.
 */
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
constexpr int DataBitsCode = 3; // 8 data bits
// A write that has not drained within twice its wire time plus this has failed.
constexpr int WriteMarginMs = 50;

// Finds the code by the parity's name, so the array must keep the order of the Parity enum. A name
// without a row gives 0, which adds no bits to the mode.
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

// Matches the number's decimal text, so 2 is looked up as "2"; a count without a row gives 0.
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

// Closing here calls into the library, which is held by reference and so must outlive the link.
MasterLink::~MasterLink()
{
    close();
}

// Without parity and with one stop bit this is 1 + 8 + 0 + 1 = 10; even parity and two stop bits
// make it 12. The write limit and the reply timing both build on this figure.
int MasterLink::bitsPerCharacter(const LineSettings &line)
{
    return 1 + 8 + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
}

int MasterLink::wireMs(const LineSettings &line, std::size_t bytes)
{
    return Frames::ReplyReader::wireMs(bytes, bitsPerCharacter(line), line.baud);
}

bool MasterLink::open(int port, const LineSettings &settings)
{
    // The previous port is closed even when the new settings are then refused, so a failed open
    // always leaves the link closed.
    close();
    const std::int32_t baudCode = Global::GetBaudCode(settings.baud);
    if (baudCode < 0 || library.sio_open(port) != 0)
        return false;
    const int mode = parityCode(settings.parity) | DataBitsCode | stopBitsCode(settings.stopBits);
    // openPort is not set yet, so close() would not release this port; it has to be closed here
    // when a setting is refused.
    if (library.sio_ioctl(port, baudCode, mode) != 0 || library.sio_flowctrl(port, 0) != 0) {
        library.sio_close(port);
        return false;
    }
    line = settings;
    openPort = port;
    return true;
}

// May be called repeatedly: 0 stands for no port. Settling is forgotten too, since it belongs to
// the connection that ends here.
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
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 is 16
    // ms.
    return static_cast<std::uint32_t>(clock.tickCount() - start);
}

void MasterLink::noteDropped(const std::uint8_t *bytes, int n)
{
    if (!trace)
        return;
    // Only the head is capped, the total counts on. The inner min keeps the unsigned subtraction
    // from going below zero.
    const std::size_t room =
        Config::QuotedBytes - std::min(droppedHead.size(), Config::QuotedBytes);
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

// Takes only what can be read without waiting and stops at the first read that returns nothing or
// an error.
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

// A lost port cancels the settling, since nothing more can arrive. A stop request or the deadline
// merely leaves the loop without resetting it, so a later call can carry on.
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
        // Reading comes before the time check, so bytes already waiting count as noise on the line
        // even if the quiet time has just run out.
        if (const int n = library.sio_read(openPort, buffer.data(), ReadChunk); n > 0) {
            noteDropped(buffer.data(), n);
            settling.bytesCame(clock.tickCount());
            continue;
        }
        std::int64_t waitMs = settling.msLeft(clock.tickCount());
        if (waitMs <= 0)
            break;
        if (until) {
            // The signed difference works across a counter wrap: until 5 at tick 4294967291 leaves
            // 10 ms.
            const auto left = static_cast<std::int32_t>(*until - clock.tickCount());
            if (left <= 0)
                break;
            waitMs = std::min<std::int64_t>(waitMs, left);
        }
        waitForInput(waitMs);
    }
    traceDropped();
}

// With a stop check set, a long wait is cut into slices. The callers loop and work out the time
// left afresh, so a slice that ends does not end their wait.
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

bool MasterLink::send(const ByteArray &request, int settleMs, Received &received)
{
    // Settling returns at once when none is due, so stale input still has to be dropped
    // separately. sentAt is taken after both, which keeps their time out of the reply's timing.
    settle();
    discardInput();
    received.sentAt = clock.tickCount();
    // A request with a wire time of 9 ms gets 2 * 9 + 50 = 68 ms.
    library.sio_SetWriteTimeouts(openPort, 2 * wireMs(line, request.size()) + WriteMarginMs);
    const int written =
        library.sio_write(openPort, request.data(), static_cast<int>(request.size()));
    received.writtenAt = clock.tickCount();
    if (written == static_cast<int>(request.size())) {
        if (trace)
            trace(Traffic::Sent, request, request.size());
        return true;
    }
    // Part of the request may already be on the wire and draw a reply, so the line has to settle
    // after a short write as well.
    giveUp(settleMs);
    return false;
}

// Reads the reply to request as the one reading rule says (frames/ReplyReader.h), no further
// than the length it implies: what follows is left for the next request to drop.
void MasterLink::readReply(const ByteArray &request, const Frames::ReplyReader::Timing &timing,
                           Received &received)
{
    Frames::ReplyReader reader(request, timing, clock.tickCount());
    std::array<std::uint8_t, ReadChunk> buffer{};
    while (const std::size_t room = reader.room()) {
        const int n = library.sio_read(openPort, buffer.data(),
                                       static_cast<int>(std::min<std::size_t>(ReadChunk, room)));
        if (n > 0) {
            reader.add(buffer.data(), static_cast<std::size_t>(n), clock.tickCount());
            continue;
        }
        // Asked only after an empty read, so bytes that have already arrived are still taken when
        // a stop or a loss comes.
        if (lost() || stopAsked())
            break;
        const std::int64_t left = reader.msLeft(clock.tickCount());
        // Bytes the reader has discarded go to the trace, then the loop starts over with a fresh
        // time. Without the clearing, this branch would be taken at every empty read and the
        // time-out never reached.
        if (!reader.dropped().empty()) {
            noteDropped(reader.dropped().data(), static_cast<int>(reader.dropped().size()));
            traceDropped();
            reader.clearDropped();
            continue;
        }
        if (left <= 0)
            break;
        waitForInput(left);
    }
    if (trace && !reader.reply().empty())
        trace(Traffic::Received, reader.reply(), reader.reply().size());
    received.bytes = reader.reply();
    received.pieces = reader.pieces();
    received.before = reader.before();
}

Received MasterLink::exchange(const ByteArray &request, int timeoutMs)
{
    Received received;
    if (openPort <= 0 || !send(request, timeoutMs, received)) {
        received.lost = lost();
        return received;
    }
    received.sent = true;
    // A gap between pieces (a USB adapter's packets) does not end the reply, the length or the
    // time-out does.
    Frames::ReplyReader::Timing timing;
    // Counted from the return of the write, not from its start.
    timing.startDue = clock.tickCount() + static_cast<std::uint32_t>(timeoutMs);
    timing.restartMs = timeoutMs;
    timing.frameEndMs = Frames::ReplyReader::frameEndMs(bitsPerCharacter(line), line.baud);
    readReply(request, timing, received);
    received.fit = Frames::replyFit(request, received.bytes);
    received.lost = lost();
    // A reply that answers the request wins over a stop asked for at the same moment.
    received.stopped = !Frames::isAnswer(received.fit) && stopAsked();
    if (!Frames::isAnswer(received.fit) && !received.lost)
        giveUp(timeoutMs);
    return received;
}

Received MasterLink::exchangeStarting(const ByteArray &request, int startMs, int quietMs,
                                      bool settleAfterSilence, bool keepsBytesBefore)
{
    Received received;
    if (openPort <= 0)
        return received;
    if (!send(request, std::max(startMs, quietMs), received)) {
        received.lost = lost();
        return received;
    }
    readJobReply(request, false, startMs, quietMs, settleAfterSilence, keepsBytesBefore, received);
    return received;
}

Received MasterLink::listen(const ByteArray &request, int ms, int quietMs, bool keepsBytesBefore)
{
    Received received;
    if (openPort <= 0)
        return received;
    settle();
    // Nothing is sent, so the present moment stands in for both ticks and the reply timing counts
    // from here.
    received.sentAt = clock.tickCount();
    received.writtenAt = received.sentAt;
    readJobReply(request, true, ms, quietMs, false, keepsBytesBefore, received);
    return received;
}

void MasterLink::readJobReply(const ByteArray &request, bool listening, int startMs, int quietMs,
                              bool settleAfterSilence, bool keepsBytesBefore, Received &received)
{
    readReply(request,
              Frames::ReplyReader::forJob(request, bitsPerCharacter(line), line.baud,
                                          received.sentAt, clock.tickCount(), startMs, quietMs,
                                          settleAfterSilence, listening, keepsBytesBefore),
              received);
    received.fit = Frames::replyFit(request, received.bytes);
    received.lost = lost();
    received.stopped = !Frames::isAnswer(received.fit) && stopAsked();
    if (received.lost)
        return;
    // The settling time is the request's own wait: a reply that missed it by up to as much again
    // is dropped, not taken for the next request's.
    if (Frames::LineSettling::neededAfter(received.fit, !received.bytes.empty(),
                                          settleAfterSilence))
        giveUp(std::max(startMs, quietMs));
}

void MasterLink::pause(int ms)
{
    const std::uint32_t start = clock.tickCount();
    // Settling uses up part of the pause and the rest is slept: if the line is quiet after 80 of
    // 200 ms, 120 remain. The loop measures again after each sleep, so one that returns early does
    // not shorten the pause.
    if (settling.settling())
        dropUntilQuiet(start + static_cast<std::uint32_t>(ms));
    for (std::int64_t waited = elapsedSince(start); waited < ms; waited = elapsedSince(start))
        wait.sleepFor(static_cast<int>(ms - waited));
}

} // namespace Ctl
