// Module behaviour of the simulator: keys, power-up, line settings and timing.

#include "RunUntil.h"
#include "SimTestSupport.h"
#include "buildconfig.h"

#include <modbus/modbus.h>

namespace
{

using Registers = std::vector<std::uint16_t>;
constexpr auto ResetKey = static_cast<std::uint16_t>(BuildConfig::ResetKey);
constexpr auto RestartKey = static_cast<std::uint16_t>(BuildConfig::RestartKey);

class SimModuleTest : public SimTest
{
};

// Within 2 s of power-up the reset key sets 9600 8N1 and station address 1, and the module
// confirms with the echo. Its refusal later is timed on a clock of the test's own (SimClockTest).
TEST_F(SimModuleTest, ResetKeyWithinTwoSecondsOfPowerUp)
{
    start({"--baud", "19200", "--stop", "2", "--parity", "even", "--address", "9"});
    {
        ModbusMaster master(link(), 19200, 2, 9);
        ASSERT_TRUE(master.isConnected());
        // libmodbus checks that the reply is the echo of the request.
        ASSERT_TRUE(master.write(Reg::Reset, ResetKey)) << modbus_strerror(master.lastError());
    }
    ModbusMaster master(link(), 9600, 1, 1);
    EXPECT_EQ(master.read(Reg::Address, 2), (Registers{1, 5}));
    EXPECT_EQ(master.read(Reg::Stop, 2), (Registers{0, 0}));
}

// Line settings written to 001F, 0022, 0023 hold from the next power-up, which the restart key
// brings; that power-up opens a new reset window.
TEST_F(SimModuleTest, LineSettingsTakeEffectAtRestart)
{
    start();
    {
        ModbusMaster master(link(), 9600);
        ASSERT_TRUE(master.write(Reg::Baud, 6)); // 19200
        ASSERT_TRUE(master.write(Reg::Stop, 2)); // 2 stop bits
        EXPECT_EQ(master.read(Reg::Baud, 1), (Registers{6}));
        EXPECT_EQ(master.read(Reg::Stop, 1), (Registers{2}));
        ASSERT_TRUE(master.write(Reg::Restart, RestartKey)); // answered at the old settings
        EXPECT_FALSE(master.read1(Reg::Address));
        EXPECT_EQ(master.lastError(), ETIMEDOUT);
    }
    {
        ModbusMaster oneStopBit(link(), 19200, 1, 1, 300);
        EXPECT_FALSE(oneStopBit.read1(Reg::Address));
    }
    {
        ModbusMaster master(link(), 19200, 2);
        EXPECT_EQ(master.read1(Reg::Address), 1);
        ASSERT_TRUE(master.write(Reg::Reset, ResetKey)); // the restart opened a new window
    }
    ModbusMaster master(link(), 9600);
    EXPECT_EQ(master.read1(Reg::Baud), 5);
}

TEST_F(SimModuleTest, SilentWhileThePeersRateOrStopBitsDiffer)
{
    start({"--baud", "19200"});
    for (const auto &[rate, stopBits] : {std::pair{9600, 1}, {115200, 1}, {19200, 2}}) {
        ModbusMaster master(link(), rate, stopBits, 1, 300);
        EXPECT_FALSE(master.read1(Reg::Address)) << rate << " " << stopBits;
        EXPECT_EQ(master.lastError(), ETIMEDOUT);
    }
    ModbusMaster master(link(), 19200);
    EXPECT_EQ(master.read1(Reg::Address), 1);
    EXPECT_TRUE(sim.log().contains("not answered: peer at 9600 baud, 1 stop bit, module at "
                                   "19200 8N1"));
}

// The reply comes as the wire would deliver it: its first byte the turnaround after the request
// would have crossed the wire, its bytes then at the wire's pace. At 1200 baud a character takes
// 8.3 ms: the 8 bytes of the request cross in 67 ms, the 7 of the reply follow 40 ms later, each
// a character after the one before.
TEST_F(SimModuleTest, ReplyComesAsTheWireDeliversIt)
{
    start({"--baud", "1200", "--turnaround", "40"});
    RawLine line(link(), 1200);
    ASSERT_TRUE(line.send(withCrc(hex("01 03 00 1E 00 01"))));
    const auto chunks = line.receiveChunks(150, 2000);
    ASSERT_FALSE(chunks.empty());
    constexpr double CharMs = 10 * 1000.0 / 1200;
    EXPECT_GE(chunks.front().atMs, 8 * CharMs + 40);
    EXPECT_LT(chunks.front().atMs, 8 * CharMs + 40 + 300);
    // A character's lateness of the first read allowed.
    EXPECT_GE(chunks.back().atMs - chunks.front().atMs, 5 * CharMs);
    EXPECT_EQ(hex(RawLine::bursts(chunks, 100).front().bytes), hex(withCrc(hex("01 03 02 00 01"))));
}

TEST_F(SimModuleTest, LogsRequestsAndRepliesInHex)
{
    start();
    ModbusMaster master(link(), 9600);
    ASSERT_TRUE(master.read1(Reg::Address));
    // The reply can reach the master before the simulator has logged it.
    runUntil([this] { return sim.log().contains("tx 01 03 02 00 01 79 84"); }, 2000);
    const QString log = sim.log();
    EXPECT_TRUE(log.contains("rx 01 03 00 1E 00 01 E4 0C")) << log.toStdString();
    EXPECT_TRUE(log.contains("tx 01 03 02 00 01 79 84")) << log.toStdString();
}

} // namespace
