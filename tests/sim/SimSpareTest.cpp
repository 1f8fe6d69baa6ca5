// New modules connected one at a time (--spare): each joins the line at the factory settings,
// by the control line "connect" or when the line asks for it (--connect auto), until it is given
// its own address and settings.

#include "RunUntil.h"
#include "SimTestSupport.h"
#include "buildconfig.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{

Bytes request(int station, int function, int reg, int value)
{
    return withCrc({static_cast<std::uint8_t>(station), static_cast<std::uint8_t>(function),
                    static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF),
                    static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)});
}

class SimSpareTest : public SimTest
{
protected:
    QString fifo() const { return sim.folder() + "/control"; }

    bool control(const std::string &text) const
    {
        const int fd = ::open(fifo().toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0)
            ::close(fd);
        return written;
    }

    bool logSays(const QString &text) const
    {
        return runUntil([&] { return sim.log().contains(text); }, 2000);
    }

    // The identifier that station answers with at rate, "garbled" for a reply whose CRC fails,
    // or "" for none.
    std::string identifier(int station, unsigned rate = 9600)
    {
        RawLine line(link(), rate);
        const Bytes reply = line.exchange(request(station, 0x03, Reg::Identifier, 1), 7, 300);
        if (reply.empty())
            return {};
        if (reply.size() != 7 || !crcChecks(reply))
            return "garbled";
        return std::to_string((reply[3] << 8) | reply[4]);
    }

    // Writes a register and checks the echo.
    bool write(int station, int reg, int value, unsigned rate = 9600)
    {
        RawLine line(link(), rate);
        const Bytes frame = request(station, 0x06, reg, value);
        return line.exchange(frame, frame.size(), 1500) == frame;
    }
};

TEST_F(SimSpareTest, ConnectBringsTheNextOnesAtTheFactorySettings)
{
    start({"--still", "--seed", "4", "--control", fifo(), "--module", "9:id=99", "--spare", "3",
           "--spare", "1:id=77,baud=19200"});
    EXPECT_EQ(identifier(9), "99");
    EXPECT_EQ(identifier(1), "");

    ASSERT_TRUE(control("connect\n"));
    ASSERT_TRUE(logSays("module 2: joined the line (control: connect 1): address 1, 9600 8N1"));
    const std::string first = identifier(1);
    ASSERT_NE(first, "");
    ASSERT_TRUE(write(1, Reg::Address, 5));
    EXPECT_EQ(identifier(5), first);
    EXPECT_EQ(identifier(1), "");

    // Two at once at the factory address: their replies garble each other.
    ASSERT_TRUE(control("connect 2\n"));
    ASSERT_TRUE(logSays("module 4: joined the line"));
    EXPECT_EQ(identifier(1), "garbled");
    EXPECT_TRUE(sim.log().contains("collision of 2 modules"));

    ASSERT_TRUE(control("connect\n"));
    ASSERT_TRUE(logSays("module 5: joined the line"));
    EXPECT_EQ(identifier(1, 19200), "77");
    ASSERT_TRUE(control("connect\n"));
    EXPECT_TRUE(logSays("connect: no spare module left (control: connect 1)"));
    EXPECT_EQ(identifier(9), "99");
}

// --connect auto: a request for the factory address that nobody answers brings the next spare,
// which answers it; one given its address (and line settings, from its restart) leaves the
// factory address to the next.
TEST_F(SimSpareTest, AutoBringsTheNextWhenTheLineAsksForIt)
{
    start({"--still", "--seed", "4", "--connect", "auto", "--spare", "3"});
    EXPECT_EQ(identifier(2), "");
    EXPECT_EQ(identifier(1, 19200), ""); // not at its settings
    EXPECT_FALSE(sim.log().contains("joined the line"));

    const std::string first = identifier(1);
    ASSERT_NE(first, "");
    EXPECT_TRUE(sim.log().contains("joined the line (the line asked for station 1)"));
    EXPECT_EQ(identifier(1), first); // still the one

    ASSERT_TRUE(write(1, Reg::Address, 5));
    ASSERT_TRUE(write(5, Reg::Baud, 6)); // 19200, from the restart
    ASSERT_TRUE(write(5, Reg::Restart, BuildConfig::RestartKey));
    EXPECT_EQ(identifier(5, 19200), first);
    const std::string second = identifier(1);
    ASSERT_NE(second, "");
    EXPECT_NE(second, first);

    ASSERT_TRUE(write(1, Reg::Address, 6));
    const std::string third = identifier(1);
    ASSERT_NE(third, "");
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    ASSERT_TRUE(write(1, Reg::Address, 7));
    EXPECT_EQ(identifier(1), ""); // none left
    EXPECT_EQ(identifier(6), second);
    EXPECT_EQ(identifier(7), third);
    EXPECT_EQ(sim.log().count("joined the line"), 3);
}

} // namespace
