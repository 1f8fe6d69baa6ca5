/*
 * Runs the request cycle in virtual time against a fake serial port. SendCommand turns hex text
 * into a frame with its CRC and writes it; bytes fed to the port are collected by a poll every 50
 * ms, announced by OnComm after 150 ms of quiet, and taken 300 ms later when Timer1 ends. The
 * cycle then checks the frame, hands it to the decoder under the code in PendingCmd and logs it.
 * PendingCmd therefore has to be set before the send, and the fixture's hooks record what was
 * decoded and logged, and when.
 */
#include "ExchangeRig.h"
#include "ReplyFrames.h"

#include "buildconfig.h"
#include "frames/FrameCodec.h"
#include "frames/RequestCycle.h"
#include "serial/cComm.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// SendCommand is given the first six bytes as text; the last two, 04 02, are the CRC it adds.
const ByteArray ReadCh1Frame{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
// Station 1, function 03, two data bytes holding 00 FD (253), then the CRC.
const ByteArray Ch1Reply{0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5};

// The rig is a base class so that the cycle, the port and Timer1 exist before this constructor
// sets its hooks on them.
class RequestCycleTest : public ::testing::Test, protected ExchangeRig
{
protected:
    RequestCycleTest()
    {
        cycle->appendMonitor = [this](const QString &text) { monitor.push_back(text); };
        cycle->allowMonitor = [] { return true; };
        // Keeps the time and the log's size at the moment of the call, which lets a test prove
        // both the delay and the order of decoding and logging.
        cycle->decode = [this](std::int32_t code, const ByteArray &frame) {
            decoded.push_back({fp.clock.now(), code, frame, monitor.size()});
        };
        fp.serial.setOpenable({1});
    }

    // Call it first, at time 0: the times the tests expect are counted from the opening of the
    // port.
    void openPort() { ASSERT_EQ(comm->OpenComm(1, 9600, 0, 0), 0); } // polls at 50, 100, ...

    struct Decoded
    {
        std::int64_t at;
        std::int32_t code;
        ByteArray frame;
        std::size_t loggedBefore; // monitor entries when the decoder ran
    };

    std::vector<QString> monitor;
    std::vector<Decoded> decoded;
};

TEST_F(RequestCycleTest, PortClosedShowsTheBoxOncePerRequestAndLogsNothing)
{
    cycle->PendingCmd = 2;
    cycle->SendCommand("01 03 00 28 00 01");
    cycle->SendCommand("01 03 00 28 00 01");
    ASSERT_EQ(fp.messages.shown.size(), 2u);
    EXPECT_EQ(fp.messages.shown[0].text, "串口未打开!");
    EXPECT_EQ(fp.messages.shown[0].title, QString::fromUtf8(BuildConfig::AppTitle));
    EXPECT_EQ(fp.messages.shown[0].icon, MessageBox::Icon::Information);
    EXPECT_TRUE(monitor.empty());
    EXPECT_TRUE(fp.serial.callsNamed("sio_write").empty());
    // A refused send leaves the code as the caller set it.
    EXPECT_EQ(cycle->PendingCmd, 2);
}

TEST_F(RequestCycleTest, TextThatDoesNotConvertSendsNothing)
{
    openPort();
    // Nothing at all, an empty piece between two spaces, a digit that is not hex, and a value too
    // large for a byte.
    for (const char *text : {"", "01 03  00", "01 G3", "01 100"})
        cycle->SendCommand(text);
    EXPECT_TRUE(fp.serial.port(1).written.empty());
    EXPECT_TRUE(monitor.empty());
    EXPECT_TRUE(fp.messages.shown.empty());
}

TEST_F(RequestCycleTest, ReplyIsDecodedAndLogged450msAfterItsLastPoll)
{
    openPort();
    cycle->PendingCmd = 2;
    cycle->SendCommand("01 03 00 28 00 01");
    // The frame is written within SendCommand itself, before the clock moves.
    ASSERT_EQ(fp.serial.port(1).written.size(), 1u);
    EXPECT_EQ(fp.serial.port(1).written[0], ReadCh1Frame);
    ASSERT_EQ(monitor.size(), 1u);
    EXPECT_EQ(monitor[0], "发送: \r\n01 03 00 28 00 01 04 02");

    fp.clock.advance(70);
    fp.serial.feed(1, Ch1Reply); // read by the poll at 100
    fp.clock.advance(1000);
    ASSERT_EQ(decoded.size(), 1u);
    // The quiet time counts from the poll at 100, not from the arrival at 70, so the decoder runs
    // at 550.
    EXPECT_EQ(decoded[0].at, 100 + 150 + 300);
    EXPECT_EQ(decoded[0].code, 2);
    EXPECT_EQ(decoded[0].frame, Ch1Reply);
    EXPECT_EQ(decoded[0].loggedBefore, 1u); // decoded first, then logged
    ASSERT_EQ(monitor.size(), 2u);
    EXPECT_EQ(monitor[1], "接收: \r\n01 03 02 00 FD 79 C5");
    EXPECT_FALSE(timer1->isEnabled());
}

// Decoded as nothing, and shown as what they are: noise on the line must not look like silence.
TEST_F(RequestCycleTest, RepliesThatFailTheirChecksAreNotDecodedButShownAsCrcErrors)
{
    openPort();
    cycle->PendingCmd = 2;
    ByteArray corrupted = Ch1Reply;
    // Turns FD into FC and leaves the CRC bytes as they were, so the check fails.
    corrupted[4] ^= 0x01;
    // FF FF is the CRC of nothing, so only the length keeps it from the decoder.
    const std::vector<ByteArray> replies{corrupted, ByteArray{0x01}, ByteArray{0x01, 0x03},
                                         ByteArray{0xFF, 0xFF}};
    for (const ByteArray &reply : replies) {
        fp.serial.feed(1, reply);
        // Longer than the 500 ms a reply needs from arrival to being taken, so that no two of them
        // are joined.
        fp.clock.advance(1000);
        EXPECT_EQ(cycle->RecvFrame, reply); // taken all the same
    }
    EXPECT_TRUE(decoded.empty());
    ASSERT_EQ(monitor.size(), replies.size());
    for (std::size_t n = 0; n < replies.size(); ++n)
        EXPECT_EQ(monitor[n], "接收 (CRC错误): \r\n" + GetHEXString(replies[n]));
    EXPECT_EQ(comm->DataLen(), 0);
}

TEST_F(RequestCycleTest, WriteEchoIsHandedOnUnderCodeZeroAndLogged)
{
    openPort();
    cycle->PendingCmd = 0;
    cycle->SendCommand("01 06 00 3D 00 FA");
    // The reply to a write repeats the request's six bytes and its CRC.
    const ByteArray echo{0x01, 0x06, 0x00, 0x3D, 0x00, 0xFA, 0x98, 0x45};
    fp.serial.feed(1, echo);
    fp.clock.advance(1000);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].code, 0);
    EXPECT_EQ(monitor.back(), "接收: \r\n01 06 00 3D 00 FA 98 45");
}

TEST_F(RequestCycleTest, AReplyCollectedBeforeTheNextRequestIsDroppedAtItsSendAndLogged)
{
    openPort();
    cycle->PendingCmd = 2;
    cycle->SendCommand("01 03 00 28 00 01");
    fp.serial.feed(1, Ch1Reply);
    fp.clock.advance(260); // OnComm at 200; Timer1 due at 500
    ASSERT_TRUE(timer1->isEnabled());
    fp.serial.feed(1, {0x01, 0x03}); // still in the library at the send
    cycle->PendingCmd = 9;
    cycle->SendCommand("01 03 00 1E 00 01");
    // The send has to stop Timer1 as well as empty the buffer: left running, it would end at 500,
    // in the middle of the new request's wait.
    EXPECT_FALSE(timer1->isEnabled());
    EXPECT_EQ(comm->DataLen(), 0);
    ASSERT_EQ(monitor.size(), 3u);
    // One entry holds both parts, the seven bytes already collected and the two the poll had not
    // yet read.
    EXPECT_EQ(monitor[1], "丢弃: \r\n01 03 02 00 FD 79 C5 01 03");
    EXPECT_EQ(monitor[2], "发送: \r\n01 03 00 1E 00 01 E4 0C");
    fp.clock.advance(1000);
    EXPECT_TRUE(decoded.empty()); // neither under code 2 nor under code 9

    // Its own reply is decoded.
    const ByteArray stationReply{0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47};
    fp.serial.feed(1, stationReply);
    fp.clock.advance(1000);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].code, 9);
    EXPECT_EQ(decoded[0].frame, stationReply);
}

TEST_F(RequestCycleTest, AFloodBeforeASendIsLoggedByItsBeginning)
{
    openPort();
    fp.serial.feed(1, ByteArray(5000, 0xA5));
    fp.clock.advance(60); // the poll collects 1024 of them
    cycle->SendCommand("01 03 00 28 00 01");
    ASSERT_EQ(monitor.size(), 2u);
    // The count covers the 1024 bytes collected and the 3976 still in the library.
    EXPECT_TRUE(monitor[0].startsWith("丢弃: (5000 字节) \r\nA5 A5")) << monitor[0].toStdString();
    EXPECT_TRUE(monitor[0].endsWith("A5 ...")) << monitor[0].toStdString();
    // The entry shows the first 64 bytes only, which keeps a flood from filling the log.
    EXPECT_EQ(monitor[0].count("A5"), 64);
}

TEST_F(RequestCycleTest, OnlyTheReplyThatFitsTheWaitingRequestIsDecoded)
{
    using ReplyFrames::withCrc;
    // Each reply has a valid CRC, so only station, function and byte count decide. A request for
    // one register needs byte count 2; function 83, which is 03 with its high bit set, is accepted
    // as the exception to it, and a request to station 00 takes a reply from station 1.
    struct Case {
        const char *what;
        const char *request;
        ByteArray reply;
        bool decoded;
    } const cases[] = {
        {"its reply", "01 03 00 28 00 01", withCrc({0x01, 0x03, 0x02, 0x00, 0xFD}), true},
        {"byte count 8", "01 03 00 28 00 01", withCrc({0x01, 0x03, 0x08, 0x00, 0xFD}), false},
        {"a read-all reply", "01 03 00 28 00 01",
         withCrc({0x01, 0x03, 0x08, 0x00, 0xFD, 0, 1, 0, 2, 0, 3}), false},
        {"function 04", "01 03 00 28 00 01", withCrc({0x01, 0x04, 0x02, 0x00, 0xFD}), false},
        {"station 2", "01 03 00 28 00 01", withCrc({0x02, 0x03, 0x02, 0x00, 0xFD}), false},
        {"a 06 echo", "01 03 00 28 00 01", withCrc({0x01, 0x06, 0x00, 0x28, 0x00, 0x01}), false},
        {"its exception reply", "01 03 00 28 00 01", withCrc({0x01, 0x83, 0x02}), true},
        {"station 1 to a request to 00", "00 03 00 28 00 01",
         withCrc({0x01, 0x03, 0x02, 0x00, 0xFD}), true},
    };
    openPort();
    for (const Case &c : cases) {
        decoded.clear();
        monitor.clear();
        cycle->PendingCmd = 2;
        cycle->SendCommand(c.request);
        fp.serial.feed(1, c.reply);
        fp.clock.advance(1000);
        EXPECT_EQ(decoded.size(), c.decoded ? 1u : 0u) << c.what;
        // Logged either way, for the engineer to see what came.
        ASSERT_EQ(monitor.size(), 2u) << c.what;
        EXPECT_EQ(monitor[1], "接收: \r\n" + GetHEXString(c.reply)) << c.what;
        // A frame that comes without a request waiting decodes nothing either.
        decoded.clear();
        fp.serial.feed(1, withCrc({0x01, 0x03, 0x02, 0x00, 0xFD}));
        fp.clock.advance(1000);
        // Only an accepted reply is sure to have ended the wait. After a refused one this frame
        // would itself fit the request, so nothing is asserted.
        if (c.decoded) {
            EXPECT_TRUE(decoded.empty()) << c.what;
        }
        // Called in either case, so that no request is carried over into the next one.
        cycle->giveUp();
    }
}

TEST_F(RequestCycleTest, PiecesBeyondTheQuietTimeAreTakenTogetherOnce)
{
    openPort();
    cycle->PendingCmd = 2;
    cycle->SendCommand("01 03 00 28 00 01");
    fp.serial.feed(1, ByteArray(Ch1Reply.begin(), Ch1Reply.begin() + 3)); // read at 50
    fp.clock.advance(250); // OnComm at 200, Timer1 due at 500
    fp.serial.feed(1, ByteArray(Ch1Reply.begin() + 3, Ch1Reply.end())); // read at 300
    fp.clock.advance(1000); // OnComm at 450 restarts Timer1
    ASSERT_EQ(decoded.size(), 1u);
    // 300 ms after the second OnComm at 450. Without the restart the frame would be taken at 500,
    // on the first piece's timer.
    EXPECT_EQ(decoded[0].at, 750);
    EXPECT_EQ(decoded[0].frame, Ch1Reply);
}

TEST_F(RequestCycleTest, DuringASearchBytesStayWithTheSerialObject)
{
    openPort();
    // This value in place of a command code makes the cycle leave received bytes alone: OnComm
    // does not start Timer1.
    cycle->PendingCmd = RequestCycle::SearchRunning;
    fp.serial.feed(1, Ch1Reply);
    fp.clock.advance(1000);
    EXPECT_FALSE(timer1->isEnabled());
    EXPECT_EQ(comm->DataLen(), static_cast<int>(Ch1Reply.size()));
    // Even a direct call takes nothing while the search runs.
    cycle->ProcessReply();
    EXPECT_EQ(comm->DataLen(), static_cast<int>(Ch1Reply.size()));
    EXPECT_TRUE(decoded.empty());
    EXPECT_TRUE(monitor.empty());

    // Unclaimed bytes come in front of the next reply.
    cycle->PendingCmd = 2;
    fp.serial.feed(1, Ch1Reply);
    fp.clock.advance(1000);
    EXPECT_TRUE(decoded.empty()); // two frames joined do not pass the CRC check
    // Seven bytes left from the search and seven new ones are taken as one frame of 14.
    EXPECT_EQ(cycle->RecvFrame.size(), 2 * Ch1Reply.size());
}

TEST_F(RequestCycleTest, MonitorSwitchOffSendsWithoutLogging)
{
    openPort();
    // The switch governs the log alone: the request still goes out and its reply still reaches the
    // decoder.
    cycle->allowMonitor = [] { return false; };
    cycle->SendCommand("01 03 00 28 00 01");
    fp.serial.feed(1, Ch1Reply);
    fp.clock.advance(1000);
    EXPECT_EQ(fp.serial.port(1).written.size(), 1u);
    EXPECT_EQ(decoded.size(), 1u);
    EXPECT_TRUE(monitor.empty());
}

} // namespace
