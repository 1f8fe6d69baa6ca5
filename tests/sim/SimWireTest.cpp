// Exact bytes on the wire: the module's documented frames, garbage and the fault options.

#include "SimTestSupport.h"

#include <QProcess>
#include <random>

namespace
{

class SimWireTest : public SimTest
{
};

struct Example {
    const char *request; // with its CRC, as the protocol documentation gives it
    const char *reply;   // without CRC; empty: only the length and header are checked
    // Counts the two CRC bytes, which the reply text leaves out: a read of n registers gives 3 +
    // 2n + 2 bytes, so 7 for one register, 13 for four and 15 for five.
    std::size_t replyLength;
};

// Requests of the tool's buttons and of the search, each answered by a fresh simulator.
TEST_F(SimWireTest, TheToolsRequestsAreAnswered)
{
    // Limits travel in tenths as signed 16-bit words: 25 is 250 or 00 FA, and -1 is -10 or FF F6.
    // The calibration -128 goes out unscaled as FF 80. A write's reply repeats its first six bytes
    // and adds a CRC, hence 8.
    const Example examples[] = {
        {"01 03 00 28 00 01 04 02", "01 03 02", 7},          // read CH1
        {"01 03 00 28 00 04 C4 01", "01 03 08", 13},         // read all
        {"01 03 00 00 00 01 84 0A", "01 03 02", 7},          // 12-bit raw value of CH1
        {"01 04 00 01 00 01 60 0A", "01 04 02", 7},          // protocol-2 raw value of CH2
        {"00 03 00 00 00 05 84 18", "00 03 0A", 15},         // the search's broadcast probe
        {"01 06 00 3D 00 FA 98 45", "01 06 00 3D 00 FA", 8}, // upper limit 25 on CH2
        {"01 06 00 3C FF F6 88 70", "01 06 00 3C FF F6", 8}, // upper limit -1 on CH1
        {"01 06 00 B7 FF 80 79 BC", "01 06 00 B7 FF 80", 8}, // calibration -128 on CH4
        {"00 06 00 1E 00 FF A8 5D", "00 06 00 1E 00 FF", 8}, // station address 255, broadcast
        {"01 06 00 DC 00 10 49 FC", "01 06 00 DC 00 10", 8}, // sensor type K
        {"01 06 00 24 5A A5 33 1A", "01 06 00 24 5A A5", 8}, // reset, in the window
        {"01 10 00 C8 00 04 08 00 03 00 03 00 03 00 03 93 E5", "01 10 00 C8 00 04", 8},
    };
    // Every row calls start() again because several rows change the module: after the write of
    // station address 255, a request to station 01 would no longer reach it.
    for (const Example &example : examples) {
        SCOPED_TRACE(example.request);
        start();
        RawLine line(link());
        const Bytes reply = line.exchange(hex(example.request));
        // The size has to be asserted before the iterator arithmetic below, which would run past
        // the end of a shorter reply. Only the head is compared, so the values a read returns are
        // left open.
        ASSERT_EQ(reply.size(), example.replyLength) << hex(reply);
        EXPECT_TRUE(crcChecks(reply)) << hex(reply);
        const Bytes head = hex(example.reply);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + static_cast<long>(head.size())), head)
            << hex(reply);
    }
}

TEST_F(SimWireTest, GarbageNeverStopsIt)
{
    start({"--seed", "1"});
    RawLine line(link());
    // Reads the station address register, which holds 1. A correct answer after each bad frame
    // shows both that the simulator still runs and that the garbage did not change its address.
    const Bytes good = withCrc(hex("01 03 00 1E 00 01"));
    const Bytes answer = withCrc(hex("01 03 02 00 01"));

    // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    std::mt19937 random(42);
    Bytes noise(4096);
    for (auto &b : noise)
        b = static_cast<std::uint8_t>(random());

    // An empty reply stands for expected silence. An exception repeats the function with its top
    // bit set, so 2B comes back as AB and 10 as 90, followed by the code. "10 short" promises two
    // data bytes and brings one, so it gets silence; "10 count mismatch" is a whole frame whose
    // four data bytes disagree with its one register, so it gets exception 03.
    const struct {
        const char *what;
        Bytes bytes;
        Bytes reply;
    } cases[] = {
        {"truncated", hex("01 03 00 28"), {}},
        {"one byte", hex("01"), {}},
        {"wrong CRC", hex("01 03 00 28 00 01 04 03"), {}},
        {"unknown function", withCrc(hex("01 2B 0E 01 00")), withCrc(hex("01 AB 01"))},
        {"coils", withCrc(hex("01 01 00 00 00 08")), withCrc(hex("01 81 01"))},
        {"read of nothing", withCrc(hex("01 03 00 28 00 00")), withCrc(hex("01 83 03"))},
        {"read of 126", withCrc(hex("01 03 00 00 00 7E")), withCrc(hex("01 83 03"))},
        {"03 too long", withCrc(hex("01 03 00 28 00 01 00")), {}},
        {"10 short", withCrc(hex("01 10 00 3C 00 01 02 00")), {}},
        {"10 count mismatch", withCrc(hex("01 10 00 3C 00 01 04 00 01 00 02")),
         withCrc(hex("01 90 03"))},
        {"oversized", Bytes(300, 0x01), {}},
        {"noise", noise, {}},
        {"other station", withCrc(hex("02 03 00 1E 00 01")), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(line.send(c.bytes));
        // Silent cases get the shorter limit of 200 ms, while a case that expects a reply allows
        // up to 1500 ms.
        EXPECT_EQ(hex(line.receive(100, c.reply.empty() ? 200 : 1500)), hex(c.reply));
        // Asked after every case on the same line, so bytes left over from the bad frame would
        // spoil this exchange and be reported under that case's name.
        EXPECT_EQ(hex(line.exchange(good)), hex(answer));
    }
    EXPECT_TRUE(sim.isRunning());
}

TEST_F(SimWireTest, SilentFault)
{
    // The fault count limits the silence to two requests; the third must be answered normally.
    start({"--silent", "--fault-count", "2"});
    RawLine line(link());
    const Bytes good = withCrc(hex("01 03 00 1E 00 01"));
    EXPECT_TRUE(line.exchange(good, 400).empty());
    EXPECT_TRUE(line.exchange(good, 400).empty());
    EXPECT_EQ(hex(line.exchange(good)), hex(withCrc(hex("01 03 02 00 01"))));
}

TEST_F(SimWireTest, DroppedReplyIsCarriedOutAndLost)
{
    start({"--drop-reply", "2"});
    RawLine line(link());
    const Bytes write = withCrc(hex("01 06 00 3C 00 0A"));
    EXPECT_EQ(hex(line.exchange(write)), hex(write));
    // The second reply is the lost one. The read that follows returns 00 0B and not 00 0A, which
    // proves that the write took effect although the master saw nothing.
    EXPECT_TRUE(line.exchange(withCrc(hex("01 06 00 3C 00 0B")), 400).empty());
    EXPECT_EQ(hex(line.exchange(withCrc(hex("01 03 00 3C 00 01")))),
              hex(withCrc(hex("01 03 02 00 0B"))));
}

TEST_F(SimWireTest, BadCrcFault)
{
    start({"--bad-crc"});
    RawLine line(link());
    const Bytes reply = line.exchange(withCrc(hex("01 03 00 1E 00 01")));
    ASSERT_EQ(reply.size(), 7u);
    // The first five bytes must be right, so that the failing check below can only come from the
    // CRC.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 5), hex("01 03 02 00 01"));
    EXPECT_FALSE(crcChecks(reply));
}

TEST_F(SimWireTest, ExceptionFaultDoesNothing)
{
    // The two faults are used up by the read and the write, so the third request shows the real
    // register: 03 E8 is 1000 tenths.
    start({"--exception", "4", "--fault-count", "2"});
    RawLine line(link());
    EXPECT_EQ(hex(line.exchange(withCrc(hex("01 03 00 1E 00 01")))), hex(withCrc(hex("01 83 04"))));
    EXPECT_EQ(hex(line.exchange(withCrc(hex("01 06 00 3C 00 0A")))), hex(withCrc(hex("01 86 04"))));
    EXPECT_EQ(hex(line.exchange(withCrc(hex("01 03 00 3C 00 01")))),
              hex(withCrc(hex("01 03 02 03 E8")))); // CH1's upper limit still 100.0
}

TEST_F(SimWireTest, NoiseFault)
{
    start({"--noise", "5"});
    RawLine line(link());
    const Bytes reply = line.exchange(withCrc(hex("01 03 00 1E 00 01")));
    ASSERT_EQ(reply.size(), 12u);
    // The five noise bytes come before the 7-byte reply, making 12. Their values are not checked,
    // only that the intact reply follows them.
    EXPECT_EQ(hex(Bytes(reply.begin() + 5, reply.end())), hex(withCrc(hex("01 03 02 00 01"))));
}

TEST_F(SimWireTest, SplitFault)
{
    start({"--split", "300"});
    RawLine line(link());
    ASSERT_TRUE(line.send(withCrc(hex("01 03 00 1E 00 01"))));
    // Grouping with a 100 ms gap joins bytes that arrive close together but keeps the two pieces,
    // 300 ms apart, as separate bursts.
    const auto chunks = RawLine::bursts(line.receiveChunks(500, 2000), 100);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(hex(chunks[0].bytes), "01 03 02");
    EXPECT_EQ(hex(chunks[1].bytes), hex(Bytes{0x00, 0x01, 0x79, 0x84}));
    // Asking for 250 ms rather than the full 300 leaves room for timing jitter in the reader.
    EXPECT_GE(chunks[1].atMs - chunks[0].atMs, 250.0);
}

TEST_F(SimWireTest, FloodFault)
{
    start({"--flood", "30000", "--fault-count", "1"});
    RawLine line(link());
    const Bytes flood = line.exchange(withCrc(hex("01 03 00 1E 00 01")), 5000);
    EXPECT_EQ(flood.size(), 30000u);
    // With the one fault spent, this exchange must bring just the normal reply, with no rest of
    // the flood in front of it.
    EXPECT_EQ(hex(line.exchange(withCrc(hex("01 03 00 1E 00 01")))),
              hex(withCrc(hex("01 03 02 00 01"))));
}

} // namespace
