/*
 * Runs cComm against a fake serial library and a fake clock, so time moves only when a test
 * advances it and each OnComm can be checked to the millisecond. The usual path is to open a port,
 * feed bytes into it, advance the clock so that the 50 ms poll reads them, and then look at the
 * OnComm times, the accumulated bytes and the recorded library calls. The sleeping-poll comparison
 * builds its own rigs instead of using the fixture's objects, because it plays one line twice,
 * with and without waking.
 */
#include "FakePlatform.h"
#include "PollRig.h"

#include "serial/cComm.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Call = FakeSerialLibrary::Call;

// Member order matters here: comm is declared after poll and fp, so it is destroyed before them.
// Its destructor disables the timer and closes the port, and both must still exist at that moment.
class cCommTest : public ::testing::Test
{
protected:
    // start is the first value of the fake tick counter. Tests use 0 unless they need the counter
    // near its 32-bit limit, as cCommWrapTest does.
    explicit cCommTest(std::uint32_t start = 0) : fp(start)
    {
        poll.reset(fp.clock.createTimer(nullptr));
        comm = std::make_unique<cComm>(fp.serial, fp.clock);
        // cComm gets only a raw pointer, so the fixture keeps ownership of the timer.
        comm->InitObject(poll.get());
        QObject::connect(comm.get(), &cComm::OnComm,
                         [this] { onCommAt.push_back(fp.clock.now()); });
        // Any port outside this set refuses to open. The tests use port 4 for that case.
        fp.serial.setOpenable({3, 5, 12});
    }

    std::int64_t now() const { return fp.clock.now(); }

    FakePlatform fp;
    std::unique_ptr<Timer> poll;
    std::unique_ptr<cComm> comm;
    // The clock time of each OnComm, in the order raised, so that a test can check both how many
    // came and when.
    std::vector<std::int64_t> onCommAt;
};

// InitObject must leave the timer off, since it is a successful OpenComm that starts the polling.
TEST_F(cCommTest, InitObjectSetsUpTheTimerDisabledAt50ms)
{
    EXPECT_FALSE(poll->isEnabled());
    EXPECT_EQ(poll->interval(), 50);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_EQ(comm->IdleTimeout(), 100);
}

// One row of the OpenComm table: the arguments, the result code and the state expected afterwards.
// The codes seen here are 0 for opened, 1 for a refused port and 3 for an unsupported rate.
struct OpenCase
{
    const char *name;
    int port, rate, stopBit, parity;
    int result;
    int ioctlMode; // -1: no ioctl call expected
    bool timerEnabledAfter;
};

// Test names carry the printed case: its name, not its bytes (which hold pointers), so that
// ctest knows each test again from one build to the next.
void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.name; }

class OpenCommCodes : public cCommTest, public ::testing::WithParamInterface<OpenCase>
{};

TEST_P(OpenCommCodes, ResultModeAndTimer)
{
    const OpenCase &c = GetParam();
    EXPECT_EQ(comm->OpenComm(c.port, c.rate, c.stopBit, c.parity), c.result);
    EXPECT_EQ(comm->PortOpen(), c.result == 0);
    EXPECT_EQ(poll->isEnabled(), c.timerEnabledAfter);
    const auto ioctls = fp.serial.callsNamed("sio_ioctl");
    if (c.ioctlMode < 0) {
        EXPECT_TRUE(ioctls.empty());
    } else {
        ASSERT_EQ(ioctls.size(), 1u);
        // The 12 is the library's code for 9600 baud, the rate of each row that gets as far as
        // sio_ioctl.
        EXPECT_EQ(ioctls[0], (Call{"sio_ioctl", {c.port, 12, c.ioctlMode}}));
    }
}

// The mode is a sum: 3 as the base, 4 for stop-bit choice 1, and 8, 24, 40 or 56 for parity
// choices 1 to 4. So evenTwoStop gives 3 + 4 + 24 = 31. Choices outside the lists, such as 7 and
// 9, add nothing and leave 3.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenCommCodes,
    ::testing::Values(OpenCase{"eightNoneOne", 3, 9600, 0, 0, 0, 3, true},
                      OpenCase{"evenTwoStop", 3, 9600, 1, 2, 0, 31, true},
                      OpenCase{"odd", 3, 9600, 0, 1, 0, 11, true},
                      OpenCase{"mark", 3, 9600, 0, 3, 0, 43, true},
                      OpenCase{"space", 3, 9600, 0, 4, 0, 59, true},
                      OpenCase{"unknownChoicesKeepDefaults", 3, 9600, 7, 9, 0, 3, true},
                      OpenCase{"refusedPort", 4, 9600, 0, 0, 1, -1, false},
                      OpenCase{"rate43000", 3, 43000, 0, 0, 3, -1, false},
                      OpenCase{"rate56000", 3, 56000, 0, 0, 3, -1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(cCommTest, OpenAppliesEverySettingInOrder)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    const std::vector<Call> expected{
        {"sio_open", {3}},        {"sio_ioctl", {3, 12, 3}},
        {"sio_flowctrl", {3, 0}}, {"sio_DTR", {3, 1}},
        {"sio_RTS", {3, 1}},      {"sio_getbaud", {3}},
        {"sio_SetWriteTimeouts", {3, 100}},
    };
    // The whole call log is compared, so an extra call, a missing one or a changed order fails.
    // The standing write time-out of 100 ms comes last.
    EXPECT_EQ(fp.serial.calls(), expected);
}

// The rate is checked before the port is touched. An earlier open and close leaves the timer
// running, which shows that this refusal does not stop it, unlike a refused port.
TEST_F(cCommTest, UnsupportedRateTouchesNeitherLibraryNorTimer)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    comm->CloseComm();
    fp.serial.clearCalls();
    EXPECT_EQ(comm->OpenComm(5, 43000, 1, 2), 3);
    EXPECT_TRUE(fp.serial.calls().empty());
    EXPECT_TRUE(poll->isEnabled()); // still ticking from the earlier open
    // The values of the refused call are kept.
    EXPECT_EQ(comm->Settings().Port, 5);
    EXPECT_EQ(comm->Settings().BaudCode, -1);
    EXPECT_EQ(comm->Settings().StopBitsCode, 4);
    EXPECT_EQ(comm->Settings().ParityCode, 24);
}

// Result 2 comes before any argument is stored, so Settings still describes the port that is
// really open.
TEST_F(cCommTest, SecondOpenWhileOpenChangesNothing)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    fp.serial.clearCalls();
    EXPECT_EQ(comm->OpenComm(5, 300, 1, 2), 2);
    EXPECT_TRUE(fp.serial.calls().empty());
    EXPECT_EQ(comm->Settings().Port, 3);
    EXPECT_EQ(comm->Settings().BaudCode, 12);
    EXPECT_EQ(comm->Settings().ParityCode, 0);
}

// Each of these steps fails after sio_open has succeeded, so OpenComm must close the port again
// before it returns 1. Otherwise the port would stay occupied and the last open of this test could
// not work.
TEST_F(cCommTest, FailedSetupStepClosesAndRefuses)
{
    for (const char *step : {"sio_ioctl", "sio_flowctrl", "sio_DTR", "sio_RTS"}) {
        SCOPED_TRACE(step);
        fp.serial.failCall(step);
        fp.serial.clearCalls();
        EXPECT_EQ(comm->OpenComm(3, 9600, 0, 0), 1);
        EXPECT_FALSE(comm->PortOpen());
        EXPECT_FALSE(poll->isEnabled());
        EXPECT_EQ(fp.serial.calls().back(), (Call{"sio_close", {3}}));
        EXPECT_FALSE(fp.serial.port(3).open);
        // The failure is lifted before the next pass. If sio_ioctl kept failing, the later steps
        // in the open sequence would never be reached.
        fp.serial.failCall(step, false);
    }
    EXPECT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
}

TEST_F(cCommTest, OpenBeforeInitObjectNeedsNoTimer)
{
    cComm bare(fp.serial, fp.clock);
    EXPECT_EQ(bare.OpenComm(5, 9600, 0, 0), 0);
    EXPECT_TRUE(bare.PortOpen());
    // Port 4 cannot be opened, yet the result is 2: the check for an already open port comes
    // first. After CloseComm the same call gives 1.
    EXPECT_EQ(bare.OpenComm(4, 9600, 0, 0), 2);
    bare.CloseComm();
    EXPECT_EQ(bare.OpenComm(4, 9600, 0, 0), 1);
}

struct TimeoutCase
{
    int rate;     // what sio_getbaud reports
    int duringMs; // write time-out while the bytes go out
};

void PrintTo(const TimeoutCase &c, std::ostream *os) { *os << c.rate << " baud"; }

class WriteTimeouts : public cCommTest, public ::testing::WithParamInterface<TimeoutCase>
{};

// The longer time-out holds only while the bytes go out; afterwards the standing 100 ms must be
// back. The rate is overridden before the open because the open sequence asks sio_getbaud.
TEST_P(WriteTimeouts, DuringSendAndStanding)
{
    fp.serial.overrideBaud(GetParam().rate);
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    EXPECT_EQ(fp.serial.port(3).writeTimeoutMs, 100);
    comm->SendData({1, 2, 3});
    ASSERT_EQ(fp.serial.port(3).writeTimeoutsDuringWrite.size(), 1u);
    EXPECT_EQ(fp.serial.port(3).writeTimeoutsDuringWrite[0], GetParam().duringMs);
    EXPECT_EQ(fp.serial.port(3).writeTimeoutMs, 100);
}

// The expected values follow 512000 / rate, rounded to the nearest whole number and never below
// 512. So 300 baud gives 1706.67, hence 1707, while 9600 would give 53 and is raised to 512. A
// negative rate, which is an error value, also gets 512.
INSTANTIATE_TEST_SUITE_P(Rates, WriteTimeouts,
                         ::testing::Values(TimeoutCase{9600, 512}, TimeoutCase{1000, 512},
                                           TimeoutCase{600, 853}, TimeoutCase{300, 1707},
                                           TimeoutCase{150, 3413}, TimeoutCase{134, 3821},
                                           TimeoutCase{110, 4655}, TimeoutCase{75, 6827},
                                           TimeoutCase{50, 10240}, TimeoutCase{-5, 512},
                                           TimeoutCase{921600, 512}),
                         [](const auto &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the minus sign of -5 cannot appear.
                             const int rate = info.param.rate;
                             return rate < 0 ? std::string("errorValue")
                                             : "rate" + std::to_string(rate);
                         });

TEST_F(cCommTest, SendDataWritesEveryByteAndRaisesOnSend)
{
    std::vector<ByteArray> sent;
    QObject::connect(comm.get(), &cComm::OnSend, [&](const ByteArray &b) { sent.push_back(b); });
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    const ByteArray frame{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    comm->SendData(frame);
    ASSERT_EQ(fp.serial.port(3).written.size(), 1u);
    EXPECT_EQ(fp.serial.port(3).written[0], frame);
    EXPECT_EQ(sent, std::vector<ByteArray>{frame});

    // On a closed port nothing goes out, but OnSend still follows.
    comm->CloseComm();
    comm->SendData({0xAA});
    EXPECT_EQ(fp.serial.port(3).written.size(), 1u);
    EXPECT_EQ(sent.size(), 2u);
}

// Bytes fed at 20 are read by the tick at 50. The quiet time must exceed 100 ms: at 150 exactly
// 100 have passed, which is not enough, so OnComm comes at 200.
TEST_F(cCommTest, QuietTimeEndsReceptionOnTheThirdTick)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0); // ticks at 50, 100, 150, ...
    fp.clock.advance(20);
    fp.serial.feed(3, {1, 2, 3});
    fp.clock.advance(180); // to 200
    EXPECT_EQ(onCommAt, (std::vector<std::int64_t>{200}));
    EXPECT_EQ(comm->DataLen(), 3);
    fp.clock.advance(1000);
    EXPECT_EQ(onCommAt.size(), 1u);
}

TEST_F(cCommTest, ReceptionInPiecesGivesOneOnComm)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    const ByteArray piece(100, 0x55);
    for (int i = 0; i < 3; ++i) {
        // Feeds at 40, 90 and 140 are read at 50, 100 and 150. Each read restarts the quiet time,
        // so the three pieces count as one reception.
        fp.clock.advance(i == 0 ? 40 : 50); // just before the ticks at 50, 100, 150
        fp.serial.feed(3, piece);
    }
    fp.clock.advance(400);
    EXPECT_EQ(comm->DataLen(), 300);
    EXPECT_EQ(onCommAt, (std::vector<std::int64_t>{300})); // last data at 150
}

TEST_F(cCommTest, GapLongerThanQuietTimeGivesTwoOnCommsAndOneLateGetDataJoinsThem)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    fp.clock.advance(40);
    fp.serial.feed(3, {0x01, 0x02});
    fp.clock.advance(300); // data at 50, OnComm at 200
    fp.serial.feed(3, {0x03});
    fp.clock.advance(400); // data at 350, OnComm at 500
    EXPECT_EQ(onCommAt, (std::vector<std::int64_t>{200, 500}));
    // OnComm does not empty the buffer; GetData does. A caller that skips the first OnComm
    // therefore gets both receptions joined.
    EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x02, 0x03}));
    EXPECT_EQ(comm->DataLen(), 0);
}

// Nothing accumulated gives nothing, never a byte of an older reception.
TEST_F(cCommTest, GetDataWithNothingAccumulatedGivesNothing)
{
    EXPECT_TRUE(comm->GetData().empty());
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    fp.serial.feed(3, {0x7E, 0x11});
    fp.clock.advance(300);
    EXPECT_EQ(comm->GetData(), (ByteArray{0x7E, 0x11}));
    EXPECT_TRUE(comm->GetData().empty());
    EXPECT_EQ(comm->DataLen(), 0);
}

// CloseComm stops neither the timer nor the reception in progress. The bytes read at 50 are still
// reported at 200 and can still be fetched after the port is opened again.
TEST_F(cCommTest, CloseKeepsPollingAndAccumulatedBytes)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    fp.clock.advance(40);
    fp.serial.feed(3, {0x01, 0x02});
    fp.clock.advance(20); // read at 50
    comm->CloseComm();
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_TRUE(poll->isEnabled());
    fp.clock.advance(200);
    EXPECT_EQ(onCommAt, (std::vector<std::int64_t>{200})); // pending reception still reported
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);           // survives reopening
    EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x02}));
}

// A refused port disables the timer, even one left running by an earlier open. The byte read at 50
// then stays in the buffer, but no tick is left to report it.
TEST_F(cCommTest, FailedOpenStopsPollingSoNoPendingOnComm)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    fp.clock.advance(40);
    fp.serial.feed(3, {0x01});
    fp.clock.advance(20); // read at 50
    comm->CloseComm();
    EXPECT_EQ(comm->OpenComm(4, 9600, 0, 0), 1);
    EXPECT_FALSE(poll->isEnabled());
    fp.clock.advance(1000);
    EXPECT_TRUE(onCommAt.empty());
    EXPECT_EQ(comm->DataLen(), 1);
}

TEST_F(cCommTest, DestructionStopsTimerAndClosesPort)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    fp.serial.clearCalls();
    comm.reset();
    EXPECT_FALSE(poll->isEnabled());
    EXPECT_EQ(fp.serial.calls(), (std::vector<Call>{{"sio_close", {3}}}));
    EXPECT_FALSE(fp.serial.port(3).open);
    fp.clock.advance(500); // the timer no longer reaches a released object
}

TEST_F(cCommTest, PortListHoldsTheOpenablePortsInOrder)
{
    fp.serial.setOpenable({3, 5});
    // The 42 shows that old content is replaced. The list comes back with 100 entries, the found
    // ports first and zeros after them, and the return value says how many are real.
    std::vector<std::int32_t> list{42};
    EXPECT_EQ(comm->GetComPortList(list), 2);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(list[1], 5);
    EXPECT_EQ(list[2], 0);
    EXPECT_EQ(fp.serial.callsNamed("sio_open").size(), 100u);
    EXPECT_EQ(fp.serial.callsNamed("sio_close").size(), 100u);
    EXPECT_FALSE(fp.serial.port(3).open);
}

TEST_F(cCommTest, FloodBeyondTheBufferIsDroppedAndCounted)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    fp.serial.feed(3, ByteArray(30000, 0xA5));
    // Forty ticks are enough to read all 30000 bytes and then let the quiet time pass. The line
    // keeps being read when the buffer is full, so the surplus is counted and not left waiting in
    // the port.
    fp.clock.advance(50 * 40);
    EXPECT_EQ(comm->DataLen(), cComm::RecvBuffSize);
    EXPECT_EQ(comm->droppedBytes(), 30000u - cComm::RecvBuffSize);
    EXPECT_EQ(onCommAt.size(), 1u);
    EXPECT_EQ(comm->GetData().size(), static_cast<std::size_t>(cComm::RecvBuffSize));

    // The object goes on working.
    fp.serial.feed(3, {0x01, 0x03});
    fp.clock.advance(300);
    EXPECT_EQ(onCommAt.size(), 2u);
    EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x03}));
}

// A quiet line lets the poll timer sleep (the library wakes it when bytes arrive). Whatever
// the line does, the object must read, report and hand over exactly as when every tick runs.
struct LineStep
{
    std::int64_t at;
    enum { Feed, Close, Open } what;
    int bytes = 0;
};

struct LineCase
{
    const char *name;
    std::vector<LineStep> steps;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class SleepingPoll : public cCommTest, public ::testing::WithParamInterface<LineCase>
{};

// OnComm times with what they handed over, and the reads made.
struct LineTrace
{
    std::vector<std::pair<std::int64_t, ByteArray>> receptions;
    int reads = 0;
};

// Plays one case on a fresh rig and returns what an observer could see. GetData is called inside
// OnComm, so each entry holds the bytes of its own reception only.
LineTrace runLine(const LineCase &c, bool wakes)
{
    PollRig rig(wakes);
    FakePlatform &fp = rig.fp;
    cComm &comm = *rig.comm;
    LineTrace trace;
    QObject::connect(&comm, &cComm::OnComm, [&] {
        trace.receptions.emplace_back(fp.clock.now(), comm.GetData());
    });
    fp.clock.advance(7); // the poll's period does not start at a round time
    comm.OpenComm(3, 9600, 0, 0);
    std::uint8_t next = 0;
    for (const LineStep &step : c.steps) {
        fp.clock.advance(step.at - fp.clock.now());
        if (step.what == LineStep::Feed) {
            ByteArray bytes(static_cast<std::size_t>(step.bytes));
            // Numbered bytes make a lost, doubled or swapped byte visible in the comparison. The
            // count runs on across feeds and wraps after 255.
            for (std::uint8_t &b : bytes)
                b = next++;
            fp.serial.feed(3, bytes);
        } else if (step.what == LineStep::Close) {
            comm.CloseComm();
        } else {
            comm.OpenComm(3, 9600, 0, 0);
        }
    }
    // Leaves time for the last reception to end, and adds quiet ticks that only the poll that
    // never sleeps spends on reads.
    fp.clock.advance(3000);
    trace.reads = fp.serial.reads();
    return trace;
}

TEST_P(SleepingPoll, ReadsAndReportsAsAPollThatNeverSleeps)
{
    const LineTrace sleeping = runLine(GetParam(), true);
    const LineTrace awake = runLine(GetParam(), false);
    EXPECT_EQ(sleeping.receptions, awake.receptions);
    // Two empty traces would also be equal, so at least one reception is required. In
    // replyAfterLongQuiet the awake poll ticks about 84 times up to 4234, against about five reads
    // for the sleeping one.
    ASSERT_FALSE(awake.receptions.empty());
    // Asleep, the poll reads only around receptions; awake, it reads on every tick.
    EXPECT_LT(sleeping.reads * 4, awake.reads);
}

// The port opens at 7, so ticks fall at 57, 107 and so on, with one at 2057: bytes at 2056 or 2057
// sit at its edge, and bytes at 2058 wait for 2107. In piecesWithinTheQuietTime the reads come at
// 557, 607 and 707; the last gap is exactly 100 ms, which does not yet end the reception.
INSTANTIATE_TEST_SUITE_P(
    Lines, SleepingPoll,
    ::testing::Values(
        LineCase{"replyAfterLongQuiet", {{1234, LineStep::Feed, 7}}},
        LineCase{"replyJustBeforeATick", {{2056, LineStep::Feed, 7}}},
        LineCase{"replyOnATick", {{2057, LineStep::Feed, 7}}},
        LineCase{"replyJustAfterATick", {{2058, LineStep::Feed, 7}}},
        LineCase{"piecesWithinTheQuietTime",
                 {{520, LineStep::Feed, 3}, {590, LineStep::Feed, 3}, {690, LineStep::Feed, 1}}},
        LineCase{"twoReceptionsApart", {{400, LineStep::Feed, 5}, {2400, LineStep::Feed, 9}}},
        LineCase{"moreThanOneReadTakes", {{800, LineStep::Feed, 2500}}},
        LineCase{"bytesWhileClosedThenOpen",
                 {{300, LineStep::Close}, {900, LineStep::Feed, 4}, {1500, LineStep::Open},
                  {2600, LineStep::Feed, 2}}},
        LineCase{"closedDuringAReception",
                 {{600, LineStep::Feed, 4}, {680, LineStep::Close}, {1600, LineStep::Open},
                  {1900, LineStep::Feed, 3}}}),
    [](const auto &info) { return std::string(info.param.name); });

// A sleeping timer must still report itself as enabled, since isEnabled tells whether polling is
// on and not whether ticks are running.
TEST_F(cCommTest, SleepingPollStaysEnabledAndWakesForEachReception)
{
    fp.serial.setWakes(true);
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    fp.clock.advance(10000);
    EXPECT_TRUE(poll->isEnabled());
    EXPECT_EQ(fp.serial.reads(), 1); // the first tick found the line quiet
    for (int i = 0; i < 3; ++i) {
        fp.serial.feed(3, {0x01, 0x02});
        fp.clock.advance(1000);
        EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x02}));
    }
    EXPECT_EQ(onCommAt.size(), 3u);
    // Each reception: the tick that reads, two quiet ticks, the one that ends it.
    EXPECT_LE(fp.serial.reads(), 1 + 3 * 4);
}

class cCommWrapTest : public cCommTest
{
protected:
    // Starts the counter 61 ms before it wraps to 0, so the read at t0+50 falls before the wrap
    // and the end of the quiet time after it.
    cCommWrapTest() : cCommTest(0xFFFFFFFFu - 60) {}
};

TEST_F(cCommWrapTest, QuietTimeAcrossTheCounterWrap)
{
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    const std::int64_t t0 = now();
    fp.clock.advance(20);
    fp.serial.feed(3, {1});
    // The read happens at counter 4294967285 and the end at 139. Only an unsigned 32-bit
    // difference gives the true 150 ms between them; comparing the two values directly would not.
    fp.clock.advance(180); // data read at t0+50 (before the wrap), quiet ends at t0+200
    ASSERT_EQ(onCommAt.size(), 1u);
    EXPECT_EQ(onCommAt[0] - t0, 200);
    EXPECT_LT(fp.clock.tickCount(), 1000u); // the counter did wrap
}

} // namespace
