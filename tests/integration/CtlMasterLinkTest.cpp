// kt40ctl's master timing in virtual time: where a reply ends, when it times out, how long the
// line settles after a give-up.

#include "FakeSerialLibrary.h"
#include "JobReplyCases.h"
#include "ReplyFrames.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/JobDriver.h"
#include "cli/MasterLink.h"

#include <gtest/gtest.h>

namespace
{

using Ctl::LineSettings;
using Ctl::MasterLink;
using Ctl::Parity;
using ReplyFrames::readAllReply;
using ReplyFrames::withCrc;

constexpr int Port = 3;
const ByteArray Request{0x01, 0x03, 0x00, 0x28, 0x00, 0x04, 0xC4, 0x01};

class MasterLinkTest : public ::testing::Test
{
protected:
    VirtualClock clock{1000};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    MasterLink link{serial, line, clock};

    void SetUp() override
    {
        serial.setOpenable({Port});
        ASSERT_TRUE(link.open(Port, LineSettings{}));
    }
};

TEST_F(MasterLinkTest, ReplyIsTakenWhenItsLengthIsInWhateverGapsItHas)
{
    // 9600 8N1: 3.5 characters are 4 ms; gaps of 5 ms and more do not end a reply.
    const ByteArray reply = readAllReply(253);
    const ByteArray exception = withCrc({0x01, 0x83, 0x02});
    const auto bytes = [&reply](std::size_t from, std::size_t to) {
        return ByteArray(reply.begin() + static_cast<std::ptrdiff_t>(from),
                         reply.begin() + static_cast<std::ptrdiff_t>(to));
    };
    struct Case {
        const char *what;
        std::vector<VirtualLine::Piece> pieces;
        ByteArray expected;
        Frames::Fit fit;
        std::int64_t doneAt; // ms after sending
    };
    const Case cases[] = {
        {"in one piece", {{10, reply}}, reply, Frames::Fit::Fits, 10},
        {"two halves 5 ms apart",
         {{10, bytes(0, 6)}, {15, bytes(6, 13)}},
         reply,
         Frames::Fit::Fits,
         15},
        {"station and function first, 50 ms before the rest",
         {{10, bytes(0, 2)}, {60, bytes(2, 13)}},
         reply,
         Frames::Fit::Fits,
         60},
        {"an exception reply in two pieces",
         {{10, ByteArray(exception.begin(), exception.begin() + 2)},
          {16, ByteArray(exception.begin() + 2, exception.end())}},
         exception,
         Frames::Fit::Exception,
         16},
    };
    for (const Case &c : cases) {
        line.answerWith([&c](const ByteArray &) { return c.pieces; });
        const std::int64_t sent = clock.now();
        line.waits = 0;
        const Ctl::Received received = link.exchange(Request, 1000);
        EXPECT_EQ(received.bytes, c.expected) << c.what;
        EXPECT_EQ(received.fit, c.fit) << c.what;
        EXPECT_EQ(clock.now() - sent, c.doneAt) << c.what; // to the tick: no wait after it
        EXPECT_LT(line.waits, 10) << c.what;               // waits, never spins
    }
}

TEST_F(MasterLinkTest, BytesBeforeTheRequestOrBeyondItsReplyAreNoPartOfIt)
{
    const ByteArray reply = readAllReply(253);
    line.arriveAt(clock.now() + 1, Port, {0x01, 0x03, 0x08}); // before the request
    line.sleepFor(2);
    ByteArray replyAndMore = reply;
    replyAndMore.push_back(0xEE);
    line.answerWith([&](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{10, replyAndMore}};
    });
    const Ctl::Received first = link.exchange(Request, 1000);
    EXPECT_EQ(first.bytes, reply);
    EXPECT_EQ(first.fit, Frames::Fit::Fits);

    // The byte after the reply is still on the line; the next reply is read without it.
    line.answerWith([&](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{5, readAllReply(254)}};
    });
    const Ctl::Received second = link.exchange(Request, 1000);
    EXPECT_EQ(second.bytes, readAllReply(254));
    EXPECT_EQ(second.fit, Frames::Fit::Fits);
}

TEST_F(MasterLinkTest, AfterAGiveUpNothingIsSentUntilTheLineWasQuietForTheTimeOut)
{
    // Time-out 400 ms. The next request goes out only once the line has been quiet for 400 ms
    // after the give-up, or after the last late byte; it takes its own reply only.
    const ByteArray reply = readAllReply(253);
    const ByteArray head(reply.begin(), reply.begin() + 6);
    const ByteArray tail(reply.begin() + 6, reply.end());
    struct Case {
        const char *what;
        std::vector<VirtualLine::Piece> first;
        Frames::Fit fit;
        std::int64_t nextSentAt; // ms after the first request
        int late;
    };
    const Case cases[] = {
        {"no reply at all", {}, Frames::Fit::Incomplete, 400 + 400, 0},
        {"reply 450 ms late", {{450, reply}}, Frames::Fit::Incomplete, 450 + 400, 1},
        {"late reply in pieces", {{450, head}, {700, tail}}, Frames::Fit::Incomplete, 700 + 400, 1},
        {"half in time, the rest late",
         {{10, head}, {500, tail}},
         Frames::Fit::BadCrc,
         500 + 400,
         1},
        {"reply from station 2",
         {{10, withCrc({0x02, 0x03, 0x08, 0, 1, 0, 2, 0, 3, 0, 4})}},
         Frames::Fit::WrongStation,
         10 + 400,
         0},
    };
    for (const Case &c : cases) {
        std::vector<std::int64_t> sentAt;
        line.answerWith([&](const ByteArray &) {
            sentAt.push_back(clock.now());
            return sentAt.size() == 1 ? c.first
                                      : std::vector<VirtualLine::Piece>{{5, readAllReply(254)}};
        });
        const int lateBefore = link.lateReplies();
        EXPECT_EQ(link.exchange(Request, 400).fit, c.fit) << c.what;
        const Ctl::Received next = link.exchange(Request, 400);
        ASSERT_EQ(sentAt.size(), 2u) << c.what;
        EXPECT_EQ(sentAt[1] - sentAt[0], c.nextSentAt) << c.what;
        EXPECT_EQ(next.bytes, readAllReply(254)) << c.what;
        EXPECT_EQ(link.lateReplies() - lateBefore, c.late) << c.what;
    }
}

TEST_F(MasterLinkTest, PauseAfterAGiveUpIsTheTimeTheLineSettles)
{
    std::vector<std::int64_t> sentAt;
    line.answerWith([&](const ByteArray &) {
        sentAt.push_back(clock.now());
        return sentAt.size() == 1 ? std::vector<VirtualLine::Piece>{{450, readAllReply(253)}}
                                  : std::vector<VirtualLine::Piece>{{5, readAllReply(254)}};
    });
    EXPECT_TRUE(link.exchange(Request, 400).bytes.empty());
    link.pause(1000);
    EXPECT_EQ(link.exchange(Request, 400).bytes, readAllReply(254));
    ASSERT_EQ(sentAt.size(), 2u);
    EXPECT_EQ(sentAt[1] - sentAt[0], 400 + 1000); // settled within the pause: no wait after it
    EXPECT_EQ(link.lateReplies(), 1);
}

TEST_F(MasterLinkTest, NoReplyWithinTheTimeOutEndsExactlyAtTheTimeOut)
{
    std::int64_t sentAt = -1;
    line.answerWith([&](const ByteArray &) {
        sentAt = clock.now();
        return std::vector<VirtualLine::Piece>{};
    });
    for (const int timeout : {1000, 250, 1}) {
        const Ctl::Received received = link.exchange(Request, timeout);
        EXPECT_TRUE(received.bytes.empty());
        EXPECT_EQ(clock.now() - sentAt, timeout);
    }
}

TEST_F(MasterLinkTest, WholeReplyWithinTheTimeOutIsAReplyOneMsLaterItIsNot)
{
    const ByteArray reply = readAllReply(253);
    const ByteArray head(reply.begin(), reply.begin() + 2);
    const ByteArray tail(reply.begin() + 2, reply.end());
    line.answerWith([&](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{100, head}, {250, tail}};
    });
    EXPECT_EQ(link.exchange(Request, 250).bytes, reply);

    line.answerWith([&](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{100, head}, {251, tail}};
    });
    const std::int64_t sent = clock.now();
    const Ctl::Received late = link.exchange(Request, 250);
    EXPECT_EQ(late.bytes, head);
    EXPECT_EQ(late.fit, Frames::Fit::Incomplete);
    EXPECT_EQ(clock.now() - sent, 250);
}

// A scan's probe: 8 bytes at 9600 8N1 are 8 ms on the wire (8.3), so with a wait of 40 ms a
// reply must begin within 48 ms of sending. Silence costs exactly that and is no reason for a
// probe to settle; a reply that has begun ends at its length, or when it is due whole (its 14 ms
// on the wire and the quiet time, 30 ms, after its start was due), and one that does not fit
// settles the line for the wait. A job's other requests settle after silence too.
TEST_F(MasterLinkTest, StartingExchangeGivesUpWhenNoReplyBeginsWithinItsWait)
{
    const ByteArray reply = readAllReply(253);
    const ByteArray head(reply.begin(), reply.begin() + 6);
    const ByteArray tail(reply.begin() + 6, reply.end());
    struct Case {
        const char *what;
        std::vector<VirtualLine::Piece> first;
        ByteArray expected;
        Frames::Fit fit;
        std::int64_t doneAt;     // ms after sending
        std::int64_t nextSentAt; // ms after sending
    };
    const Case cases[] = {
        {"silence", {}, {}, Frames::Fit::Incomplete, 48, 48},
        {"reply begins at the last moment", {{48, reply}}, reply, Frames::Fit::Fits, 48, 48},
        {"reply begins 1 ms too late", {{49, reply}}, {}, Frames::Fit::Incomplete, 48, 48},
        {"pieces 25 ms apart are one reply",
         {{20, head}, {45, tail}},
         reply,
         Frames::Fit::Fits,
         45,
         45},
        {"a reply that stops is waited for until it is due whole, and settles",
         {{20, head}},
         head,
         Frames::Fit::BadCrc,
         48 + 14 + 30,
         48 + 14 + 30 + 40},
        {"a reply of the wrong function ends at its length and settles",
         {{20, withCrc({0x01, 0x04, 0x08, 0, 1, 0, 2, 0, 3, 0, 4})}},
         withCrc({0x01, 0x04, 0x08, 0, 1, 0, 2, 0, 3, 0, 4}),
         Frames::Fit::WrongFunction,
         20,
         20 + 40},
    };
    for (const Case &c : cases) {
        std::vector<std::int64_t> sentAt;
        line.answerWith([&](const ByteArray &) {
            sentAt.push_back(clock.now());
            return sentAt.size() == 1 ? c.first : std::vector<VirtualLine::Piece>{};
        });
        line.waits = 0;
        const Ctl::Received received = link.exchangeStarting(Request, 40, 30, false);
        ASSERT_EQ(sentAt.size(), 1u) << c.what;
        EXPECT_EQ(received.bytes, c.expected) << c.what;
        EXPECT_EQ(received.fit, c.fit) << c.what;
        EXPECT_EQ(clock.now() - sentAt[0], c.doneAt) << c.what;
        EXPECT_LT(line.waits, 10) << c.what;
        link.exchangeStarting(Request, 40, 30, false);
        ASSERT_EQ(sentAt.size(), 2u) << c.what;
        EXPECT_EQ(sentAt[1] - sentAt[0], c.nextSentAt) << c.what;
        line.sleepFor(100); // the late reply's bytes come and go before the next case
    }

    // Any other request of a job: silence settles the line for the wait.
    std::vector<std::int64_t> sentAt;
    line.answerWith([&](const ByteArray &) {
        sentAt.push_back(clock.now());
        return std::vector<VirtualLine::Piece>{};
    });
    link.exchangeStarting(Request, 40, 30);
    link.exchangeStarting(Request, 40, 30);
    ASSERT_EQ(sentAt.size(), 2u);
    EXPECT_EQ(sentAt[1] - sentAt[0], 48 + 40);
}

TEST_F(MasterLinkTest, OpensWithTheLineSettingsAndWritesWithinTwiceTheWireTime)
{
    serial.clearCalls();
    ASSERT_TRUE(link.open(Port, LineSettings{19200, 2, Parity::Even}));
    // Baud code 13 (19200); mode: even parity 18 hex, 8 data bits 3, two stop bits 4.
    EXPECT_EQ(serial.port(Port).baudCode, 13);
    EXPECT_EQ(serial.port(Port).mode, 0x18 | 0x03 | 0x04);
    EXPECT_EQ(serial.port(Port).flow, 0);
    link.exchange(Request, 5);
    // 8 bytes of 12 bits at 19200: 5 ms on the wire.
    EXPECT_EQ(serial.port(Port).writeTimeoutsDuringWrite.back(), 2 * 5 + 50);
}

TEST_F(MasterLinkTest, PortThatDoesNotOpenOrRefusesTheRateIsNotOpen)
{
    EXPECT_FALSE(link.open(Port + 1, LineSettings{}));
    EXPECT_FALSE(link.open(Port, LineSettings{12345, 1, Parity::None}));
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(link.exchange(Request, 100).bytes.empty());
}

TEST_F(MasterLinkTest, PauseSleepsItsTimeWhateverArrives)
{
    line.arriveAt(clock.now() + 5, Port, {0x01});
    const std::int64_t start = clock.now();
    link.pause(40);
    EXPECT_EQ(clock.now() - start, 40);
}

// Beside its bytes a line job is given what the line test measures by: the tick of each piece
// as read (the wait ends at the arrival) and, when the request asks, the echo and 00 bytes before
// the reply.
TEST_F(MasterLinkTest, AJobIsGivenTheRepliesPiecesAndWhatCameBeforeIt)
{
    for (const JobReplyCases::Case &c : JobReplyCases::cases()) {
        SCOPED_TRACE(c.what);
        line.answerWith([&c](const ByteArray &) {
            std::vector<VirtualLine::Piece> pieces;
            for (const auto &[delay, bytes] : c.arrivals)
                pieces.push_back({delay, bytes});
            return pieces;
        });
        JobReplyCases::ListJob job({c.request});
        EXPECT_EQ(Ctl::runJob(job, link, Port, LineSettings{}), Ctl::JobEnd::Finished);
        JobReplyCases::expectGiven(c, job.replies);
    }
}

} // namespace
