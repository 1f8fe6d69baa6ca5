// cComm over the real serial layer and real timers, against kt40sim on a pseudo-terminal.

#include "RunUntil.h"
#include "SimProcess.h"
#include "frames/FrameCodec.h"
#include "platform/QtPlatform.h"
#include "serial/cComm.h"

#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <vector>

namespace
{

constexpr int Port = 42;
constexpr int ReplyWithinMs = 3000;

ByteArray frame(const QString &commandText)
{
    ByteArray bytes = GetByteArrForHexString(commandText, QStringLiteral(" ")).value();
    bytes.resize(bytes.size() + 2);
    GetCRC(bytes, static_cast<std::int16_t>(bytes.size() - 2), bytes[bytes.size() - 2],
           bytes[bytes.size() - 1]);
    return bytes;
}

ByteArray joined(const std::vector<ByteArray> &pieces)
{
    ByteArray all;
    for (const ByteArray &piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// The tool's serial port object on the production platform, with every reception taken at its
// OnComm as the main window does.
class CommE2eTest : public ::testing::Test
{
protected:
    SimProcess sim{Port}; // maps the port before the platform reads the settings
    QtPlatform qt{QStringLiteral("kt40tool")};
    Platform platform = qt.platform();
    QObject owner;
    Timer *pollTimer = platform.timers.createTimer(&owner);
    cComm comm{platform.serial, platform.clock};
    std::vector<ByteArray> receptions;

    void SetUp() override
    {
        comm.InitObject(pollTimer);
        QObject::connect(&comm, &cComm::OnComm, [this] { receptions.push_back(comm.GetData()); });
    }

    void TearDown() override
    {
        comm.CloseComm();
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().toStdString();
    }

    // Sends the frame and waits until `count` receptions have ended.
    bool request(const ByteArray &bytes, std::size_t count = 1, int timeoutMs = ReplyWithinMs)
    {
        receptions.clear();
        comm.SendData(bytes);
        return runUntil([&] { return receptions.size() >= count; }, timeoutMs);
    }
};

TEST_F(CommE2eTest, RequestAt9600IsAnswered)
{
    ASSERT_TRUE(sim.start({"--seed", "7", "--still"})) << sim.errorText().toStdString();
    ASSERT_EQ(comm.OpenComm(Port, 9600, 0, 0), 0);

    // The station address setting: a value the simulator does not invent.
    ASSERT_TRUE(request(frame("01 03 00 1E 00 01")));
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0], frame("01 03 02 00 01"));

    // The documented example, "read CH1" at station 1.
    ASSERT_TRUE(request(ByteArray{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}));
    const ByteArray reply = receptions.at(0);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(ByteArray(reply.begin(), reply.begin() + 3), (ByteArray{0x01, 0x03, 0x02}));
    EXPECT_TRUE(CheckCRC(reply, 7));
    // CH1 is 4~20mA over 0.0 to 100.0 at the simulator's start.
    const auto tenths = static_cast<std::int16_t>(reply[3] << 8 | reply[4]);
    EXPECT_GE(tenths, 0);
    EXPECT_LE(tenths, 1000);
}

TEST_F(CommE2eTest, WrongLineSettingsGetNoAnswer)
{
    ASSERT_TRUE(sim.start({"--baud", "9600", "--stop", "2"})) << sim.errorText().toStdString();
    const ByteArray read = frame("01 03 00 1E 00 01");

    ASSERT_EQ(comm.OpenComm(Port, 19200, 1, 0), 0);
    EXPECT_FALSE(request(read, 1, 800));
    comm.CloseComm();

    ASSERT_EQ(comm.OpenComm(Port, 9600, 0, 0), 0); // one stop bit
    EXPECT_FALSE(request(read, 1, 800));
    comm.CloseComm();

    ASSERT_EQ(comm.OpenComm(Port, 9600, 1, 0), 0); // two stop bits: the simulator's settings
    ASSERT_TRUE(request(read));
    EXPECT_EQ(receptions.at(0), frame("01 03 02 00 01"));
    EXPECT_TRUE(sim.log().contains("not answered: peer at 19200 baud"));
}

// cComm ends a reception after more than 100 ms without bytes: a reply whose halves are 20 ms
// apart is one reception, one whose halves are 400 ms apart is two.
TEST_F(CommE2eTest, SplitReplyIsOneReceptionWhenTheGapIsShort)
{
    ASSERT_TRUE(sim.start({"--split", "20"})) << sim.errorText().toStdString();
    ASSERT_EQ(comm.OpenComm(Port, 9600, 0, 0), 0);

    ASSERT_TRUE(request(frame("01 03 00 1E 00 01")));
    runFor(400); // a second OnComm would come within this time
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0], frame("01 03 02 00 01"));
}

TEST_F(CommE2eTest, SplitReplyIsTwoReceptionsWhenTheGapIsLong)
{
    ASSERT_TRUE(sim.start({"--split", "400"})) << sim.errorText().toStdString();
    ASSERT_EQ(comm.OpenComm(Port, 9600, 0, 0), 0);

    ASSERT_TRUE(request(frame("01 03 00 1E 00 01"), 2));
    ASSERT_EQ(receptions.size(), 2u);
    EXPECT_EQ(receptions[0].size(), 3u);
    EXPECT_EQ(receptions[1].size(), 4u);
    EXPECT_EQ(joined(receptions), frame("01 03 02 00 01"));
}

// A device that vanishes while open (a USB adapter pulled) reads as no data; once it is back,
// the port opens again after CloseComm.
TEST_F(CommE2eTest, VanishedDeviceReadsAsNoDataAndOpensAgainWhenBack)
{
    const ByteArray read = frame("01 03 00 1E 00 01");
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    ASSERT_EQ(comm.OpenComm(Port, 9600, 0, 0), 0);
    ASSERT_TRUE(request(read));

    sim.kill();
    runFor(300); // poll ticks on the dead device
    EXPECT_FALSE(request(read, 1, 500));
    EXPECT_TRUE(comm.PortOpen());
    comm.CloseComm();

    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    ASSERT_EQ(comm.OpenComm(Port, 9600, 0, 0), 0);
    ASSERT_TRUE(request(read));
    EXPECT_EQ(receptions.at(0), frame("01 03 02 00 01"));
}

} // namespace
