// The control lines that a calibrator (or a test's signal source) sends through kt40sim's FIFO:
// what a line says, and the signal reaching the module it names while writers come and go.

#include "ControlLine.h"
#include "RunUntil.h"
#include "SimTestSupport.h"

#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// "3 CH1 12.000 mA", "skip" (nothing to do) or "bad: " and why.
std::string outcome(const std::string &text)
{
    // parse gives a line or nothing; when it gives nothing, only the error text tells a blank or
    // comment line from a refused one.
    std::string error;
    const auto line = ControlLine::parse(text, error);
    if (line)
        return (line->station ? std::to_string(*line->station) + " " : "") + line->text();
    return error.empty() ? "skip" : "bad: " + error;
}

TEST(SimControlLineTest, ReadsSignalsAndConnects)
{
    // The expected text is the normal form, not an echo: three decimals, upper-case CH and the
    // unit's usual case, so "4MA" gives "4.000 mA". A bare connect counts as connect 1.
    const struct {
        const char *text;
        const char *outcome;
    } lines[] = {
        {"ch1 12.000mA", "CH1 12.000 mA"},
        {"ch2 5.000V", "CH2 5.000 V"},
        {"3 ch1 12.000 mA", "3 CH1 12.000 mA"},
        {"255 CH4 -1.5 v", "255 CH4 -1.500 V"},
        {"  ch3\t4MA  # from the driver\r", "CH3 4.000 mA"},
        {"", "skip"},
        {"  \t", "skip"},
        {"# ch1 4mA", "skip"},
        {"connect", "connect 1"},
        {"CONNECT 2  # a pair at the factory address", "connect 2"},
        {"connect 255", "connect 255"},
        {"connect 0", "bad: expected connect [N], N from 1 to 255"},
        {"connect 2 3", "bad: expected connect [N], N from 1 to 255"},
        {"connect x", "bad: expected connect [N], N from 1 to 255"},
    };
    for (const auto &c : lines)
        EXPECT_EQ(outcome(c.text), c.outcome) << c.text;

    // A bad line's error: the form, and what is wrong in it.
    const std::string Form = "bad: expected [STATION] chN VALUE mA|V";
    const char *Whole = "";
    const char *Station = "; the station is 1-255";
    const char *Channel = "; the channel is ch1-ch4";
    const char *Value = "; the value is a number from -100 to 100";
    const char *Unit = "; the unit is mA or V";
    // Each row pins which part gets the blame: 100.5 is just out of range, nan and inf are no
    // values, and 0x10 fails on its unit, so hex is not taken as a number.
    const struct {
        const char *text;
        const char *wrong;
    } bad[] = {
        {"ch5 1mA", Channel},   {"ch0 1mA", Channel},   {"chx 1mA", Channel},
        {"3 3 ch1 1mA", Whole}, {"0 ch1 1mA", Station}, {"256 ch1 1mA", Station},
        {"x ch1 1mA", Whole},   {"ch1", Value},         {"ch1 mA", Value},
        {"ch1 100.5mA", Value}, {"ch1 nanmA", Value},   {"ch1 infV", Value},
        {"ch1 12", Unit},       {"ch1 12mV", Unit},     {"ch1 0x10mA", Unit},
        {"ch1 12mA 3mA", Unit},
    };
    for (const auto &c : bad)
        EXPECT_EQ(outcome(c.text), Form + c.wrong) << c.text;
}

class SimControlTest : public SimTest
{
protected:
    QString fifo() const { return sim.folder() + "/calibrator"; }

    // One writer: opens the FIFO, writes text and closes it again.
    bool send(const std::string &text) const
    {
        // Without O_NONBLOCK, opening a FIFO that has no reader would block the test; with it the
        // open fails at once and send returns false.
        const int fd = ::open(fifo().toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        return written;
    }

    bool logSays(const QString &text) const
    {
        // The simulator takes the line in its own time, so the log is polled rather than read
        // once.
        return runUntil([&] { return sim.log().contains(text); }, 2000);
    }
};

TEST_F(SimControlTest, SignalsComeThroughTheFifoFromOneWriterAfterAnother)
{
    // Made before the start, so the simulator has to accept a FIFO that already exists.
    ASSERT_EQ(::mkfifo(fifo().toLocal8Bit().constData(), 0600), 0); // left by an earlier run
    start({"--still", "--control", fifo()});
    ModbusMaster master(link(), 9600);
    // Raw + 1 is CH2 on the 0-4000 scale of its 0~10V type: 5 V reads 5 / 10 * 4000 = 2000.
    const auto ch2Reads = [&](std::uint16_t raw) {
        return runUntil([&] { return master.read1(Reg::Raw + 1) == raw; }, 2000);
    };
    ASSERT_TRUE(send("ch2 5.000V\n"));
    EXPECT_TRUE(ch2Reads(2000));
    // Half of the scale between CH2's default limits, 0 and 500.
    EXPECT_EQ(master.read1(Reg::Value + 1), 250);
    // The first writer has closed its end by now, so this also shows that the reader outlives an
    // end of file.
    ASSERT_TRUE(send("ch2 2.500 V\n"));
    EXPECT_TRUE(ch2Reads(1000));

    // A bad line changes nothing; a line is taken at its newline, whoever writes it.
    ASSERT_TRUE(send("ch9 1mA\nch2 7.5"));
    EXPECT_TRUE(logSays("control: ignored 'ch9 1mA': "));
    // The log has shown that the bad line was handled; "ch2 7.5" still lacks its newline, so the
    // 2.5 V reading stays.
    EXPECT_EQ(master.read1(Reg::Raw + 1), 1000);
    // Completes the earlier writer's fragment to "ch2 7.5V": 7.5 / 10 * 4000 = 3000.
    ASSERT_TRUE(send("V\n"));
    EXPECT_TRUE(ch2Reads(3000));
    EXPECT_TRUE(sim.log().contains("control: CH2 5.000 V")) << sim.log().toStdString();

    sim.stop();
    EXPECT_EQ(sim.exitCode(), 0);
    // The simulator removes the FIFO on exit, even one it found there.
    EXPECT_FALSE(QFileInfo::exists(fifo()));
}

TEST_F(SimControlTest, TheStationReachesItsModuleOnly)
{
    // --still keeps the signals steady, so station 1's first reading can be compared with its
    // last.
    start({"--still", "--seed", "3", "--control", fifo(), "--module", "1", "--module", "7"});
    ModbusMaster one(link(), 9600, 1, 1);
    const auto before = one.read1(Reg::Raw + 1);
    ASSERT_TRUE(before);
    // If station 1 already read 2000, a signal that went to the wrong module would go unnoticed.
    ASSERT_NE(*before, 2000);
    ASSERT_TRUE(send("7 ch2 5V\n"));
    ModbusMaster seven(link(), 9600, 1, 7);
    EXPECT_TRUE(runUntil([&] { return seven.read1(Reg::Raw + 1) == 2000; }, 2000));
    // The log numbers modules by their order on the command line: station 7 is module 2.
    EXPECT_TRUE(sim.log().contains("module 2: control: CH2 5.000 V")) << sim.log().toStdString();

    ASSERT_TRUE(send("ch2 1V\n3 ch2 1V\n"));
    EXPECT_TRUE(logSays("control: ignored 'ch2 1V': several modules: the station first"));
    EXPECT_TRUE(logSays("control: ignored '3 ch2 1V': no module at station 3"));
    // Read only after both refusals are logged, so neither line is still on its way.
    EXPECT_EQ(seven.read1(Reg::Raw + 1), 2000);
    EXPECT_EQ(one.read1(Reg::Raw + 1), before);
}

} // namespace
