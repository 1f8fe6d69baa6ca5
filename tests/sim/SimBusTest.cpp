// Several modules on one line (--module): each answers its own address at its own settings;
// modules that answer at once garble the line.

#include "SimTestSupport.h"

#include <chrono>
#include <thread>

namespace
{

class SimBusTest : public SimTest
{
protected:
    // Addresses 1 and 7 at different rates and settings, a pair at 9.
    void startLine(const QStringList &more = {})
    {
        start(QStringList{"--still", "--module", "1:id=4660", "--module",
                          "7:baud=19200,stop=2,parity=even,id=22136,types=0~10V/2~10V/0~20mA/"
                          "4~20mA",
                          "--module", "9:id=4097,seed=1", "--module", "9:id=8194,seed=2"} +
              more);
    }
};

Bytes readRegisters(int station, int reg, int count)
{
    return withCrc({static_cast<std::uint8_t>(station), 0x03, static_cast<std::uint8_t>(reg >> 8),
                    static_cast<std::uint8_t>(reg & 0xFF), 0x00, static_cast<std::uint8_t>(count)});
}

TEST_F(SimBusTest, EachModuleAnswersItsOwnAddressAtItsOwnSettings)
{
    startLine();
    const struct {
        int station;
        unsigned rate;
        bool twoStopBits;
        const char *reply; // without CRC; empty: silence
    } cases[] = {
        {1, 9600, false, "01 03 02 12 34"},
        {7, 19200, true, "07 03 02 56 78"},
        {7, 9600, false, ""},  // its rate differs
        {7, 19200, false, ""}, // its stop bits differ
        {1, 19200, true, ""},
        {2, 9600, false, ""}, // nobody there
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.station) + " at " + std::to_string(c.rate));
        RawLine line(link(), c.rate, c.twoStopBits);
        const Bytes reply = line.exchange(readRegisters(c.station, Reg::Identifier, 1), 400);
        EXPECT_EQ(hex(reply), c.reply[0] ? hex(withCrc(hex(c.reply))) : "");
    }
    // Module 7's own settings are in its registers.
    RawLine line(link(), 19200, true);
    EXPECT_EQ(hex(line.exchange(readRegisters(7, Reg::Baud, 1))),
              hex(withCrc(hex("07 03 02 00 06"))));
    EXPECT_EQ(hex(line.exchange(readRegisters(7, Reg::Stop, 2))),
              hex(withCrc(hex("07 03 04 00 02 00 02"))));
    EXPECT_EQ(hex(line.exchange(readRegisters(7, Reg::InputType, 4))),
              hex(withCrc(hex("07 03 08 00 00 00 01 00 02 00 03"))));
}

// A module of its own turnaround answers that much later; the others keep theirs.
TEST_F(SimBusTest, AModulesOwnTurnaroundDelaysOnlyItsAnswers)
{
    start({"--still", "--module", "1:id=4660", "--module", "3:id=13,turnaround=300"});
    RawLine line(link());
    const auto took = [&line](int station, int waitMs, Bytes &reply) {
        const auto start = std::chrono::steady_clock::now();
        reply = line.exchange(readRegisters(station, Reg::Identifier, 1), waitMs);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    Bytes reply;
    EXPECT_LT(took(1, 1000, reply), 250);
    EXPECT_EQ(hex(reply), hex(withCrc(hex("01 03 02 12 34"))));
    EXPECT_GE(took(3, 1000, reply), 300);
    EXPECT_EQ(hex(reply), hex(withCrc(hex("03 03 02 00 0D"))));
}

// Two replies at once: every bit that either drives low is low, so the peer gets one frame
// whose CRC fails. A broadcast reaches both modules at the peer's settings and collides too.
TEST_F(SimBusTest, TwoModulesAtOneAddressGarbleTheLine)
{
    startLine();
    RawLine line(link());
    const Bytes pair = line.exchange(readRegisters(9, Reg::Identifier, 1));
    const Bytes one = withCrc(hex("09 03 02 10 01"));
    const Bytes other = withCrc(hex("09 03 02 20 02"));
    Bytes anded(one.size());
    for (std::size_t i = 0; i < one.size(); ++i)
        anded[i] = one[i] & other[i];
    EXPECT_EQ(hex(pair), hex(anded));
    EXPECT_FALSE(crcChecks(pair));

    const Bytes broadcast = line.exchange(readRegisters(0, Reg::Identifier, 1));
    EXPECT_EQ(broadcast.size(), 7u);
    EXPECT_FALSE(crcChecks(broadcast)) << hex(broadcast);
    EXPECT_TRUE(sim.log().contains("collision of 2 modules"));
    EXPECT_TRUE(sim.log().contains("collision of 3 modules")); // 1 and the pair at 9600 8N1
}

// A write to one module of the line changes that module only.
TEST_F(SimBusTest, WritesReachTheAddressedModuleOnly)
{
    startLine();
    RawLine line(link());
    EXPECT_EQ(hex(line.exchange(withCrc(hex("01 06 00 C8 00 00")))),
              hex(withCrc(hex("01 06 00 C8 00 00"))));
    EXPECT_EQ(hex(line.exchange(readRegisters(1, Reg::InputType, 1))),
              hex(withCrc(hex("01 03 02 00 00"))));
    RawLine fast(link(), 19200, true);
    EXPECT_EQ(hex(fast.exchange(readRegisters(7, Reg::InputType, 1))),
              hex(withCrc(hex("07 03 02 00 00"))));
    EXPECT_EQ(hex(fast.exchange(withCrc(hex("07 06 00 1E 00 08")))),
              hex(withCrc(hex("07 06 00 1E 00 08"))));
    EXPECT_EQ(hex(fast.exchange(readRegisters(8, Reg::Address, 1))),
              hex(withCrc(hex("08 03 02 00 08"))));
    EXPECT_TRUE(fast.exchange(readRegisters(7, Reg::Address, 1), 400).empty());
}

// With --frame-end length a request is taken once its bytes are whole: a second request 5 ms
// after the first is a frame of its own, not the tail of one 16-byte frame.
TEST_F(SimBusTest, FrameEndByLengthTakesAWholeRequestAtOnce)
{
    start({"--still", "--frame-end", "length"});
    RawLine line(link());
    ASSERT_TRUE(line.send(readRegisters(1, Reg::Address, 1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(line.send(readRegisters(1, Reg::Baud, 1)));
    EXPECT_EQ(hex(line.receive(150, 1500)),
              hex(withCrc(hex("01 03 02 00 01"))) + " " + hex(withCrc(hex("01 03 02 00 05"))));
}

} // namespace
