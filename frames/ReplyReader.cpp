#include "frames/ReplyReader.h"

#include "frames/ReplyFit.h"

#include <algorithm>

namespace Frames
{

namespace
{
// Station and function: what a reply's length is known from.
constexpr std::size_t LengthKnownAfter = 2;
// A USB adapter passes bytes on every 16 ms.
constexpr int AdapterGapMs = 20;
constexpr std::uint8_t ExceptionBit = 0x80;
} // namespace

int ReplyReader::wireMs(std::size_t bytes, int bitsPerCharacter, int baud)
{
    if (baud <= 0)
        return 0;
    const auto bits = static_cast<std::int64_t>(bytes) * bitsPerCharacter * 1000;
    return static_cast<int>((bits + baud - 1) / baud);
}

int ReplyReader::frameEndMs(int bitsPerCharacter, int baud)
{
    return std::max(2, wireMs(4, bitsPerCharacter, baud));
}

int ReplyReader::jobQuietMs(int bitsPerCharacter, int baud)
{
    return std::max(AdapterGapMs, wireMs(4, bitsPerCharacter, baud));
}

ReplyReader::Timing ReplyReader::forJob(const ByteArray &request, int bitsPerCharacter, int baud,
                                        std::uint32_t sending, std::uint32_t sent, int startMs,
                                        int quietMs, bool settleAfterSilence, bool listening,
                                        bool keepsBytesBefore)
{
    // To the nearest ms: rounding up would add half a ms to every probe of a scan.
    const auto bits = static_cast<std::int64_t>(listening ? 0 : request.size()) * bitsPerCharacter;
    const std::int64_t requestMs = baud > 0 ? (bits * 1000 + baud / 2) / baud : 0;
    const std::int64_t crossed = std::max(requestMs, since(sending, sent));
    Timing timing;
    timing.startDue = sending + static_cast<std::uint32_t>(crossed + startMs);
    timing.restartMs = startMs;
    timing.quietMs = quietMs;
    timing.wholeMs = wireMs(replyLength(request).value_or(0), bitsPerCharacter, baud) + quietMs;
    timing.frameEndMs = frameEndMs(bitsPerCharacter, baud);
    timing.restarts = settleAfterSilence;
    timing.keepsBytesBefore = keepsBytesBefore;
    return timing;
}

ReplyReader::ReplyReader(ByteArray request, const Timing &timing, std::uint32_t now)
    : request(std::move(request)), timing(timing), lastByte(now)
{
}

std::int64_t ReplyReader::since(std::uint32_t tick, std::uint32_t now)
{
    // Unsigned difference: the tick counter may wrap.
    return static_cast<std::uint32_t>(now - tick);
}

std::size_t ReplyReader::room() const
{
    const std::size_t length = expectedLength(request, received).value_or(LengthKnownAfter);
    return length > received.size() ? length - received.size() : 0;
}

void ReplyReader::add(const std::uint8_t *bytes, std::size_t n, std::uint32_t now)
{
    if (n == 0)
        return;
    received.insert(received.end(), bytes, bytes + n);
    // Reads at one tick took bytes that had arrived together.
    if (!replyPieces.empty() && replyPieces.back().at == now)
        replyPieces.back().size += n;
    else
        replyPieces.push_back({now, n});
    lastByte = now;
    if (timing.keepsBytesBefore)
        keepApartWhatIsNoReply();
}

// Before the station byte of a reply: bytes no station sends first (a line without bias reads
// a break or its idle level as 00 or FF), and our own request whole (an adapter's echo). The
// echo of a request whose reply is that same echo (a write) cannot be told from it.
void ReplyReader::keepApartWhatIsNoReply()
{
    if (request.empty())
        return;
    for (;;) {
        if (!received.empty() && received[0] != request[0] &&
            (received[0] == 0x00 || received[0] == 0xFF)) {
            moveBefore(1);
        } else if (received.size() >= request.size() && replyLength(request) != request.size() &&
                   std::equal(request.begin(), request.end(), received.begin())) {
            moveBefore(request.size());
        } else {
            return;
        }
    }
}

void ReplyReader::moveBefore(std::size_t n)
{
    beforeReply.insert(beforeReply.end(), received.begin(),
                       received.begin() + static_cast<std::ptrdiff_t>(n));
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t left = n; left > 0 && !replyPieces.empty();) {
        Piece &first = replyPieces.front();
        const std::size_t taken = std::min(left, first.size);
        first.size -= taken;
        left -= taken;
        if (first.size == 0)
            replyPieces.erase(replyPieces.begin());
    }
}

// The request's own function or an exception form: the reply's length follows from them. Until
// the function byte is in, the reply is taken to be the request's.
bool ReplyReader::lengthKnown() const
{
    if (!replyLength(request))
        return false;
    return received.size() < LengthKnownAfter || received[1] == request[1] ||
           (received[1] & ExceptionBit) != 0;
}

std::int64_t ReplyReader::msLeft(std::uint32_t now)
{
    const auto untilStart =
        static_cast<std::int64_t>(static_cast<std::int32_t>(timing.startDue - now));
    std::int64_t left = untilStart;
    if (!received.empty() && lengthKnown())
        left = untilStart + timing.wholeMs;
    else if (!received.empty() && timing.quietMs)
        left = *timing.quietMs - since(lastByte, now);
    if (answersAnotherRequest(request, received)) {
        const std::int64_t pause = since(lastByte, now);
        if (pause < timing.frameEndMs)
            return std::min<std::int64_t>(left, timing.frameEndMs - pause);
        if (!timing.restarts || restartCount >= MaxRestarts)
            return 0; // a frame of its own: nothing that follows belongs to it
        droppedFrame = std::move(received);
        received.clear();
        replyPieces.clear();
        ++restartCount;
        timing.startDue = now + static_cast<std::uint32_t>(timing.restartMs);
        return timing.restartMs;
    }
    return left;
}

} // namespace Frames
