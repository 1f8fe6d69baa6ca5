/*
 * Runs the real main window against a fake platform whose serial ports, settings and message boxes
 * are held in memory. A test first prepares the fake, then builds the window with start(), works
 * its controls by object name and checks what the fake recorded. Stored settings and openable
 * ports have to be in place before start(), because the window reads them while it is being built.
 * The fake outlives the windows, so a second start() in the same test acts as the next run of the
 * tool on the same settings.
 */
#include "app/frmMain.h"

#include "AppWindows.h"
#include "FakePlatform.h"
#include "app/AppSetup.h"
#include "app/MonitorBox.h"
#include "autodetect/cAutoComm.h"
#include "platform/IniSettingsStore.h"
#include "platform/PortMap.h"
#include "platform/Timer.h"
#include "serial/cComm.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace
{

// Enabled states of the port panel, a row of the state table.
struct PanelState {
    bool comboPort;
    bool openButton;
    bool closeButton;
    bool lineSettings; // Combt, StopBit, Parity and Command1 alike
    bool operator==(const PanelState &) const = default;
};

// GoogleTest picks this up to print both states by name when a comparison fails.
std::ostream &operator<<(std::ostream &os, const PanelState &s)
{
    return os << "{ComboPort " << s.comboPort << ", open " << s.openButton << ", close "
              << s.closeButton << ", line settings " << s.lineSettings << "}";
}

// The values follow the order of the fields: port list, Open, Close, line settings.
constexpr PanelState AfterStartUp{true, true, false, true};
constexpr PanelState Opened{false, false, true, false};
// Differs from AfterStartUp in the last value alone: after a failed attempt another port may be
// chosen, but the line settings stay locked.
constexpr PanelState OpenFailed{true, true, false, false};

class frmMainTest : public ::testing::Test
{
protected:
    frmMainTest()
    {
        installLookAndFeel();
        // In the port list COM3 takes position 0 and COM12 position 1. The tests select by
        // position, so index 1 means COM12, not COM1.
        fp.serial.setOpenable({3, 12});
    }

    frmMain &start()
    {
        // The new window is complete before the assignment destroys the previous one, so for a
        // moment both exist. References obtained from an earlier start() dangle afterwards.
        window = std::make_unique<frmMain>(platform);
        return *window;
    }

    template <typename T> T *control(const char *name) const
    {
        auto *c = window->findChild<T *>(QString::fromLatin1(name));
        // ASSERT_NE cannot be used in a function that returns a value. A wrong name or type is
        // therefore reported here, and the caller still receives the null pointer.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QComboBox *list(const char *name) const { return control<QComboBox>(name); }
    QPushButton *button(const char *name) const { return control<QPushButton>(name); }

    QStringList entries(const char *name) const
    {
        QStringList items;
        for (int i = 0; i < list(name)->count(); ++i)
            items << list(name)->itemText(i);
        return items;
    }

    PanelState panel() const
    {
        // Combt stands for the whole group. The other three controls are compared with it, so a
        // half-enabled group fails here instead of being lost in the single flag.
        const bool lines = list("Combt")->isEnabled();
        EXPECT_EQ(list("StopBit")->isEnabled(), lines);
        EXPECT_EQ(list("Parity")->isEnabled(), lines);
        EXPECT_EQ(button("Command1")->isEnabled(), lines);
        return {list("ComboPort")->isEnabled(), button("cmdOpenPort")->isEnabled(),
                button("cmdClosePort")->isEnabled(), lines};
    }

    void store(const QString &key, const QString &value)
    {
        // Goes straight into the stored values and not through the window's way of writing, so
        // that the tests can still expect an empty list of writes after start-up.
        fp.settings.values["Config/" + key] = value;
    }

    // The order of these members matters: platform is built from fp, and window comes last so that
    // it is destroyed while both still exist.
    FakePlatform fp;
    Platform platform = fp.platform();
    std::unique_ptr<frmMain> window;
};

TEST_F(frmMainTest, FirstStartWithPorts3And12)
{
    // COM12 alone gets a mapping, so COM3 has to fall back to the default device path for port 3.
    fp.settings.values["Ports/COM12"] = "tcp://192.0.2.7:4001";
    frmMain &w = start();
    EXPECT_EQ(entries("ComboPort"), QStringList({"COM3", "COM12"}));
    // Each port name's tooltip says what it is mapped to.
    EXPECT_EQ(list("ComboPort")->itemData(0, Qt::ToolTipRole).toString(),
              PortMap::defaultDevicePath(3));
    EXPECT_EQ(list("ComboPort")->itemData(1, Qt::ToolTipRole).toString(), "tcp://192.0.2.7:4001");
    EXPECT_EQ(list("ComboPort")->currentText(), "COM3");
    EXPECT_EQ(list("Combt")->currentText(), "300");
    EXPECT_EQ(list("StopBit")->currentText(), "1");
    EXPECT_EQ(list("Parity")->currentText(), "None");
    EXPECT_EQ(panel(), AfterStartUp);
    EXPECT_FALSE(fp.serial.port(3).open);
    EXPECT_FALSE(fp.serial.port(12).open);
    EXPECT_TRUE(fp.messages.shown.empty());
    // Selecting the defaults at start-up must not count as a choice of the user: nothing is stored
    // until Open is clicked.
    EXPECT_TRUE(fp.settings.writes.empty());

    EXPECT_TRUE(w.AllowMonitor);
    EXPECT_EQ(w.PendingCmd(), 0);
    EXPECT_EQ(w.Timer1()->interval(), 300);
    EXPECT_FALSE(w.Timer1()->isEnabled());
    // The poll timer is the serial object's: set up by it, disabled until a port opens.
    EXPECT_EQ(w.timerPCComm()->interval(), cComm::PollIntervalMs);
    EXPECT_FALSE(w.timerPCComm()->isEnabled());
    ASSERT_TRUE(w.oAC && w.oComm);
    const QObjectList children = w.children();
    // Qt deletes children in list order, so oAC standing before oComm means that it is also
    // released first. The closing test below watches for the same order.
    EXPECT_LT(children.indexOf(w.oAC.data()), children.indexOf(w.oComm.data()));
}

TEST_F(frmMainTest, OpenUsesTheChosenLineSettingsAndStoresPositionsThenCloseRestores)
{
    frmMain &w = start();
    list("ComboPort")->setCurrentIndex(1);
    list("Combt")->setCurrentIndex(5); // 9600
    list("StopBit")->setCurrentIndex(1);
    list("Parity")->setCurrentIndex(2); // Even
    button("cmdOpenPort")->click();

    EXPECT_TRUE(fp.serial.port(12).open);
    EXPECT_FALSE(fp.serial.port(3).open);
    EXPECT_EQ(fp.serial.port(12).baudCode, 12);             // 9600 in the library's table
    // The three parts add up to 0x1F.
    EXPECT_EQ(fp.serial.port(12).mode, 0x18 | 0x03 | 0x04); // even, 8 bits, 2 stop bits
    // Positions are stored, not the port number or the rate: COM12 is 1 and 9600 is 5. Stop bits
    // and parity are not stored.
    EXPECT_EQ(fp.settings.writes, (std::vector<QString>{"Config/ComPort=1", "Config/Baudrate=5"}));
    EXPECT_EQ(panel(), Opened);
    EXPECT_TRUE(w.timerPCComm()->isEnabled());

    button("cmdClosePort")->click();
    EXPECT_FALSE(fp.serial.port(12).open);
    EXPECT_EQ(panel(), AfterStartUp);
    // Still the two writes made by Open; closing the port stores nothing.
    EXPECT_EQ(fp.settings.writes.size(), 2U);
}

TEST_F(frmMainTest, StoredPositionsAreRestoredAndOthersLeaveNoSelection)
{
    struct Case {
        std::optional<QString> comPort, baudrate;
        // Expected list positions, where -1 is Qt's value for no selection.
        int portPosition, ratePosition;
    };
    // With two ports and twelve rates the valid positions are 0 to 1 and 0 to 11. A decimal number
    // outside them, such as 2 or 12, clears the selection, while text that is no valid int falls
    // back to position 0. So 0x3 gives 0, not 3.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, 0},
        {"1", "11", 1, 11},
        {"0", "8", 0, 8},
        {"2", "12", -1, -1}, // beyond the lists
        {"-1", "-1", -1, -1},
        {"abc", "x9", 0, 0}, // not decimal numbers: nothing stored
        {"1.5", "", 0, 0},
        {"99999999999", "0x3", 0, 0}, // out of range, hexadecimal
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.comPort.value_or("<none>").toStdString() + " / " +
                     c.baudrate.value_or("<none>").toStdString());
        // The fake is shared by all passes, so without this a case that stores nothing would see
        // the values of the case before it.
        fp.settings.values.clear();
        if (c.comPort)
            store("ComPort", *c.comPort);
        if (c.baudrate)
            store("Baudrate", *c.baudrate);
        start();
        EXPECT_EQ(list("ComboPort")->currentIndex(), c.portPosition);
        EXPECT_EQ(list("Combt")->currentIndex(), c.ratePosition);
        // An unusable stored value is left as it is; starting does not correct it.
        EXPECT_TRUE(fp.settings.writes.empty());
    }
}

TEST_F(frmMainTest, OpenWithoutPortOrRateDoesNothing)
{
    struct Case {
        const char *what;
        QString comPort, baudrate;
    };
    // Stored port 1 with one port present; a stored rate that is no position of Combt.
    const Case cases[] = {{"no port", "1", "0"}, {"no rate", "0", "40"}};
    // With COM3 alone, the stored position 1 lies beyond the port list and leaves it without a
    // selection.
    fp.serial.setOpenable({3});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store("ComPort", c.comPort);
        store("Baudrate", c.baudrate);
        start();
        // Drops what start-up itself called, so that the check below sees the effect of the click
        // alone.
        fp.serial.clearCalls();
        button("cmdOpenPort")->click();
        EXPECT_TRUE(fp.serial.calls().empty());
        EXPECT_TRUE(fp.settings.writes.empty());
        // The attempt ends before it counts as a failed open, so the line settings stay enabled,
        // unlike in OpenFailed.
        EXPECT_EQ(panel(), AfterStartUp);
        EXPECT_TRUE(fp.messages.shown.empty());
    }

    // Once chosen, Open works.
    list("ComboPort")->setCurrentIndex(0);
    // The window is still that of the last case, where the rate was the missing choice.
    list("Combt")->setCurrentIndex(0);
    button("cmdOpenPort")->click();
    EXPECT_TRUE(fp.serial.port(3).open);
}

TEST_F(frmMainTest, UnsupportedRateLeavesPortClosedAndIsRememberedForNextStart)
{
    for (const int position : {8, 9}) { // 43000, 56000
        SCOPED_TRACE(position);
        // Open adds to this list in every pass, and the exact comparison below expects the two
        // writes of this pass.
        fp.settings.writes.clear();
        start();
        list("ComboPort")->setCurrentIndex(1);
        list("Combt")->setCurrentIndex(position);
        button("cmdOpenPort")->click();
        EXPECT_FALSE(fp.serial.port(12).open);
        EXPECT_TRUE(fp.messages.shown.empty());
        EXPECT_EQ(panel(), OpenFailed);
        // The choice is stored although the port did not open, which is what lets the next start
        // show it again.
        EXPECT_EQ(fp.settings.writes,
                  (std::vector<QString>{"Config/ComPort=1",
                                        "Config/Baudrate=" + QString::number(position)}));

        // Another port with the same line settings may still be tried.
        list("ComboPort")->setCurrentIndex(0);
        // The rate cannot be changed now because the line settings are locked, so this attempt
        // fails for the same reason on COM3.
        button("cmdOpenPort")->click();
        EXPECT_FALSE(fp.serial.port(3).open);
        EXPECT_EQ(panel(), OpenFailed);

        // A fresh window on the same fake settings reads back what the failed attempts stored.
        start();
        EXPECT_EQ(list("Combt")->currentIndex(), position);
    }
}

TEST_F(frmMainTest, NoPortAtAllWarnsOnceAndStillRestoresTheRate)
{
    fp.serial.setOpenable({});
    // Position 0 would be valid with one port present, but the list is empty here. The missing
    // port must not keep the rate at position 6 from being restored.
    store("ComPort", "0");
    store("Baudrate", "6");
    start();
    ASSERT_EQ(fp.messages.shown.size(), 1U);
    EXPECT_EQ(fp.messages.shown[0].text, QStringLiteral("未发现串口!"));
    EXPECT_EQ(fp.messages.shown[0].title, QStringLiteral("警告"));
    EXPECT_EQ(fp.messages.shown[0].icon, MessageBox::Icon::Information);
    EXPECT_EQ(list("ComboPort")->count(), 0);
    EXPECT_EQ(list("Combt")->currentText(), "19200");
    // Open stays enabled even without a port; the click below has to cope with that by itself.
    EXPECT_EQ(panel(), AfterStartUp);

    button("cmdOpenPort")->click();
    EXPECT_TRUE(fp.settings.writes.empty());
    // The click ends before any line settings are sent to the library, and it does not repeat the
    // warning.
    EXPECT_TRUE(fp.serial.callsNamed("sio_ioctl").empty());
    EXPECT_EQ(fp.messages.shown.size(), 1U);
}

TEST_F(frmMainTest, SettingsFileThatCannotBeReadOrWrittenDoesNotStopTheTool)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A folder where the settings file should be: neither readable nor writable as a file.
    ASSERT_TRUE(QDir(home.path()).mkpath("kt40tool/kt40tool.ini"));
    // Has to come before the store is made, because setPath() does not affect QSettings objects
    // that already exist.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    // Hides the fixture's store() function within this test.
    IniSettingsStore store(QStringLiteral("kt40tool"));
    // Settings go to the real file store, while the other services remain the fakes.
    Platform withFile{fp.clock, fp.clock, fp.serial, store, fp.messages, fp.shell, fp.pump};

    // Built directly because start() would use the fixture's platform with its fake settings.
    window = std::make_unique<frmMain>(withFile);
    EXPECT_EQ(list("ComboPort")->currentIndex(), 0);
    EXPECT_EQ(list("Combt")->currentIndex(), 0);
    button("cmdOpenPort")->click();
    EXPECT_TRUE(fp.serial.port(3).open);
    EXPECT_EQ(panel(), Opened);
    // window is a member and would outlive store and withFile, which are local to this test, so it
    // has to be destroyed before they go.
    window.reset();
    // Back to the default place for the rest of the process.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

TEST_F(frmMainTest, MonitorStartsWithTwoLinesAndClrLeavesABlank)
{
    frmMain &w = start();
    EXPECT_EQ(w.monitorText(), QStringLiteral("本软件不支持43000波特率\r\n电流电压购买时确定\r\n"));
    w.AppendMonitor(QStringLiteral("发送: 01 03 00 28 00 01"));
    EXPECT_EQ(w.monitorText(), QStringLiteral("本软件不支持43000波特率\r\n电流电压购买时确定\r\n"
                                              "发送: 01 03 00 28 00 01\r\n"));
    button("Command23")->click();
    // One blank remains instead of an empty box, and it ends up in front of the next entry, as the
    // last check shows.
    EXPECT_EQ(w.monitorText(), QStringLiteral(" "));
    // Appending does not depend on AllowMonitor; the callers test it.
    w.AllowMonitor = false;
    w.AppendMonitor(QStringLiteral("接收: 01 03 02 00 7B F8 67"));
    EXPECT_EQ(w.monitorText(), QStringLiteral(" 接收: 01 03 02 00 7B F8 67\r\n"));
}

TEST_F(frmMainTest, AppendingPutsTheCaretAtTheEndAndScrollsThere)
{
    frmMain &w = start();
    w.show();
    auto *box = control<MonitorBox>("txtMonitor");
    // Moves the caret away from the end, so that the checks below prove that appending brings it
    // back.
    box->moveCursor(QTextCursor::Start);
    for (int i = 0; i < 100; ++i)
        w.AppendMonitor(QStringLiteral("entry %1").arg(i));
    EXPECT_TRUE(box->textCursor().atEnd());
    QScrollBar *bar = box->verticalScrollBar();
    // Without a real scroll range the next check would pass trivially, with 0 equal to 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect()));
}

TEST_F(frmMainTest, MonitorKeepsTheNewestEntriesWithinItsLimit)
{
    MonitorBox box;
    EXPECT_GE(box.entryLimit(), 100000);
    // This text was not added through append(), yet it has to make way for newer entries too.
    box.setPlainText(QStringLiteral("a\r\nb\r\n"));
    box.setEntryLimit(3);
    // Logged frames are two lines each; the limit counts entries, not lines.
    for (const char *e : {"e1", "e2", "e3", "e4", "e5"})
        box.append(QStringLiteral("发送: \r\n") + QString::fromLatin1(e));
    // Five entries against a limit of 3 leave e3 to e5, which are six lines. A limit on lines
    // would have cut into e4.
    EXPECT_EQ(box.text(), QStringLiteral("发送: \r\ne3\r\n发送: \r\ne4\r\n发送: \r\ne5\r\n"));
}

TEST_F(frmMainTest, MonitorSavesTheWholeLogAsUtf8)
{
    frmMain &w = start();
    w.AppendMonitor(QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02"));
    auto *box = w.findChild<MonitorBox *>(QStringLiteral("txtMonitor"));
    ASSERT_NE(box, nullptr);
    // The caller owns the returned menu.
    std::unique_ptr<QMenu> menu(box->createContextMenu());
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("保存日志...")));
    EXPECT_GE(texts.size(), 4); // the standard copy and select-all entries stay

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // A fixed clock makes the first line of the file predictable. The zone offset is given in
    // seconds: -12600 is three and a half hours behind UTC, written as -03:30.
    box->wallClock = [] {
        return QDateTime{QDate(2026, 12, 14), QTime(9, 5, 7), QTimeZone(-12600)};
    };
    // saveLog() returns an error text, so a default QString means success. No port was opened, so
    // the file's first line shows the selections made at start-up: COM3, 300, no parity and 1 stop
    // bit.
    ASSERT_EQ(box->saveLog(path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Below the port, its line settings and the date; the box's blanks at line ends are left out.
    EXPECT_EQ(file.readAll().toStdString(),
              ("COM3 300 8N1 2026-12-14T09:05:07-03:30\r\n" +
               w.monitorText().replace(QStringLiteral("发送: "), QStringLiteral("发送:")))
                  .toStdString());
    // The same QFile is opened again below to read the second log from its beginning.
    file.close();
    // The blank left by "CLR" is no blank in the file.
    button("Command23")->click();
    ASSERT_EQ(box->saveLog(path), QString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "COM3 300 8N1 2026-12-14T09:05:07-03:30\r\n\r\n");
    // A missing folder is not created; the returned text names it.
    EXPECT_EQ(box->saveLog(dir.filePath(QStringLiteral("missing/log.txt"))),
              "文件夹 " + dir.filePath(QStringLiteral("missing")) + " 不存在");
}

TEST_F(frmMainTest, ClosingWithThePortOpenClosesItBeforeReleasingTheObjects)
{
    // Close goes through the window's close handling before it is destroyed, Destroy deletes it
    // without closing it first. Both have to release things in the same order.
    enum class Path { Close, Destroy };
    for (const Path path : {Path::Close, Path::Destroy}) {
        SCOPED_TRACE(path == Path::Close ? "close" : "destroy");
        frmMain &w = start();
        list("ComboPort")->setCurrentIndex(1);
        button("cmdOpenPort")->click();
        ASSERT_TRUE(fp.serial.port(12).open);
        // Taken after Open has stored its positions, so that the comparison at the end shows
        // whether closing stores more.
        const auto writes = fp.settings.writes;

        std::vector<std::string> events;
        // Looks at the port at the moment oAC goes away, which proves that the port was closed
        // earlier and not merely by the end.
        QObject::connect(w.oAC.data(), &QObject::destroyed, [&] {
            events.push_back(fp.serial.port(12).open ? "oAC released, port open"
                                                     : "oAC released, port closed");
        });
        QObject::connect(w.oComm.data(), &QObject::destroyed,
                         [&] { events.push_back("oComm released"); });
        if (path == Path::Close) {
            EXPECT_TRUE(w.close());
            // close() alone has to release both objects; they may not wait for the window's
            // destruction.
            EXPECT_TRUE(w.oAC.isNull() && w.oComm.isNull());
        }
        window.reset();
        EXPECT_EQ(events,
                  (std::vector<std::string>{"oAC released, port closed", "oComm released"}));
        EXPECT_EQ(fp.settings.writes, writes);
    }
}

// Qt's own texts beside ours are Chinese too, whatever the system's locale.
// The windows opened from the main window have no parent (so that they do not stay above it), so
// nothing but their own watch on the main window closes them with it.
TEST_F(frmMainTest, ClosingTheMainWindowClosesEveryWindowOpenedFromIt)
{
    frmMain &w = start();
    w.show();
    // These pointers are used again after w.close(), so the windows must be hidden by then but
    // still exist.
    std::vector<std::pair<QString, QWidget *>> opened;
    // The loop variable hides the fixture's window. Entries that show the main window itself, or a
    // window with a parent, are left out because Qt closes or hides those along with it.
    for (const AppWindow &window : appWindows())
        if (QWidget *shown = window.open(w, platform); shown != &w && !shown->parent())
            opened.emplace_back(window.name, shown);
    // Keeps the two loops below from passing on an empty or nearly empty list.
    ASSERT_GE(opened.size(), 6u);
    for (const auto &[name, shown] : opened)
        ASSERT_TRUE(shown->isVisible()) << name.toStdString();
    w.close();
    for (const auto &[name, shown] : opened)
        EXPECT_FALSE(shown->isVisible()) << name.toStdString();
}

TEST_F(frmMainTest, QtsOwnTextsAreChinese)
{
    // The window is built under an English default locale, so its texts can't be Chinese by way of
    // the locale. The default is set back at once for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    frmMain &w = start();
    QLocale::setDefault(QLocale::system());
    auto *box = w.findChild<MonitorBox *>(QStringLiteral("txtMonitor"));
    ASSERT_NE(box, nullptr);
    // A caption is Chinese when something is left after its mnemonic "(&U)" and shortcut.
    auto chinese = [](QString text) {
        // Worked through, "撤销(&U)\tCtrl+Z" becomes "撤销" and passes, while "&Undo\tCtrl+Z" becomes
        // "Undo" and fails on its Latin letters.
        text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&|\\t.*$")));
        return !text.isEmpty() && !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
    };
    std::unique_ptr<QMenu> menu(box->createContextMenu());
    int entries = 0;
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // Counted before the language entry is skipped, so that entry is one of the four required
        // below.
        ++entries;
        // The language entry is in both languages, so that a reader of either finds it.
        if (a->objectName() == QLatin1String("language")) {
            EXPECT_EQ(a->text(), QStringLiteral("语言 / Language"));
            continue;
        }
        EXPECT_TRUE(chinese(a->text())) << a->text().toStdString();
    }
    EXPECT_GE(entries, 4);

    QMessageBox message(QMessageBox::Information, QStringLiteral("KT40"), QStringLiteral("串口未打开!"),
                        QMessageBox::Ok);
    ASSERT_NE(message.button(QMessageBox::Ok), nullptr);
    EXPECT_TRUE(chinese(message.button(QMessageBox::Ok)->text()))
        << message.button(QMessageBox::Ok)->text().toStdString();

    QFileDialog dialog(&w);
    // A native dialog would offer no Qt buttons and labels to search.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto buttons = dialog.findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const QPushButton *b : buttons) {
        // A button or label without text has nothing to translate.
        EXPECT_TRUE(b->text().isEmpty() || chinese(b->text())) << b->text().toStdString();
    }
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        EXPECT_TRUE(label->text().isEmpty() || chinese(label->text()))
            << label->text().toStdString();
    }
}

} // namespace
