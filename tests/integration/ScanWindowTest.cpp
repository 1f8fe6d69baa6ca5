// The bus scan window on the main window's open port, in virtual time: what the table and the
// monitor box show for every kind of answer, the line held for the scan, stop, and the way in.

#include "app/ScanWindow.h"

#include "ScriptedWindow.h"
#include "app/Language.h"
#include "app/MonitorBox.h"
#include "frames/ExchangeGate.h"
#include "frames/LineJobRunner.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace
{

using ScriptedModule::withCrc;

// Asks for five registers from 0x1F (31), so an intact answer carries 0x0A = 10 data bytes. The
// test also uses this frame as its key into the script and into the list of sent requests.
ByteArray probe(std::uint8_t station)
{
    return withCrc({station, 0x03, 0x00, 0x1F, 0x00, 0x05});
}
// Asks for four registers from 0xC8 (200). In this test it is scripted for station 3 alone, the
// one that answers the probe properly.
ByteArray typesRead(std::uint8_t station)
{
    return withCrc({station, 0x03, 0x00, 0xC8, 0x00, 0x04});
}

class ScanWindowTest : public ScriptedWindow
{
protected:
    // Opens the window on first use and keeps the pointer, so a test can reach the scan's controls
    // before it opens the port.
    ScanWindow &scan()
    {
        if (!scanWindow)
            scanWindow = window->openBusScan();
        return *scanWindow;
    }
    // The name and the type must both match a child of the scan window. findChild gives null
    // otherwise, and the callers use the result unchecked.
    template <typename T> T *control(const char *name) { return scan().findChild<T *>(name); }

    void setRange(int from, int to, int waitMs)
    {
        control<QSpinBox>("from")->setValue(from);
        control<QSpinBox>("to")->setValue(to);
        control<QSpinBox>("wait")->setValue(waitMs);
    }

    // Moves virtual time in steps of 10 ms until the spy has caught the signal or maxMs has
    // passed; false means the limit came first. The spy must exist before the scan starts, or the
    // signal is missed.
    bool runUntilFinished(QSignalSpy &finished, int maxMs = 60000)
    {
        for (int t = 0; t < maxMs && finished.isEmpty(); t += 10)
            fp.clock.advance(10);
        return !finished.isEmpty();
    }

    // Scans station 3 alone, a module there answering with the identifier idHigh * 256 + idLow.
    bool scanStation3(std::uint8_t idHigh, std::uint8_t idLow)
    {
        script[probe(3)] = {
            {withCrc({3, 0x03, 0x0A, 0, 5, 0, 215, idHigh, idLow, 0, 0, 0, 2}), 20}};
        script[typesRead(3)] = {{withCrc({3, 0x03, 0x08, 0, 3, 0, 0, 0, 1, 0, 2}), 20}};
        setRange(3, 3, 40);
        QSignalSpy finished(&scan(), &ScanWindow::finished);
        control<QPushButton>("start")->click();
        return runUntilFinished(finished);
    }

    // A cell without an item reads as empty text, so rows whose message spans several columns can
    // be read the same way.
    QStringList row(int r)
    {
        QStringList cells;
        auto *table = control<QTableWidget>("stations");
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        return cells;
    }

    ScanWindow *scanWindow = nullptr;
};

TEST_F(ScanWindowTest, FindsTheStationsShowsThemAndLogsOnlyWhatItFound)
{
    open();
    // Station 3: 9600 1.0 EVEN, ID 4660; station 5 refuses the probe; at 9 two modules answer.
    script[probe(3)] = {{withCrc({3, 0x03, 0x0A, 0, 5, 0, 215, 0x12, 0x34, 0, 0, 0, 2}), 20}};
    script[typesRead(3)] = {{withCrc({3, 0x03, 0x08, 0, 3, 0, 0, 0, 1, 0, 2}), 20}};
    script[probe(5)] = {{withCrc({5, 0x83, 0x02}), 20}};
    ByteArray garbled = withCrc({9, 0x03, 0x0A, 0, 5, 0, 215, 0x10, 0x01, 0, 0, 0, 0});
    garbled[8] &= 0x02;
    script[probe(9)] = {{garbled, 20}};
    setRange(1, 12, 40);
    QSignalSpy finished(&scan(), &ScanWindow::finished);
    // The count reads beside the bar, where the edge of its filled part cannot cut it in two;
    // nothing to count before the first scan: no "0 / 1".
    auto *bar = control<QProgressBar>("progress");
    auto *count = control<QLabel>("progressCount");
    ASSERT_TRUE(count);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(count->text(), "");
    control<QPushButton>("start")->click();
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(count->text(), "0 / 12");
    EXPECT_TRUE(window->exchangeGate()->jobRuns());
    EXPECT_FALSE(control<QPushButton>("start")->isEnabled());
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_TRUE(finished.front().front().toBool());

    auto *table = control<QTableWidget>("stations");
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(row(0), (QStringList{"3", "9600", "4660", "9600", "1.0", "EVEN", "4~20mA", "0~10V",
                                   "2~10V", "0~20mA"}));
    EXPECT_EQ(row(1).mid(0, 3), (QStringList{"5", "9600", "异常应答 (异常码 02 (非法数据地址))"}));
    EXPECT_EQ(row(2).mid(0, 2), (QStringList{"9", "9600"}));
    EXPECT_TRUE(row(2)[2].startsWith("回复错乱 (CRC错误): 09 03 0A")) << row(2)[2].toStdString();
    EXPECT_EQ(table->columnSpan(2, ScanWindow::Id), ScanWindow::ColumnCount - ScanWindow::Id);
    EXPECT_EQ(bar->value(), 12);
    EXPECT_EQ(bar->maximum(), 12);
    EXPECT_EQ(count->text(), "12 / 12");
    // Every probe went out, in order, each once.
    for (std::uint8_t s = 1; s <= 12; ++s)
        EXPECT_EQ(sendTimes(probe(s)).size(), 1u) << int(s);

    const QStringList log = monitorLines();
    const QStringList expected{
        "总线扫描开始: 地址 1-12, 波特率 9600, 等待 40 ms",
        "总线扫描: 站 3 (9600): ID 4660, 9600 1.0 EVEN, 4~20mA 0~10V 2~10V 0~20mA",
        "总线扫描: 站 5 (9600): 异常应答 (异常码 02 (非法数据地址))",
        "总线扫描: 站 9 (9600): 回复错乱 (CRC错误): " + GetHEXString(garbled).trimmed(),
        "总线扫描结束: 扫描了 12 个地址, 找到 1 个站: 3, 1 个地址回复错乱, 1 个地址异常应答"};
    for (const QString &line : expected)
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\nlog:\n"
                                        << log.join('\n').toStdString();
    EXPECT_FALSE(window->monitorText().contains("00 1F 00 05")) << "a probe was logged";
    EXPECT_TRUE(window->lineJobs()->appendMonitor) << "the runner's log stayed off";
    EXPECT_FALSE(window->exchangeGate()->jobRuns());

    // A double-click puts the station's address into "站地址".
    ui().Slaveaddr->setText("1");
    table->scrollToItem(table->item(0, 0));
    const QRect cell = table->visualItemRect(table->item(0, ScanWindow::Baud));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ui().Slaveaddr->text(), "3");
}

// A module at the last address that answers after its wait is found late in the scan's last
// wait, which sends nothing; the line is free at once after it.
// Before any row and after, in English: no column gets less than its heading or a module's
// identifier (up to 65535) needs, and the last one does not take the rest alone.
TEST_F(ScanWindowTest, TheColumnsShareTheWidthAndHoldWhatTheyShow)
{
    AppLanguage::install(Language::English);
    scan().show();
    AppLanguage::install(Language::Chinese);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scan()));
    auto *table = control<QTableWidget>("stations");
    QHeaderView *header = table->horizontalHeader();
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        const int id = table->fontMetrics().horizontalAdvance(QStringLiteral("65535"));
        EXPECT_GT(header->sectionSize(2), id);
        for (int c = 0; c < table->columnCount(); ++c) {
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
            EXPECT_LT(header->sectionSize(c), 2 * header->sectionSize(2)) << c;
        }
    };
    check("empty");
    open();
    ASSERT_TRUE(scanStation3(0xFF, 0xFF));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), "65535");
    check("a row");
}

TEST_F(ScanWindowTest, ASlowModuleAtTheLastAddressIsFoundLate)
{
    open();
    const ByteArray answer = withCrc({12, 0x03, 0x0A, 0, 5, 0, 215, 0x12, 0x34, 0, 0, 0, 2});
    script[probe(12)] = {{answer, 400}};
    setRange(10, 12, 0);
    QSignalSpy finished(&scan(), &ScanWindow::finished);
    control<QPushButton>("start")->click();
    ASSERT_TRUE(runUntilFinished(finished));

    ASSERT_EQ(control<QTableWidget>("stations")->rowCount(), 1);
    EXPECT_EQ(row(0).mid(0, 2), (QStringList{"12", "9600"}));
    EXPECT_TRUE(row(0)[2].startsWith("应答迟到")) << row(0)[2].toStdString();
    EXPECT_EQ(written.size(), 3u) << "a request went out in the last wait";
    const std::size_t before = written.size();
    ui().Command20->click();
    EXPECT_EQ(written.size(), before + 1) << "the click waited after the scan";
}

// The English window says "baud rate" of one rate and "baud rates" of several.
// The export replaces a file only when the user says so and writes it whole; a link to a FIFO
// is refused with its reason.
TEST_F(ScanWindowTest, ExportAsksBeforeItReplacesAFileAndRefusesALinkToAFifo)
{
    open();
    ASSERT_TRUE(scanStation3(0x12, 0x34));

    QTemporaryDir dir;
    const QString path = dir.filePath("scan.csv");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("kept");
    old.close();
    const auto contents = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_FALSE(scan().exportCsv(path));
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_TRUE(fp.messages.shown[0].text.contains(path))
        << fp.messages.shown[0].text.toStdString();
    EXPECT_EQ(contents(), "kept");
    fp.messages.answer = true;
    EXPECT_TRUE(scan().exportCsv(path));
    EXPECT_TRUE(contents().contains("\r\n3,9600,found,4660,")) << contents().toStdString();

    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("link.csv")));
    EXPECT_FALSE(scan().exportCsv(dir.filePath("link.csv")));
    EXPECT_EQ(fp.messages.shown.size(), 2u);
    EXPECT_TRUE(control<QLabel>("status")->text().contains("不是普通文件"))
        << control<QLabel>("status")->text().toStdString();
}

// A station's line reads on from "Bus scan: " in lower case.
TEST_F(ScanWindowTest, TheEnglishLinesSayBaudRateOrBaudRatesByTheirCount)
{
    AppLanguage::install(Language::English);
    open();
    const struct {
        const char *rates;
        const char *started;
        const char *ended;
    } cases[] = {
        {"9600", "Bus scan started: addresses 1-2, baud rate 9600, wait 40 ms",
         "Bus scan ended: scanned 2 addresses"},
        {"9600,19200", "Bus scan started: addresses 1-2, baud rates 9600 and 19200, wait 40 ms",
         "Bus scan ended: scanned 2 addresses, baud rates 9600 and 19200"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rates);
        ui().txtMonitor->clearToBlank();
        script[probe(1)] = {{withCrc({1, 0x03, 0x0A, 0, 5, 0, 215, 0x12, 0x34, 0, 0, 0, 2}), 20}};
        script[typesRead(1)] = {{withCrc({1, 0x03, 0x08, 0, 3, 0, 0, 0, 1, 0, 2}), 20}};
        setRange(1, 2, 40);
        control<QLineEdit>("rates")->setText(QString::fromLatin1(c.rates));
        QSignalSpy finished(&scan(), &ScanWindow::finished);
        control<QPushButton>("start")->click();
        ASSERT_TRUE(runUntilFinished(finished));
        QStringList log = monitorLines();
        for (QString &line : log)
            line = line.trimmed();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.started))) << log.join('\n').toStdString();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &line) {
            return line.startsWith(QLatin1String("Bus scan: station 1 (9600): "));
        })) << log.join('\n').toStdString();
        const QString ended = QString::fromLatin1(c.ended) + ", found ";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [&ended](const QString &line) { return line.startsWith(ended); }))
            << log.join('\n').toStdString();
    }
}

// A station found at another rate than the port's: its address, the rate it answers at and the
// reopen it needs in the monitor box, and that rate offered for the next open, never forced.
TEST_F(ScanWindowTest, ADoubleClickOnAStationAtAnotherRateOffersThatRateForTheNextOpen)
{
    open();
    script[probe(3)] = {{withCrc({3, 0x03, 0x0A, 0, 5, 0, 215, 0x12, 0x34, 0, 0, 0, 2}), 20},
                        {withCrc({3, 0x03, 0x0A, 0, 6, 0, 215, 0x12, 0x34, 0, 0, 0, 2}), 20}};
    script[typesRead(3)] = {{withCrc({3, 0x03, 0x08, 0, 3, 0, 0, 0, 1, 0, 2}), 20},
                            {withCrc({3, 0x03, 0x08, 0, 3, 0, 0, 0, 1, 0, 2}), 20}};
    setRange(3, 3, 40);
    control<QLineEdit>("rates")->setText("9600,19200");
    QSignalSpy finished(&scan(), &ScanWindow::finished);
    control<QPushButton>("start")->click();
    ASSERT_TRUE(runUntilFinished(finished));
    auto *table = control<QTableWidget>("stations");
    ASSERT_EQ(table->rowCount(), 2);
    ASSERT_EQ(row(1).mid(0, 2), (QStringList{"3", "19200"}));

    const QString said =
        "站 3 在波特率 19200 应答 (停止位 1, 校验 None); 串口现为 9600, 须关闭后以 19200 重新打开";
    const struct {
        int row;
        bool answer;
        bool asked;
        const char *nextRate;
    } cases[] = {
        {0, true, false, "9600"}, // the port's own rate: the address alone
        {1, false, true, "9600"}, // declined: the list keeps the port's rate
        {1, true, true, "19200"}, // accepted: the next open uses 19200
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        QStringList questions;
        window->ask = [&](const QString &question) {
            questions << question;
            return c.answer;
        };
        ui().Combt->setCurrentText("9600");
        ui().Slaveaddr->setText("1");
        const qsizetype before = monitorLines().count(said);
        table->scrollToItem(table->item(c.row, 0));
        const QRect cell = table->visualItemRect(table->item(c.row, ScanWindow::Address));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(ui().Slaveaddr->text(), "3");
        EXPECT_EQ(monitorLines().count(said), before + (c.asked ? 1 : 0))
            << window->monitorText().toStdString();
        EXPECT_EQ(questions,
                  c.asked ? QStringList{"下次打开串口时使用波特率 19200 吗?"} : QStringList{});
        EXPECT_EQ(ui().Combt->currentText(), c.nextRate);
        EXPECT_FALSE(ui().Combt->isEnabled()); // still open at 9600
    }
}

// A gateway sets its line's rate: each address is asked once whatever rates are given, and no
// rate is named, in the table, the log, the copy, the export or on a double-click.
TEST_F(ScanWindowTest, ThroughAGatewayEachAddressIsAskedOnceAndNoRateIsNamed)
{
    fp.serial.setGateways({1});
    open();
    control<QLineEdit>("rates")->setText("9600,19200");
    ASSERT_TRUE(scanStation3(0x12, 0x34));
    EXPECT_EQ(sendTimes(probe(3)).size(), 1u);
    auto *table = control<QTableWidget>("stations");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(row(0).mid(0, 3), (QStringList{"3", "由网关设定", "4660"}));
    const QStringList log = monitorLines();
    for (const char *line :
         {"总线扫描开始: 地址 3-3, 波特率 由网关设定, 等待 40 ms",
          "总线扫描: 站 3 (由网关设定): ID 4660, 9600 1.0 EVEN, 4~20mA 0~10V 2~10V 0~20mA",
          "总线扫描结束: 扫描了 1 个地址, 找到 1 个站: 3"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\nlog:\n"
                                                           << log.join('\n').toStdString();
    const QStringList copied = scan().tableText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_TRUE(copied[1].startsWith("3\tgateway\tfound\t4660\t")) << copied[1].toStdString();
    EXPECT_TRUE(copied[1].endsWith("\t3-3\tgateway\tyes")) << copied[1].toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(scan().exportCsv(dir.filePath("scan.csv")));
    QFile file(dir.filePath("scan.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    EXPECT_TRUE(csv.contains("\r\n3,gateway,found,4660,")) << csv.toStdString();

    // A double-click gives the address alone: no rate to reopen at.
    window->ask = [](const QString &) { return true; };
    ui().Slaveaddr->setText("1");
    const qsizetype before = monitorLines().size();
    const QRect cell = table->visualItemRect(table->item(0, ScanWindow::Address));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ui().Slaveaddr->text(), "3");
    EXPECT_EQ(monitorLines().size(), before) << window->monitorText().toStdString();
}

TEST_F(ScanWindowTest, StopEndsTheScanAfterTheExchangeOnTheLineAndAClosedPortRefusesToStart)
{
    auto *status = control<QLabel>("status");
    control<QPushButton>("start")->click();
    EXPECT_EQ(status->text(), "串口未打开");
    EXPECT_FALSE(scan().scanning());

    open();
    // One bad entry refuses the whole list, although 9600 before it is valid.
    control<QLineEdit>("rates")->setText("9600,12345");
    control<QPushButton>("start")->click();
    EXPECT_TRUE(status->text().startsWith("波特率 \"12345\" 无效")) << status->text().toStdString();
    EXPECT_FALSE(scan().scanning());

    control<QLineEdit>("rates")->setText("");
    setRange(1, 247, 40);
    QSignalSpy finished(&scan(), &ScanWindow::finished);
    control<QPushButton>("start")->click();
    ASSERT_TRUE(scan().scanning());
    while (control<QProgressBar>("progress")->value() < 5)
        fp.clock.advance(10);
    control<QPushButton>("stop")->click();
    // The remaining 242 addresses at 40 ms each would take 9680 ms, so ending within 1000 ms shows
    // that the rest was skipped.
    ASSERT_TRUE(runUntilFinished(finished, 1000));
    EXPECT_FALSE(finished.front().front().toBool());
    // Five addresses were done when stop was clicked, and one more request may already have been
    // on the line.
    EXPECT_LE(written.size(), 6u);
    EXPECT_TRUE(status->text().startsWith("总线扫描已停止: 扫描了 "))
        << status->text().toStdString();
    EXPECT_TRUE(control<QPushButton>("start")->isEnabled());
    EXPECT_FALSE(window->exchangeGate()->jobRuns());
}

// A gateway that closes mid-scan (or an adapter pulled) ends the scan at once and says so: the
// rest of the line was not scanned, which an empty result would hide.
TEST_F(ScanWindowTest, ALostConnectionEndsTheScanAndSaysSo)
{
    open();
    setRange(1, 247, 40);
    QSignalSpy finished(&scan(), &ScanWindow::finished);
    control<QPushButton>("start")->click();
    while (control<QProgressBar>("progress")->value() < 5)
        fp.clock.advance(10);
    fp.serial.setLost(1);
    // Taken after the loss, so that at most the one request already due can follow.
    const std::size_t sent = written.size();
    ASSERT_TRUE(runUntilFinished(finished, 1000));
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_LE(written.size(), sent + 1);
    const QString status = control<QLabel>("status")->text();
    EXPECT_TRUE(status.startsWith("总线扫描中断, 连接已断开: 扫描了 ")) << status.toStdString();
    EXPECT_TRUE(window->monitorText().contains("连接已断开"));
    EXPECT_FALSE(window->exchangeGate()->jobRuns());
}

TEST_F(ScanWindowTest, OpensFromTheMonitorBoxMenuAndItsShortcut)
{
    auto *box = qobject_cast<MonitorBox *>(ui().txtMonitor);
    ASSERT_TRUE(box);
    // The caller owns the menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(box->createContextMenu());
    QAction *action = menu->findChild<QAction *>("busScan");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), "总线扫描...");
    EXPECT_EQ(action->shortcut(), QKeySequence(QKeyCombination(Qt::CTRL, Qt::Key_B)));
    // Asked of the main window directly, because scan() would open the window itself and hide a
    // menu entry that does nothing.
    EXPECT_FALSE(window->busScan());
    action->trigger();
    ASSERT_TRUE(window->busScan());
    EXPECT_TRUE(window->busScan()->isVisible());
    EXPECT_EQ(window->busScan()->windowTitle(), "总线扫描");

    // The menu is built on request, so its action's key cannot work while no menu exists. A
    // QShortcut under the main window has to carry the same key.
    bool shortcut = false;
    for (QShortcut *s : window->findChildren<QShortcut *>())
        shortcut |= s->key() == QKeySequence(QKeyCombination(Qt::CTRL, Qt::Key_B));
    EXPECT_TRUE(shortcut);
}

} // namespace
