/*
 * Runs the automatic search for a serial module's port and baud rate on a simulated platform and
 * checks the exact order, and often the time, of what the search reports. The fixture joins a fake
 * clock and serial layer, a reply timer, the serial object and the engine, and logs the engine's
 * signals with the clock's time. A test chooses which ports open and when a module answers, calls
 * start() and then runSearch(), which moves the clock until AllOK is logged or a limit is reached.
 * The engine is released during AllOK, so a further search needs a new one.
 */
#include "FakePlatform.h"

#include "autodetect/cAutoComm.h"
#include "frames/FrameCodec.h"
#include "serial/cComm.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const ByteArray Probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
const ByteArray Reply{0x01, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00,
                      0x03, 0x00, 0x04, 0x00, 0x05, 0xCF, 0x24};

struct Event
{
    // Milliseconds of the fake clock, so the times in the expected lists are exact and do not
    // depend on the speed of the machine.
    std::int64_t at;
    QString what;
    bool operator==(const Event &) const = default;
};

// GoogleTest finds this overload by the argument's namespace and uses it to print time and text
// when two event lists differ.
void PrintTo(const Event &e, std::ostream *os)
{
    *os << e.at << " " << e.what.toStdString();
}

// The main window's side of the sharing: its reply timer, whose own tick handler runs first and
// switches the timer off, and the serial object on its poll timer.
class cAutoCommTest : public ::testing::Test
{
protected:
    cAutoCommTest()
    {
        poll.reset(fp.clock.createTimer(nullptr));
        timer1.reset(fp.clock.createTimer(nullptr));
        comm = std::make_unique<cComm>(fp.serial, fp.clock);
        comm->InitObject(poll.get());
        // Connected before the engine is bound to the timer: Qt calls slots in the order of
        // connection, so the timer is already off when the engine's step runs, and a step that
        // wants another tick has to switch it on again.
        QObject::connect(timer1.get(), &Timer::tick, [this] { timer1->setEnabled(false); });
        makeEngine();
    }

    void makeEngine()
    {
        ac = new cAutoComm(fp.pump);
        QObject::connect(ac, &cAutoComm::StartDetect, [this](std::int32_t port, std::int32_t r) {
            log(QStringLiteral("StartDetect(%1,%2)").arg(port).arg(r));
        });
        QObject::connect(ac, &cAutoComm::EndDetect,
                         [this](std::int32_t port, std::int32_t r, bool ok) {
                             log(QStringLiteral("EndDetect(%1,%2,%3)")
                                     .arg(port)
                                     .arg(r)
                                     .arg(ok ? "true" : "false"));
                         });
        // isContinue is a reference, so the value written here is the answer the engine gets:
        // false ends the search with this reply, true sends it on to the next rate.
        QObject::connect(ac, &cAutoComm::RecvData, [this](ByteArray &data, bool &isContinue) {
            log(QStringLiteral("RecvData(%1)").arg(GetHEXString(data)));
            isContinue = continueSearch;
        });
        QObject::connect(ac, &cAutoComm::replyDoesNotFit,
                         [this](const ByteArray &data, Frames::Fit) {
                             log(QStringLiteral("NoFit(%1)").arg(GetHEXString(data)));
                         });
        QObject::connect(ac, &cAutoComm::AllOK, [this] {
            log(QStringLiteral("AllOK"));
            // The signal is emitted from inside the engine's own step, so a plain delete here
            // would destroy the object while its code is still running.
            ac->deleteLater(); // the owner releases the engine inside its own step
        });
    }

    // Does nothing when the engine was released after AllOK, since the QPointer is null by then;
    // otherwise it frees the engine of a search that was cut short or never started, while the
    // timers and the serial object still exist.
    ~cAutoCommTest() override { delete ac; }

    void log(const QString &what) { events.push_back({fp.clock.now(), what}); }

    // A module on `port` answering the probe at `rate` only.
    void moduleOn(int port, int rate)
    {
        // The rate is read when the probe is written, so one responder serves the whole search:
        // the attempts at other rates or ports get silence.
        fp.serial.setResponder([this, port, rate](int p, const ByteArray &bytes) {
            if (p == port && bytes == Probe && fp.serial.sio_getbaud(p) == rate)
                fp.serial.feed(p, Reply);
        });
    }

    void start()
    {
        ac->InitComm(comm.get(), timer1.get(), Probe);
        ac->StartAutoDetect();
    }

    // Runs until the search ends (or the limit) and lets the deferred release happen.
    void runSearch(std::int64_t limitMs = 60000)
    {
        const std::int64_t end = fp.clock.now() + limitMs;
        // Goes from one due timer to the next, never past the limit. An AllOK left in the log from
        // an earlier search would end the loop at once, so the log has to be cleared before a
        // second run.
        while (fp.clock.now() < end && (events.empty() || events.back().what != "AllOK"))
            if (!fp.clock.advanceToNext(end - fp.clock.now()))
                break;
        // No event loop runs in these tests, so a deferred delete has to be delivered by asking
        // for that event type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<QString> whats() const
    {
        std::vector<QString> out;
        for (const Event &e : events)
            out.push_back(e.what);
        return out;
    }

    // Declared first and so destroyed last: the timers and the serial object below are made from
    // its clock and serial layer.
    FakePlatform fp;
    std::unique_ptr<Timer> poll;
    std::unique_ptr<Timer> timer1;
    std::unique_ptr<cComm> comm;
    QPointer<cAutoComm> ac;
    std::vector<Event> events;
    bool continueSearch = false;
};

TEST_F(cAutoCommTest, NoPortOpenableTriesEveryPortOnceAt300)
{
    start();
    EXPECT_EQ(timer1->interval(), 300);
    runSearch();
    std::vector<Event> expected;
    for (int port = 1; port <= 16; ++port) {
        // A port that fails to open costs one 10 ms step: port 1 is tried at 300, port 16 at 450,
        // and AllOK follows one step later at 460.
        const std::int64_t at = 300 + 10 * (port - 1);
        expected.push_back({at, QStringLiteral("StartDetect(%1,300)").arg(port)});
        expected.push_back({at, QStringLiteral("EndDetect(%1,300,false)").arg(port)});
    }
    expected.push_back({460, "AllOK"});
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(timer1->isEnabled());
    EXPECT_EQ(timer1->interval(), 10);
    EXPECT_TRUE(ac.isNull()); // released after its step returned
}

TEST_F(cAutoCommTest, ModuleOnPort3At300)
{
    fp.serial.setOpenable({3});
    moduleOn(3, 300);
    start();
    runSearch();
    const std::vector<QString> expected{
        "StartDetect(1,300)", "EndDetect(1,300,false)", "StartDetect(2,300)",
        "EndDetect(2,300,false)", "StartDetect(3,300)", "RecvData(" + GetHEXString(Reply) + ")",
        "EndDetect(3,300,true)", "AllOK"};
    EXPECT_EQ(whats(), expected);
    // Probe sent at 320; read on the poll at 370; quiet time ends at 520; 300 ms later the step.
    EXPECT_EQ(events.back().at, 820);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_FALSE(fp.serial.port(3).open);
    ASSERT_EQ(fp.serial.port(3).written.size(), 1u);
    EXPECT_EQ(fp.serial.port(3).written[0], Probe);
    EXPECT_FALSE(timer1->isEnabled());
    EXPECT_EQ(timer1->interval(), 300);
}

TEST_F(cAutoCommTest, ContinueAfterReplyTriesTheNextRateOfThePort)
{
    fp.serial.setOpenable({3});
    moduleOn(3, 300);
    continueSearch = true;
    start();
    // The limit falls inside the attempt at 600, which starts at 830 and would wait 600 ms, so the
    // two events checked below are the last ones logged.
    runSearch(1000);
    ASSERT_GE(events.size(), 8u);
    EXPECT_EQ(events[6], (Event{820, "EndDetect(3,300,true)"}));
    EXPECT_EQ(events[7], (Event{830, "StartDetect(3,600)"}));
    EXPECT_EQ(ac->ComPort(), 3);
    EXPECT_EQ(ac->Baudrate(), 600);
}

TEST_F(cAutoCommTest, SilentPortIsTriedAtNineRatesThenTheNextPort)
{
    fp.serial.setOpenable({1});
    start();
    runSearch(3100);
    // The wait for a reply halves as the rate doubles, 1200 ms at 300 down to 150 ms at 2400, and
    // stays at 100 ms from 4800 on. Each next attempt starts 10 ms after the last one ended.
    const std::vector<Event> expected{
        {300, "StartDetect(1,300)"},    {1500, "EndDetect(1,300,false)"},
        {1510, "StartDetect(1,600)"},   {2110, "EndDetect(1,600,false)"},
        {2120, "StartDetect(1,1200)"},  {2420, "EndDetect(1,1200,false)"},
        {2430, "StartDetect(1,2400)"},  {2580, "EndDetect(1,2400,false)"},
        {2590, "StartDetect(1,4800)"},  {2690, "EndDetect(1,4800,false)"},
        {2700, "StartDetect(1,9600)"},  {2800, "EndDetect(1,9600,false)"},
        {2810, "StartDetect(1,19200)"}, {2910, "EndDetect(1,19200,false)"},
        {2920, "StartDetect(1,38400)"}, {3020, "EndDetect(1,38400,false)"},
        {3030, "StartDetect(1,56000)"}, {3030, "EndDetect(1,56000,false)"},
        {3040, "StartDetect(2,300)"},   {3040, "EndDetect(2,300,false)"},
        {3050, "StartDetect(3,300)"},   {3050, "EndDetect(3,300,false)"},
    };
    ASSERT_GE(events.size(), expected.size());
    // The search goes on to further ports before the limit of 3100, so only the first 22 events
    // are compared.
    EXPECT_EQ(std::vector<Event>(events.begin(), events.begin() + 22), expected);
    EXPECT_EQ(fp.serial.port(1).written.size(), 8u); // 56000 never opened the port
}

TEST_F(cAutoCommTest, LateSignalIsReportedWithTheAttemptThatHoldsWhenItArrives)
{
    fp.serial.setOpenable({1});
    moduleOn(1, 4800);
    start();
    runSearch();
    // The 4800 attempt times out after 100 ms, before the quiet time has passed; the signal
    // arrives during the 9600 attempt and is reported with it.
    const std::vector<QString> tail{"StartDetect(1,4800)", "EndDetect(1,4800,false)",
                                    "StartDetect(1,9600)",
                                    "RecvData(" + GetHEXString(Reply) + ")",
                                    "EndDetect(1,9600,true)", "AllOK"};
    const auto all = whats();
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(std::vector<QString>(all.end() - 6, all.end()), tail);
    EXPECT_EQ(events[events.size() - 6].at, 2590);
    // 100 ms of waiting and a 10 ms step put the 9600 attempt at 2700; the signal comes at 2750
    // and the step after it at 3050. Without a reply this attempt would have ended at 2800.
    EXPECT_EQ(events.back().at, 2590 + 110 + 50 + 300); // OnComm on the first poll after reopening
}

// Bytes from before the search, whether their reception was reported or is still under way, are
// no attempt's reply: joined to the module's, they would hide it.
TEST_F(cAutoCommTest, BytesFromBeforeTheSearchAreNoPartOfItsReply)
{
    struct Case {
        const char *what;
        ByteArray bytes;
        int advanceMs;
    } const cases[] = {
        {"reported, but nobody took them", {0xEE, 0xEF}, 300},
        {"read at 50, their reception still under way", {0x42}, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        // The first case's search released its engine. The clock is not set back between the
        // cases, so the events are compared without their times.
        if (!ac)
            makeEngine();
        fp.serial.setOpenable({1});
        ASSERT_EQ(comm->OpenComm(1, 9600, 0, 0), 0);
        fp.serial.feed(1, c.bytes);
        fp.clock.advance(c.advanceMs);
        // Makes sure that the old bytes really are in the receive buffer before the search starts;
        // without them the case would prove nothing.
        ASSERT_EQ(comm->DataLen(), static_cast<std::int32_t>(c.bytes.size()));
        moduleOn(1, 300);
        start();
        EXPECT_FALSE(comm->PortOpen()); // InitComm closed it
        runSearch();
        EXPECT_EQ(whats(), (std::vector<QString>{"StartDetect(1,300)",
                                                 "RecvData(" + GetHEXString(Reply) + ")",
                                                 "EndDetect(1,300,true)", "AllOK"}));
    }
}

TEST_F(cAutoCommTest, InitCommClosesTheOpenPortAndBindsWithoutStarting)
{
    fp.serial.setOpenable({2});
    ASSERT_EQ(comm->OpenComm(2, 9600, 0, 0), 0);
    timer1->setInterval(50);
    // Left running at another interval, so that the checks below show InitComm itself stopping the
    // timer and setting 300.
    timer1->setEnabled(true);
    ac->InitComm(comm.get(), timer1.get(), Probe);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_FALSE(timer1->isEnabled());
    EXPECT_EQ(timer1->interval(), 300);
    EXPECT_EQ(ac->DetectState(), 0);
    EXPECT_EQ(ac->ComPort(), 0);
    // Far longer than the 300 ms interval: a timer left running would have logged a StartDetect by
    // now.
    fp.clock.advance(2000);
    EXPECT_TRUE(events.empty());
}

} // namespace
