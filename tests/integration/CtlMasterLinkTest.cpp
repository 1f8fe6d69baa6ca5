// kt40ctl's master timing in virtual time: where a reply ends, when it times out.

#include "FakeSerialLibrary.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/MasterLink.h"

#include <gtest/gtest.h>

namespace
{

using Ctl::LineSettings;
using Ctl::MasterLink;
using Ctl::Parity;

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

TEST(MasterLinkTiming, SilenceIsThreeAndAHalfCharactersRoundedUpAndAtLeastTwoMs)
{
    struct Case {
        LineSettings line;
        int silenceMs;
    };
    const Case cases[] = {
        {{9600, 1, Parity::None}, 4},  // 3.65 ms
        {{9600, 2, Parity::Even}, 5},  // 12 bits a character: 4.375 ms
        {{1200, 1, Parity::None}, 30}, // 29.2 ms
        {{300, 1, Parity::None}, 117}, // 116.7 ms
        {{19200, 1, Parity::None}, 2}, // 1.82 ms, raised to 2
        {{115200, 2, Parity::Odd}, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MasterLink::silenceMs(c.line), c.silenceMs) << c.line.baud;
}

TEST_F(MasterLinkTest, ReplyInPiecesEndsOnlyAfterTheSilence)
{
    // 9600 8N1: silence 4 ms. A gap of 3 ms keeps the reply together.
    line.answerWith([](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{10, {0x01, 0x03, 0x08}}, {13, {0x00, 0xCA}}};
    });
    const std::int64_t sent = clock.now();
    const auto reply = link.exchange(Request, 1000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (ByteArray{0x01, 0x03, 0x08, 0x00, 0xCA}));
    EXPECT_EQ(clock.now() - sent, 13 + 4); // the last byte plus the silence, to the tick
    EXPECT_LT(line.waits, 10);             // waits, never spins
}

TEST_F(MasterLinkTest, GapOfTheSilenceEndsTheReplyAndTheRestIsNotTakenForTheNext)
{
    line.answerWith([](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{10, {0x01, 0x03}}, {15, {0xEE}}};
    });
    const auto first = link.exchange(Request, 1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (ByteArray{0x01, 0x03}));

    // The late byte is on the line before the next request: it is dropped, not read as its reply.
    link.pause(5);
    line.answerWith([](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{5, {0x01, 0x06}}};
    });
    const auto second = link.exchange(Request, 1000);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (ByteArray{0x01, 0x06}));
}

TEST_F(MasterLinkTest, NoFirstByteWithinTheTimeOutIsNoReplyExactlyAtTheTimeOut)
{
    for (const int timeout : {1000, 250, 1}) {
        const std::int64_t sent = clock.now();
        EXPECT_FALSE(link.exchange(Request, timeout));
        EXPECT_EQ(clock.now() - sent, timeout);
    }
}

TEST_F(MasterLinkTest, FirstByteBeforeTheTimeOutIsAReplyAfterItIsNot)
{
    line.answerWith([](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{249, {0x01}}, {250, {0x02}}};
    });
    const auto reply = link.exchange(Request, 250);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (ByteArray{0x01, 0x02}));

    line.answerWith([](const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{251, {0x01}}};
    });
    const std::int64_t sent = clock.now();
    EXPECT_FALSE(link.exchange(Request, 250));
    EXPECT_EQ(clock.now() - sent, 250);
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
    EXPECT_FALSE(link.exchange(Request, 100));
}

TEST_F(MasterLinkTest, PauseSleepsItsTimeWhateverArrives)
{
    line.arriveAt(clock.now() + 5, Port, {0x01});
    const std::int64_t start = clock.now();
    link.pause(40);
    EXPECT_EQ(clock.now() - start, 40);
}

} // namespace
