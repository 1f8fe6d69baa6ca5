// The faults of a module's own line (--module keys), as the line test meets them: seen on the
// wire, each from the module's seed.

#include "RunUntil.h"
#include "SimTestSupport.h"
#include "buildconfig.h"

namespace
{

class SimLineFaultTest : public SimTest
{
};

Bytes joined(Bytes first, const Bytes &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Bytes readId(int station)
{
    return withCrc({static_cast<std::uint8_t>(station), 0x03, 0x00, 0x21, 0x00, 0x01});
}

// Which of count replies of station fail their CRC: "x" for a bad one, "." for a good one.
std::string badCrcs(RawLine &line, int station, int count)
{
    std::string pattern;
    for (int n = 0; n < count; ++n) {
        const Bytes reply = line.exchange(readId(station), 7, 400);
        pattern += reply.size() == 7 && !crcChecks(reply) ? 'x' : reply.size() == 7 ? '.' : '?';
    }
    return pattern;
}

// Echo, bytes before the reply, a reply in two pieces: the bytes that come, in pieces more than
// 100 ms apart.
TEST_F(SimLineFaultTest, WhatComesBeforeAndAroundTheReply)
{
    const Bytes reply = withCrc(hex("01 03 02 12 34"));
    const struct {
        const char *keys;
        std::vector<Bytes> pieces; // parts more than 100 ms apart
    } cases[] = {
        {"", {reply}},
        {",echo", {joined(readId(1), reply)}},
        {",leading-zeros", {joined(hex("00 00"), reply)}},
        {",leading-zeros=5", {joined(hex("00 00 00 00 00"), reply)}},
        {",leading-ff=3", {joined(hex("FF FF FF"), reply)}},
        {",split=150",
         {Bytes(reply.begin(), reply.begin() + 3), Bytes(reply.begin() + 3, reply.end())}},
        {",echo,leading-ff=1,split=150",
         {joined(readId(1), hex("FF 01 03 02")), Bytes(reply.begin() + 3, reply.end())}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        start({"--module", QStringLiteral("1:id=4660") + c.keys});
        RawLine line(link());
        ASSERT_TRUE(line.send(readId(1)));
        const auto pieces = RawLine::bursts(line.receiveChunks(250, 2000), 100);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(hex(pieces[i].bytes), hex(c.pieces[i]));
        if (pieces.size() == 2) {
            EXPECT_GE(pieces[1].atMs - pieces[0].atMs, 150.0);
        }
        sim.stop();
    }
}

// crc=PCT: that share of replies with a wrong CRC, their contents whole; the same replies for
// the same seed, others for another seed.
TEST_F(SimLineFaultTest, WrongCrcsComeFromTheModulesSeed)
{
    start({"--still", "--module", "1:crc=30,seed=5,id=1", "--module", "2:crc=30,seed=5,id=1",
           "--module", "3:crc=30,seed=6,id=1", "--module", "4:crc=100,id=1"});
    RawLine line(link());
    constexpr int Count = 40;
    const std::string one = badCrcs(line, 1, Count);
    EXPECT_EQ(badCrcs(line, 2, Count), one);
    EXPECT_NE(badCrcs(line, 3, Count), one);
    const auto bad = std::count(one.begin(), one.end(), 'x');
    EXPECT_EQ(std::count(one.begin(), one.end(), '.'), Count - bad) << one;
    EXPECT_GE(bad, 4) << one; // 30 % of 40, drawn
    EXPECT_LE(bad, 20) << one;
    EXPECT_EQ(badCrcs(line, 4, 5), "xxxxx");
    const Bytes reply = line.exchange(readId(4));
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(hex(Bytes(reply.begin(), reply.begin() + 5)), "04 03 02 00 01");
}

// reflections=PCT: every reply damaged at 115200 with 100, fewer at lower rates, none at 9600.
TEST_F(SimLineFaultTest, ReflectionsGrowWithTheRate)
{
    start({"--still", "--seed", "9", "--module", "1:baud=115200,reflections=100", "--module",
           "2:baud=38400,reflections=100", "--module", "3:baud=19200,reflections=100", "--module",
           "4:baud=9600,reflections=100"});
    constexpr int Count = 30;
    const struct {
        int station;
        unsigned rate;
    } rates[] = {{1, 115200}, {2, 38400}, {3, 19200}, {4, 9600}};
    std::vector<long> damaged;
    for (const auto &r : rates) {
        RawLine line(link(), r.rate);
        const std::string pattern = badCrcs(line, r.station, Count);
        EXPECT_EQ(pattern.find('?'), std::string::npos) << r.rate << ": " << pattern;
        damaged.push_back(std::count(pattern.begin(), pattern.end(), 'x'));
    }
    EXPECT_EQ(damaged.front(), Count);
    EXPECT_EQ(damaged.back(), 0);
    EXPECT_LT(damaged[1], damaged[0]);
    EXPECT_GT(damaged[1], damaged[2]);
    EXPECT_GT(damaged[2], 0);
}

// no-restart: the restart key is echoed, and the module never answers again; without it the
// module answers after its restart.
TEST_F(SimLineFaultTest, AModuleThatDoesNotComeBackAfterItsRestart)
{
    const Bytes restart =
        withCrc({0x01, 0x06, 0x00, 0x25, static_cast<std::uint8_t>(BuildConfig::RestartKey >> 8),
                 static_cast<std::uint8_t>(BuildConfig::RestartKey & 0xFF)});
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack);
        start({"--module", comesBack ? "1:id=4660" : "1:id=4660,no-restart"});
        RawLine line(link());
        EXPECT_EQ(hex(line.exchange(restart)), hex(restart));
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(hex(line.exchange(readId(1), 7, 300)),
                      comesBack ? hex(withCrc(hex("01 03 02 12 34"))) : "");
        sim.stop();
    }
    EXPECT_TRUE(sim.log().contains("restart: it never comes back (no-restart)"));
}

} // namespace
