/*
 * Drives a module search from a click on Command1 to its last log line, with a fake serial library
 * and a virtual clock in place of hardware and real waits. The fixture wires real Qt controls to
 * SearchHandlers and collects its log lines in monitor. A test typically fills ComboPort, names
 * the ports that open, sets a responder for the probe and calls search(), which moves the clock
 * until Command1 is enabled again. The outcome is then read from the selections in ComboPort and
 * Combt and from the log.
 */
#include "ExchangeRig.h"
#include "ReplyFrames.h"

#include "autodetect/SearchHandlers.h"
#include "autodetect/cAutoComm.h"
#include "frames/FrameCodec.h"
#include "frames/ReplyFit.h"
#include "frames/RequestCycle.h"
#include "serial/cComm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

const ByteArray Probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
// From address 01: 0A announces ten data bytes, the five registers asked for, holding 1 to 5, then
// the CRC.
const ByteArray Reply{0x01, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00,
                      0x03, 0x00, 0x04, 0x00, 0x05, 0xCF, 0x24};
// Tests select and check by position here: 0 is 300, 2 is 1200, 5 is 9600.
const QStringList Rates{"300",   "600",   "1200",  "2400",  "4800",  "9600",
                        "19200", "38400", "43000", "56000", "57600", "115200"};

// The search as the main window runs it: its controls, its reply cycle on Timer1, its serial
// object.
class SearchHandlersTest : public ::testing::Test, protected ExchangeRig
{
protected:
    SearchHandlersTest()
    {
        Combt.addItems(Rates);
        bt.addItems(Rates);
        handlers = std::make_unique<SearchHandlers>(
            SearchHandlers::Controls{&ComboPort, &Combt, &bt, &CH1, &just1, &fhGPRSaddr, &Command1},
            *cycle, *comm, *timer1, fp.pump, oAC,
            [this](const QString &text) { monitor.push_back(text); });
    }

    // Stays silent unless the port, the exact probe bytes and the port's current rate all match,
    // so an attempt at another rate runs into its timeout.
    void moduleOn(int port, int rate)
    {
        fp.serial.setResponder([this, port, rate](int p, const ByteArray &bytes) {
            if (p == port && bytes == Probe && fp.serial.sio_getbaud(p) == rate)
                fp.serial.feed(p, Reply);
        });
    }

    void search()
    {
        Command1.click();
        // Stops when the button is enabled again, when advanceToNext returns false, or after
        // 100000 steps, so a search that never ends cannot hang the run.
        for (int i = 0; i < 100000 && !Command1.isEnabled(); ++i)
            if (!fp.clock.advanceToNext(60000))
                break;
        // No event loop runs here, so objects released with deleteLater go only when their
        // deferred deletes are delivered by hand; tests check oAC right after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QComboBox ComboPort, Combt, bt;
    QLineEdit CH1, just1, fhGPRSaddr;
    QPushButton Command1;
    QPointer<cAutoComm> oAC;
    // Declared after the controls and oAC it is given, so it is destroyed before them.
    std::unique_ptr<SearchHandlers> handlers;
    std::vector<QString> monitor;
};

TEST_F(SearchHandlersTest, ProbeIsTheBroadcastReadOfFiveRegisters)
{
    EXPECT_EQ(SearchHandlers::probeFrame(), Probe);
}

TEST_F(SearchHandlersTest, ModuleOnPort3At300IsLoggedAndSelected)
{
    ComboPort.addItems({"COM3", "COM12"});
    ComboPort.setCurrentIndex(1);
    Combt.setCurrentIndex(5);
    bt.setCurrentIndex(5);
    CH1.setText("25.3");
    fp.serial.setOpenable({3});
    moduleOn(3, 300);

    // This click alone shows the state at the start, before any virtual time passes: the old
    // "25.3" is blanked to one space and bt shows the first rate tried.
    Command1.click();
    EXPECT_FALSE(Command1.isEnabled());
    EXPECT_EQ(cycle->PendingCmd, -1);
    EXPECT_EQ(CH1.text(), " ");
    EXPECT_EQ(just1.text(), " ");
    EXPECT_EQ(fhGPRSaddr.text(), " ");
    EXPECT_EQ(bt.currentText(), "300");
    ASSERT_FALSE(oAC.isNull());
    // Command1 is disabled by now, so the click inside search() does nothing and the call only
    // runs the search already started to its end.
    search();

    // Ports 1 and 2 do not open and get a single attempt each; port 3 answers at the first rate,
    // so no other rate is tried.
    const std::vector<QString> expected{
        "开始检测: COM-1, 波特率 = 300",
        "完成检测: COM-1, 波特率 = 300, 通讯超时",
        "开始检测: COM-2, 波特率 = 300",
        "完成检测: COM-2, 波特率 = 300, 通讯超时",
        "开始检测: COM-3, 波特率 = 300",
        "收到: \r\n    " + GetHEXString(Reply),
        "完成检测: COM-3, 波特率 = 300, 通讯正常",
        "检测完成!",
    };
    EXPECT_EQ(monitor, expected);
    EXPECT_EQ(ComboPort.currentText(), "COM3");
    EXPECT_EQ(Combt.currentText(), "300");
    EXPECT_TRUE(Command1.isEnabled());
    EXPECT_TRUE(oAC.isNull());
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_EQ(cycle->PendingCmd, -1);
    for (const ByteArray &sent : fp.serial.port(3).written)
        EXPECT_EQ(sent, Probe);
}

// Only a reply to the probe is a module found: the first answer at 300 on COM3 is what the
// table says; the module's own reply comes at 600.
TEST_F(SearchHandlersTest, OnlyBytesThatAnswerTheProbeAreAModuleFound)
{
    ByteArray badCrc = Reply;
    badCrc.back() ^= 0xFF;
    // 0x83 is function 03 with its top bit set, the Modbus mark of an exception. It still answers
    // the probe, so this is the one case found at 300.
    const ByteArray exception = ReplyFrames::withCrc({0x01, 0x83, 0x02});
    const ByteArray oneRegister = ReplyFrames::withCrc({0x01, 0x03, 0x02, 0x00, 0x05});
    const auto unfit = [](Frames::Fit fit, const ByteArray &bytes) {
        return "收到 (" + Frames::fitTextTranslated(fit) + "): \r\n    " + GetHEXString(bytes);
    };
    struct Case {
        const char *what;
        ByteArray at300;
        QString shown;   // how the bytes are logged
        QString foundAt; // the rate selected
    } const cases[] = {
        {"noise", {0x00, 0xFF, 0x00}, unfit(Frames::Fit::Incomplete, {0x00, 0xFF, 0x00}), "600"},
        {"a broken CRC", badCrc, unfit(Frames::Fit::BadCrc, badCrc), "600"},
        {"a read of another length", oneRegister, unfit(Frames::Fit::WrongLength, oneRegister),
         "600"},
        {"an exception reply", exception, "收到: \r\n    " + GetHEXString(exception), "300"},
    };
    // The cases share one fixture, so the log, port list and rate are reset each time; starting at
    // COM1 and 9600 proves that the search made the selections.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        monitor.clear();
        ComboPort.clear();
        ComboPort.addItems({"COM1", "COM3"});
        ComboPort.setCurrentIndex(0);
        Combt.setCurrentIndex(5);
        fp.serial.setOpenable({3});
        fp.serial.setResponder([this, &c](int p, const ByteArray &bytes) {
            if (p != 3 || bytes != Probe)
                return;
            if (fp.serial.sio_getbaud(p) == 300)
                fp.serial.feed(p, c.at300);
            else if (fp.serial.sio_getbaud(p) == 600)
                fp.serial.feed(p, Reply);
        });
        search();
        const bool found = c.foundAt == "300";
        EXPECT_NE(std::find(monitor.begin(), monitor.end(), c.shown), monitor.end());
        EXPECT_NE(std::find(monitor.begin(), monitor.end(),
                            found ? "完成检测: COM-3, 波特率 = 300, 通讯正常"
                                  : "完成检测: COM-3, 波特率 = 300, 回答不符"),
                  monitor.end());
        EXPECT_EQ(ComboPort.currentText(), "COM3");
        EXPECT_EQ(Combt.currentText(), c.foundAt);
        EXPECT_EQ(monitor.back(), "检测完成!");
    }
}

// COM12 sits at index 1 and 1200 at index 2, so neither number could serve as a list index. Port 3
// opens but stays silent, and the search has to go past it.
TEST_F(SearchHandlersTest, PortAndRateFoundAreSelectedByText)
{
    ComboPort.addItems({"COM3", "COM12"});
    ComboPort.setCurrentIndex(0);
    fp.serial.setOpenable({3, 12});
    moduleOn(12, 1200);
    search();
    EXPECT_EQ(ComboPort.currentIndex(), 1);
    EXPECT_EQ(Combt.currentIndex(), 2);
    EXPECT_EQ(monitor.back(), "检测完成!");
}

// The module answers on port 2, which the list lacks: COM3 stays selected, yet the rate found is
// still applied.
TEST_F(SearchHandlersTest, PortMissingFromTheListKeepsThePortSelection)
{
    ComboPort.addItems({"COM1", "COM3"});
    ComboPort.setCurrentIndex(1);
    fp.serial.setOpenable({2});
    moduleOn(2, 600);
    search();
    EXPECT_EQ(ComboPort.currentIndex(), 1);
    EXPECT_EQ(Combt.currentText(), "600");
}

TEST_F(SearchHandlersTest, NoModuleEndsWithEveryAttemptTimedOut)
{
    ComboPort.addItems({"COM3"});
    ComboPort.setCurrentIndex(0);
    Combt.setCurrentIndex(5);
    fp.serial.setOpenable({3});
    search();
    ASSERT_FALSE(monitor.empty());
    EXPECT_EQ(monitor.back(), "检测完成!");
    EXPECT_EQ(std::count_if(monitor.begin(), monitor.end(),
                            [](const QString &l) { return l.endsWith("通讯超时"); }),
              15 + 9); // one attempt on each missing port, nine on port 3
    EXPECT_EQ(ComboPort.currentIndex(), 0);
    EXPECT_EQ(Combt.currentIndex(), 5);
    EXPECT_TRUE(Command1.isEnabled());
}

// The clock is not moved after the click, so the new engine is still at work and oAC must hold it,
// while the old one goes with the deferred deletes.
TEST_F(SearchHandlersTest, ANewSearchReleasesTheEngineHeldBefore)
{
    QPointer<cAutoComm> first = new cAutoComm(fp.pump);
    oAC = first;
    fp.serial.setOpenable({});
    Command1.click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(oAC.isNull());
}

} // namespace
