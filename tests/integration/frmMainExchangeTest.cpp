/*
 * Operates the main window through its own widgets and checks what the user would see. A click
 * sends a request frame to the fake port, whose responder looks the frame up among the prepared
 * replies and feeds the answer back. Nothing is decoded until the fake clock has advanced far
 * enough for the poll to read the bytes and for the quiet time to pass, so tests call settle
 * between a click and its result. Results appear in the fields, the monitor box, the recorded
 * message boxes and the frames written to COM1.
 */
#include "app/frmMain.h"
#include "autodetect/cAutoComm.h"

#include "FakePlatform.h"
#include "ReplyFrames.h"
#include "app/AppSetup.h"
#include "app/MonitorBox.h"
#include "buildconfig.h"
#include "frames/FrameCodec.h"
#include "platform/Timer.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using ReplyFrames::withCrc;

// The window wired to a scripted module on COM1: each request frame gets the reply the test
// put in for it.
class frmMainExchangeTest : public ::testing::Test
{
protected:
    frmMainExchangeTest()
    {
        installLookAndFeel();
        fp.serial.setOpenable({1});
        // The replies are looked up when a frame is sent, so a test can add or change answers
        // after the window exists. A frame without an entry gets silence, like a module that does
        // not respond.
        fp.serial.setResponder([this](int port, const ByteArray &request) {
            const auto it = replies.find(request);
            if (it != replies.end())
                fp.serial.feed(port, it->second);
        });
        window = std::make_unique<frmMain>(platform);
        // The slave address becomes the first byte of the requests, which is why the prepared
        // frames begin with 0x01.
        ui().Slaveaddr->setText("1");
    }

    Ui::frmMain &ui() { return window->ui(); }

    void open(int ratePosition = 5)
    {
        ui().Combt->setCurrentIndex(ratePosition);
        ui().cmdOpenPort->click();
        // A failed ASSERT in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(window->oComm->PortOpen());
    }

    // A request (without CRC) and the module's reply (without CRC).
    void answer(const ByteArray &request, const ByteArray &reply)
    {
        // Both frames get their CRC here, so tests write only the payload. A second answer for the
        // same request replaces the first one.
        replies[withCrc(request)] = withCrc(reply);
    }

    // Two seconds cover the whole exchange: the reply is read by a tick, and the quiet time after
    // it then ends the reception.
    void settle() { fp.clock.advance(2000); }

    QStringList monitorLines() const
    {
        // Empty lines are dropped, so one exchange is four entries: a label and a hex line for the
        // request, then the same for the reply.
        return window->monitorText().split("\r\n", Qt::SkipEmptyParts);
    }

    // fp comes first because platform is made from it and the window works on both. It also
    // outlives the window, so a second window sees the settings that the first one wrote.
    FakePlatform fp;
    Platform platform = fp.platform();
    std::unique_ptr<frmMain> window;
    std::map<ByteArray, ByteArray> replies;
};

// The menu's "时间戳" of a new context menu of the monitor box.
QAction *timestampsEntry(QMenu &menu)
{
    // The entry is found by its object name, not by its text, so a changed label shows up as a
    // failed text check and not as a missing entry.
    QAction *entry = menu.findChild<QAction *>(QStringLiteral("timestamps"));
    EXPECT_NE(entry, nullptr);
    if (entry) {
        EXPECT_EQ(entry->text(), QStringLiteral("时间戳"));
    }
    return entry;
}

TEST_F(frmMainExchangeTest, TimestampsPutEachFramesTimeBeforeItAndAreKeptForTheNextStart)
{
    const QDateTime wallStart{QDate(2026, 12, 14), QTime(9, 0), QTimeZone(3600)};
    const auto box = [this, wallStart] {
        auto *monitor = window->findChild<MonitorBox *>(QStringLiteral("txtMonitor"));
        // Ties the wall clock to the fake one, so a time stamp is exact: a fake clock at 250 reads
        // 09:00:00.250. Every window has its own monitor box, so this must be done again for the
        // second window.
        monitor->wallClock = [this, wallStart] { return wallStart.addMSecs(fp.clock.now()); };
        return monitor;
    };
    // The frames of a channel read, and the time its reply was taken.
    std::int64_t takenAt = 0;
    const auto readChannel = [this, &takenAt] {
        ui().Command8->click();
        // Small steps of 10 ms catch the moment the reply is logged. The loop relies on a monitor
        // text without an earlier reply, which holds because each of the two reads happens in a
        // fresh window.
        for (int ms = 0; ms < 2000 && !window->monitorText().contains("接收: "); ms += 10)
            fp.clock.advance(10);
        takenAt = fp.clock.now();
        settle();
        const QStringList lines = monitorLines();
        return lines.mid(lines.size() - 4);
    };
    const auto wall = [wallStart](std::int64_t ms) {
        return wallStart.addMSecs(ms).toString(QStringLiteral("hh:mm:ss.zzz"));
    };
    open();
    answer({0x01, 0x03, 0x00, 0x28, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x00, 0xFD});
    std::unique_ptr<QMenu> menu(box()->createContextMenu());
    ASSERT_FALSE(timestampsEntry(*menu)->isChecked());
    timestampsEntry(*menu)->trigger();
    EXPECT_EQ(fp.settings.writes.back(), "Config/Timestamps=1");
    fp.clock.advance(250);
    // The click sends the frame without moving the clock, so the time noted just before it is the
    // time the request must carry.
    const std::int64_t sentAt = fp.clock.now();
    const QStringList frames = readChannel();
    EXPECT_EQ(frames, (QStringList{wall(sentAt) + " 发送: ", "01 03 00 28 00 01 04 02",
                                   wall(takenAt) + " 接收: ", "01 03 02 00 FD 79 C5"}))
        << frames.join('|').toStdString();
    EXPECT_GT(takenAt, sentAt);

    // A new start has them on; turned off, the entries are as they were without them.
    menu.reset();
    // The old window must be gone before the new one is built. Assigning alone would construct the
    // second window while the first still existed, which is not a new start.
    window.reset();
    window = std::make_unique<frmMain>(platform);
    ui().Slaveaddr->setText("1");
    open();
    menu.reset(box()->createContextMenu());
    ASSERT_TRUE(timestampsEntry(*menu)->isChecked());
    timestampsEntry(*menu)->trigger();
    EXPECT_EQ(fp.settings.writes.back(), "Config/Timestamps=0");
    EXPECT_EQ(readChannel(),
              (QStringList{"发送: ", "01 03 00 28 00 01 04 02", "接收: ", "01 03 02 00 FD 79 C5"}));
}

TEST_F(frmMainExchangeTest, PortClosedShowsTheBoxOncePerClickAndLogsNothing)
{
    const QString before = window->monitorText();
    ui().Command8->click();
    ui().Command8->click();
    ASSERT_EQ(fp.messages.shown.size(), 2u);
    EXPECT_EQ(fp.messages.shown[1].text, "串口未打开!");
    EXPECT_EQ(fp.messages.shown[1].title, QString::fromUtf8(BuildConfig::AppTitle));
    EXPECT_EQ(window->monitorText(), before);
    // The command number is set even though the closed port keeps the request from being sent, and
    // the channel field is blanked as well.
    EXPECT_EQ(window->PendingCmd(), 2);
    EXPECT_EQ(ui().CH1->text(), " ");
}

TEST_F(frmMainExchangeTest, ReadChannelShowsTheValueAndLogsBothFrames)
{
    open();
    answer({0x01, 0x03, 0x00, 0x28, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x00, 0xFD});
    ui().Command8->click();
    // The click blanks the field at once. An old value therefore cannot pass for the answer while
    // the reply is still on its way.
    EXPECT_EQ(ui().CH1->text(), " ");
    settle();
    EXPECT_EQ(ui().CH1->text(), "25.3");
    // The reply holds 0x00FD, which is 253. The field shows tenths, 25.3, while LastValue keeps
    // the number before the division.
    EXPECT_FLOAT_EQ(window->LastValue(), 253.0f);
    const QStringList lines = monitorLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"发送: ", "01 03 00 28 00 01 04 02", "接收: ", "01 03 02 00 FD 79 C5"}));
}

TEST_F(frmMainExchangeTest, ReadAllFillsFourChannelsAndLeavesTheHiddenOnesBlank)
{
    open();
    // The four registers cover the cases: 0x000A is 10 and shows as 1 without a decimal, 0x0014
    // gives 2, 0xF800 is shown as an error, and 0xFFFB is read as signed, so -5 becomes -0.5.
    answer({0x01, 0x03, 0x00, 0x28, 0x00, 0x04},
           {0x01, 0x03, 0x08, 0x00, 0x0A, 0x00, 0x14, 0xF8, 0x00, 0xFF, 0xFB});
    // Old text is put in so that the blank found later proves the field was cleared and not merely
    // left empty.
    ui().CH5->setText("old");
    ui().Command12->click();
    settle();
    EXPECT_EQ(ui().CH1->text(), "1");
    EXPECT_EQ(ui().CH2->text(), "2");
    EXPECT_EQ(ui().CH3->text(), "错误");
    EXPECT_EQ(ui().CH4->text(), "-0.5");
    EXPECT_EQ(ui().CH5->text(), " ");
    EXPECT_EQ(ui().CH8->text(), " ");
}

TEST_F(frmMainExchangeTest, ChecksRefuseBeforeAnythingIsSent)
{
    open();
    ui().Command51->click(); // upper limit read, no channel chosen
    ui().Command60->click(); // parity write, nothing chosen
    ASSERT_EQ(fp.messages.shown.size(), 2u);
    EXPECT_EQ(fp.messages.shown[0].text, "请先选择通道");
    EXPECT_EQ(fp.messages.shown[0].icon, MessageBox::Icon::None);
    EXPECT_EQ(fp.messages.shown[1].text, "请先选择\r\n");
    // The refused parity write still leaves its command number behind, so PendingCmd does not show
    // that a frame went out.
    EXPECT_EQ(window->PendingCmd(), 54);
    EXPECT_TRUE(fp.serial.port(1).written.empty());
}

TEST_F(frmMainExchangeTest, BaudListNeverKeeps43000AndTheWriteSends9600)
{
    open();
    // Choosing entry 8 makes the list jump back to entry 5. The index is also the value written,
    // so the frame below carries 0x05.
    ui().bt->setCurrentIndex(8);
    EXPECT_EQ(ui().bt->currentIndex(), 5);
    answer({0x01, 0x06, 0x00, 0x1F, 0x00, 0x05}, {0x01, 0x06, 0x00, 0x1F, 0x00, 0x05});
    ui().Command6->click();
    ASSERT_EQ(fp.serial.port(1).written.size(), 1u);
    EXPECT_EQ(fp.serial.port(1).written[0], withCrc({0x01, 0x06, 0x00, 0x1F, 0x00, 0x05}));
    EXPECT_EQ(window->PendingCmd(), 0);

    // A module at 43000: "9600" would be a value it did not give. Nothing is shown, and the
    // monitor box says what it holds.
    answer({0x01, 0x03, 0x00, 0x1F, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x00, 0x08});
    // Lets the echo of the write finish first, so that the read that follows starts with no
    // reception pending.
    settle();
    ui().Command7->click();
    // The choice is cleared by the click itself, before any reply, and with 43000 it stays cleared
    // afterwards.
    EXPECT_EQ(ui().bt->currentIndex(), -1);
    settle();
    EXPECT_EQ(ui().bt->currentIndex(), -1);
    EXPECT_TRUE(window->monitorText().contains("模块的波特率为 43000"))
        << window->monitorText().toStdString();
    // A rate the list can show is shown.
    answer({0x01, 0x03, 0x00, 0x1F, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x00, 0x06});
    ui().Command7->click();
    settle();
    EXPECT_EQ(ui().bt->currentText(), "19200");
}

// The type has to be read first, because the voltage is worked out over the range of that type.
TEST_F(frmMainExchangeTest, AnalogTypeThen12BitReading)
{
    open();
    ui().CHx->setCurrentIndex(1);
    answer({0x01, 0x03, 0x00, 0xC9, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x00, 0x01});
    ui().Command40->click();
    settle();
    EXPECT_EQ(ui().Analog_type1->currentText(), "2~10V");

    answer({0x01, 0x03, 0x00, 0x01, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x07, 0xD0});
    ui().Command52->click();
    EXPECT_EQ(ui().MAV->text(), "---");
    settle();
    EXPECT_EQ(ui().CH_data16BitSU->text(), "2000");
    // 0x07D0 is 2000. Over the range 2~10V this gives 2 + 8 * 2000 / 4000 = 6.00, so the expected
    // text corresponds to a full scale of 4000, not 4096.
    EXPECT_EQ(ui().MAV->text(), "6.00V");
}

TEST_F(frmMainExchangeTest, ResetEchoConfirmsOnlyWithTheKey)
{
    open();
    // The key is sent high byte first. It is taken from the build configuration, so the test holds
    // for whatever key is set there.
    const auto hi = static_cast<std::uint8_t>(BuildConfig::ResetKey >> 8);
    const auto lo = static_cast<std::uint8_t>(BuildConfig::ResetKey & 0xFF);
    answer({0x01, 0x06, 0x00, 0x24, hi, lo}, {0x01, 0x06, 0x00, 0x24, hi, lo});
    ui().Command13->click();
    QString monitorAtConfirmation;
    fp.messages.onShow = [&] { monitorAtConfirmation = window->monitorText(); };
    settle();
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_EQ(fp.messages.shown[0].text, "复位成功");
    // The box comes from the decoder, before the echo is logged.
    EXPECT_TRUE(monitorAtConfirmation.contains("发送: "));
    EXPECT_FALSE(monitorAtConfirmation.contains("接收: "));
    EXPECT_TRUE(window->monitorText().contains("接收: "));
    // The handler refers to a local variable of this test, so it is removed as soon as it has done
    // its work.
    fp.messages.onShow = nullptr;

    // An exception reply to the same request confirms nothing and changes nothing.
    replies.clear();
    // 0x86 is the request's function code 0x06 with the top bit set, the Modbus mark of an
    // exception reply. It is logged like any other frame, but no second box appears.
    answer({0x01, 0x06, 0x00, 0x24, hi, lo}, {0x01, 0x86, 0x02});
    ui().Command13->click();
    settle();
    EXPECT_EQ(fp.messages.shown.size(), 1u);
    const ByteArray exception = withCrc({0x01, 0x86, 0x02});
    EXPECT_TRUE(window->monitorText().endsWith("接收: \r\n" + GetHEXString(exception) + "\r\n"));
}

TEST_F(frmMainExchangeTest, SearchSelectsThePortThenARequestWorksAfterOpen)
{
    answer({0x00, 0x03, 0x00, 0x00, 0x00, 0x05},
           {0x01, 0x03, 0x0A, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5});
    fp.serial.setResponder([this](int port, const ByteArray &request) {
        // The module answers only at 600 baud.
        const auto it = replies.find(request);
        // Other rates get silence, so the search can succeed only after it has really set the port
        // to 600.
        if (it != replies.end() && fp.serial.sio_getbaud(port) == 600)
            fp.serial.feed(port, it->second);
    });
    ui().Combt->setCurrentIndex(5);
    ui().Command1->click();
    EXPECT_FALSE(ui().Command1->isEnabled());
    // The button is enabled again when the search ends. The limit of 200 steps, 20 seconds of fake
    // time, keeps a search that never ends from hanging the test.
    for (int i = 0; i < 200 && !ui().Command1->isEnabled(); ++i)
        fp.clock.advance(100);
    // The search object is released through a deferred delete, which needs an event loop. None
    // runs here, so the event is delivered by hand before oAC is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(ui().Command1->isEnabled());
    EXPECT_TRUE(window->oAC.isNull());
    EXPECT_EQ(ui().ComboPort->currentText(), "COM1");
    EXPECT_EQ(ui().Combt->currentText(), "600");
    EXPECT_TRUE(monitorLines().contains("完成检测: COM-1, 波特率 = 600, 通讯正常"));
    EXPECT_EQ(monitorLines().back(), "检测完成!");
    EXPECT_FALSE(window->oComm->PortOpen());
    EXPECT_EQ(window->PendingCmd(), -1);

    // Opens with the rate the search selected. The default position would change it, and the
    // module would not answer.
    open(ui().Combt->currentIndex());
    answer({0x01, 0x03, 0x00, 0x21, 0x00, 0x01}, {0x01, 0x03, 0x02, 0xFF, 0xFF});
    ui().Command58->click();
    settle();
    // The ID is read as unsigned: 0xFFFF is 65535 here, whereas a channel value with the top bit
    // set is treated as negative.
    EXPECT_EQ(ui().random_ID->text(), "65535");
}

} // namespace

// Latin letters as key presses; Chinese as an input method commits it.
void typeInto(QLineEdit *edit, const QString &text)
{
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClicks(edit, QString(ch));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(edit, &commit);
        }
    }
}

// Typing into an editable list never chooses an entry and never adds one, however the typing
// ends; the set button then refuses as with nothing chosen.
TEST_F(frmMainExchangeTest, TypedTextInAnEditableListChoosesNothing)
{
    window->show();
    // Qt gives a widget the keyboard focus only in an active window, and the cases below depend on
    // focus arriving and leaving.
    QApplication::setActiveWindow(window.get());
    open();
    ui().CHx->setCurrentIndex(0);
    enum class End { Enter, FocusOut, Nothing };
    // Each row holds the list, the typed text, the entry chosen beforehand (-1 for none) and how
    // the typing ends. End::Nothing checks that the choice is dropped while typing, without Enter
    // or a change of focus.
    const std::tuple<const char *, const char *, int, End> cases[] = {
        {"Analog_type1", "4~20ma", -1, End::Enter},
        {"Analog_type1", "4~20mA", -1, End::Enter},
        {"Analog_type1", "xyz", -1, End::Enter},
        {"Analog_type1", "0~10V", -1, End::FocusOut},
        {"Analog_type1", "0~1", 2, End::Nothing}, // typed over a chosen entry
        {"CV_EN", "开启", -1, End::Enter},
        {"Sensor_EN", "关", 0, End::FocusOut},
        {"Array_type", "pt100", -1, End::Enter},
        {"Array_type", "K", 3, End::Enter},
    };
    for (const auto &[name, typed, chosenBefore, end] : cases) {
        auto *list = window->findChild<QComboBox *>(QString::fromLatin1(name));
        ASSERT_NE(list, nullptr) << name;
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        list->setCurrentIndex(chosenBefore);
        list->lineEdit()->setFocus();
        // Selecting everything makes the typed text replace what a chosen entry left in the field
        // and not extend it.
        list->lineEdit()->selectAll();
        typeInto(list->lineEdit(), QString::fromUtf8(typed));
        if (end == End::Enter)
            QTest::keyClick(list->lineEdit(), Qt::Key_Return);
        else if (end == End::FocusOut)
            ui().Slaveaddr->setFocus();
        const std::string what = std::string(name) + " " + typed;
        EXPECT_EQ(list->currentIndex(), -1) << what;
        EXPECT_EQ(list->currentText().toStdString(), typed) << what;
        QStringList after;
        for (int i = 0; i < list->count(); ++i)
            after << list->itemText(i);
        // By default an editable QComboBox adds the typed text as a new entry on Enter, so the
        // entries are compared before and after.
        EXPECT_EQ(after.join('|').toStdString(), entries.join('|').toStdString()) << what;
    }

    const std::size_t written = fp.serial.port(1).written.size();
    const std::size_t shown = fp.messages.shown.size();
    // CH1 was chosen at the start, so the refusal can only concern the missing input type.
    ui().Command41->click(); // input type "设置" with CH1 chosen
    EXPECT_EQ(fp.serial.port(1).written.size(), written);
    ASSERT_EQ(fp.messages.shown.size(), shown + 1);
    EXPECT_EQ(fp.messages.shown.back().text, "请先选择\r\n");
}

// The window closes while a search step lets pending events run: the step still runs to its end
// on a live search object, which is released only afterwards; nothing touches the line again.
TEST_F(frmMainExchangeTest, ClosingInsideASearchStepReleasesTheSearchAfterTheStep)
{
    ui().Combt->setCurrentIndex(5);
    ui().Command1->click();
    // A QPointer becomes null when its object is deleted, so the test can watch the release
    // without owning the search.
    QPointer<cAutoComm> search = window->oAC;
    ASSERT_FALSE(search.isNull());
    int endsAfterClose = 0;
    bool closed = false;
    QObject::connect(search, &cAutoComm::EndDetect, [&] {
        if (closed)
            ++endsAfterClose;
    });
    fp.pump.onPump = [&] {
        if (closed)
            return;
        // Set before close, so that a further pump returns at once and an EndDetect raised from
        // here on is counted.
        closed = true;
        window->close();
    };
    for (int i = 0; i < 20 && !closed; ++i)
        fp.clock.advance(100);
    ASSERT_TRUE(closed);
    EXPECT_EQ(endsAfterClose, 1);
    // The object is still alive although the window is closed. It goes only when the deferred
    // delete is delivered below, after the step has returned.
    EXPECT_FALSE(search.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(search.isNull());
    EXPECT_TRUE(window->oComm.isNull());
    // The search opens ports to probe them, so a count of sio_open that stays the same over five
    // seconds shows that no timer drives it any more.
    const std::size_t opens = fp.serial.callsNamed("sio_open").size();
    fp.clock.advance(5000);
    EXPECT_EQ(fp.serial.callsNamed("sio_open").size(), opens);
}
