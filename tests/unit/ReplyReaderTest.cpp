#include "frames/ReplyReader.h"

#include "ReplyFrames.h"

#include <gtest/gtest.h>
#include <map>

using Frames::ReplyReader;
using ReplyFrames::withCrc;

namespace
{

// A line job's read of two registers at 9600 8N1: 8 ms on the wire, a wait of 100 ms and the
// quiet time of 20 ms; its reply is 9 bytes, 10 ms on the wire.
constexpr int Bits = 10;
constexpr int Baud = 9600;
constexpr int WaitMs = 100;
constexpr int QuietMs = 20;
constexpr std::uint32_t Sending = 1000;

struct Outcome {
    std::int64_t endedAfter = 0; // ms after sending
    ByteArray reply;
    int dropped = 0;
    ByteArray before{};
    std::vector<ReplyReader::Piece> pieces{};
};

// Reads as the line's readers do: every ms what has arrived, no more than room(), then waits.
Outcome read(const ByteArray &request, int writeMs, bool probe,
             const std::map<int, ByteArray> &arrivals, bool keepsBytesBefore = false)
{
    const std::uint32_t sent = Sending + static_cast<std::uint32_t>(writeMs);
    ReplyReader reader(request,
                       ReplyReader::forJob(request, Bits, Baud, Sending, sent, WaitMs, QuietMs,
                                           !probe, false, keepsBytesBefore),
                       sent);
    ByteArray line;
    Outcome outcome;
    for (std::uint32_t now = sent; now < Sending + 10000; ++now) {
        if (const auto piece = arrivals.find(static_cast<int>(now - Sending));
            piece != arrivals.end())
            line.insert(line.end(), piece->second.begin(), piece->second.end());
        for (;;) {
            while (const std::size_t n = std::min(reader.room(), line.size())) {
                reader.add(line.data(), n, now);
                line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(n));
            }
            if (reader.room() == 0 || reader.msLeft(now) <= 0) {
                outcome.endedAfter = now - Sending;
                outcome.reply = reader.reply();
                outcome.before = reader.before();
                outcome.pieces = reader.pieces();
                return outcome;
            }
            if (reader.dropped().empty())
                break;
            ++outcome.dropped;
            reader.clearDropped();
        }
    }
    return outcome;
}

TEST(ReplyReader, AJobsReplyEndsAtItsLengthWithinItsDueAndGarbageAtAPause)
{
    const ByteArray request = withCrc({0x01, 0x03, 0x00, 0x1E, 0x00, 0x02});
    const ByteArray own = withCrc({0x01, 0x03, 0x04, 0x00, 0x07, 0x00, 0x08});
    const ByteArray head(own.begin(), own.begin() + 4);
    const ByteArray tail(own.begin() + 4, own.end());
    const ByteArray exception = withCrc({0x01, 0x83, 0x02});
    const ByteArray other = withCrc({0x01, 0x03, 0x02, 0x00, 0x05}); // a one-register answer
    const ByteArray garbage{0x01, 0x55, 0x01};
    // Due: sending, the request's 8 ms, the wait; whole: the reply's 10 ms and the quiet time.
    constexpr int StartDue = 8 + WaitMs;
    constexpr int WholeDue = StartDue + 10 + QuietMs;
    struct Case {
        const char *what;
        int writeMs; // how long the port took to write the request
        bool probe;
        std::map<int, ByteArray> arrivals; // ms after sending
        Outcome expected;
    } const cases[] = {
        {"one piece", 0, false, {{20, own}}, {20, own}},
        {"pieces further apart than the quiet time", 0, false, {{20, head}, {80, tail}}, {80, own}},
        {"a reply begun at its start's due, whole a gateway's delay later",
         0,
         false,
         {{StartDue, head}, {WholeDue, tail}},
         {WholeDue, own}},
        {"the rest after the whole reply was due",
         0,
         false,
         {{20, head}, {WholeDue + 1, tail}},
         {WholeDue, head}},
        {"the exception form is whole at 5 bytes",
         0,
         false,
         {{20, exception}, {21, tail}},
         {20, exception}},
        {"garbage of no known length ends at the quiet time",
         0,
         false,
         {{20, garbage}, {60, tail}},
         {20 + QuietMs, garbage}},
        {"silence", 0, false, {}, {StartDue, {}}},
        {"silence after a write slower than the wire", 50, false, {}, {50 + WaitMs, {}}},
        {"a write quicker than the wire", 3, false, {}, {StartDue, {}}},
        {"another request's answer is dropped at a frame's end",
         0,
         false,
         {{20, other}, {60, own}},
         {60, own, 1}},
        {"a probe ends at another request's answer",
         0,
         true,
         {{20, other}, {60, own}},
         {20 + 5, other}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome got = read(request, c.writeMs, c.probe, c.arrivals);
        EXPECT_EQ(got.endedAfter, c.expected.endedAfter);
        EXPECT_EQ(got.reply, c.expected.reply);
        EXPECT_EQ(got.dropped, c.expected.dropped);
    }
}

// The line test's reads: an adapter's echo of the request and a line's 00 or FF bytes before
// the reply are kept apart, the reply read whole after them, and each piece of it keeps its tick
// (its first piece's tick is where the turnaround is measured). Other jobs read such bytes as
// the reply's start, as before.
TEST(ReplyReader, AnEchoAndIdleBytesBeforeAReplyAreKeptApartWhenAsked)
{
    const ByteArray request = withCrc({0x01, 0x03, 0x00, 0x1E, 0x00, 0x02});
    const ByteArray own = withCrc({0x01, 0x03, 0x04, 0x00, 0x07, 0x00, 0x08});
    const auto join = [](std::initializer_list<ByteArray> parts) {
        ByteArray all;
        for (const ByteArray &part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const ByteArray head(own.begin(), own.begin() + 4);
    const ByteArray tail(own.begin() + 4, own.end());
    const ByteArray zero{0x00};
    const ByteArray ones{0xFF, 0xFF};
    const ByteArray zeroFirst = join({zero, own});
    using Pieces = std::vector<ReplyReader::Piece>;
    constexpr std::uint32_t At = Sending;
    struct Case {
        const char *what;
        bool keeps;
        std::map<int, ByteArray> arrivals;
        ByteArray reply;
        ByteArray before;
        Pieces pieces;
    } const cases[] = {
        {"an echo, then the reply", true, {{8, request}, {20, own}}, own, request, {{At + 20, 9}}},
        {"echo and reply in one piece",
         true,
         {{20, join({request, own})}},
         own,
         request,
         {{At + 20, 9}}},
        {"a 00 byte, then the reply in two pieces",
         true,
         {{15, zero}, {20, head}, {30, tail}},
         own,
         zero,
         {{At + 20, 4}, {At + 30, 5}}},
        {"FF bytes and the reply in one piece",
         true,
         {{20, join({ones, own})}},
         own,
         ones,
         {{At + 20, 9}}},
        {"an echo, a 00 byte, the reply",
         true,
         {{8, request}, {20, join({zero, own})}},
         own,
         join({request, zero}),
         {{At + 20, 9}}},
        {"nothing before it", true, {{20, own}}, own, {}, {{At + 20, 9}}},
        {"another job: a 00 byte is the reply's start",
         false,
         {{20, join({zero, own})}},
         ByteArray(zeroFirst.begin(), zeroFirst.begin() + 9),
         {},
         {{At + 20, 9}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome got = read(request, 0, false, c.arrivals, c.keeps);
        EXPECT_EQ(got.reply, c.reply);
        EXPECT_EQ(got.before, c.before);
        EXPECT_EQ(got.pieces, c.pieces);
    }
}

} // namespace
