// The report window on the main window's open port, in virtual time: what it refuses before
// anything is sent, and the last scan's stations taken only on the port and line it ran on, with
// what else the scan found.

#include "app/ReportWindow.h"

#include "ScriptedWindow.h"
#include "app/Language.h"
#include "app/ScanWindow.h"
#include "commission/CommissionResult.h"
#include "linetest/LineTestResult.h"
#include "loopcheck/LoopCheckResult.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

namespace
{

using ScriptedModule::withCrc;

// Each test drives the report window as a user would: it fills the controls found by object name,
// calls start(), then moves the virtual clock until finished() is emitted. The replies set up in
// script stand for the modules on the line, and written collects what goes out, so an empty
// written after the clock has moved shows that a refusal came before any request.
class ReportWindowTest : public ScriptedWindow
{
protected:
    // The window opens on first use, and control() and status() come through here too, so a test
    // can set a field without opening anything first. The output starts as r.pdf in the test's
    // folder; the tests that look into the report read r.json beside it.
    ReportWindow &report()
    {
        if (!reportWindow) {
            reportWindow = window->openReport();
            // control() calls report() again. That ends at once because reportWindow is already
            // set; with the assignment after this line the two would call each other without end.
            control<QLineEdit>("output")->setText(dir.filePath("r.pdf"));
        }
        return *reportWindow;
    }
    // findChild() gives null when no child has this name and this type, and most callers use the
    // result unchecked, so the object names in the window and the names here must change together.
    template <typename T> T *control(const char *name) { return report().findChild<T *>(name); }
    QString status() { return control<QLabel>("status")->text(); }
    // A result's JSON file in the test's folder.
    QString save(const QString &name, const QJsonObject &json)
    {
        // The file is closed when this object goes at the return, so the JSON is complete on disk
        // before the window opens it. The returned name is the full path, which the window's file
        // fields take as it is.
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(json).toJson());
        return file.fileName();
    }

    // A scan of 1-12 at 9600 that finds station 3 and two modules at 9.
    void scanTheLine()
    {
        // The probe reads 5 registers from 0x001F, so the reply carries 0x0A = 10 data bytes. The
        // third register, 0x12 0x34, is the identifier: 0x1234 = 4660.
        script[withCrc({3, 0x03, 0x00, 0x1F, 0x00, 0x05})] = {
            {withCrc({3, 0x03, 0x0A, 0, 5, 0, 215, 0x12, 0x34, 0, 0, 0, 2}), 20}};
        // Once a probe is answered the scan reads 4 more registers from 0x00C8. The 8 data bytes
        // give 3, 0, 1 and 2, one type for each channel.
        script[withCrc({3, 0x03, 0x00, 0xC8, 0x00, 0x04})] = {
            {withCrc({3, 0x03, 0x08, 0, 3, 0, 0, 0, 1, 0, 2}), 20}};
        // The CRC is worked out for the unchanged frame, and the byte is altered only afterwards.
        // Altered before withCrc(), the frame would be valid and station 9 would count as found.
        ByteArray garbled = withCrc({9, 0x03, 0x0A, 0, 5, 0, 215, 0x10, 0x01, 0, 0, 0, 0});
        // Byte 8 is the identifier's low byte, after address, function, count and five data bytes.
        // 0x01 & 0x02 = 0x00, as when modules with 0x1001 and 0x1002 drive the line together, and
        // the CRC no longer fits.
        garbled[8] &= 0x02;
        script[withCrc({9, 0x03, 0x00, 0x1F, 0x00, 0x05})] = {{garbled, 20}};
        ScanWindow *scan = window->openBusScan();
        scan->findChild<QSpinBox *>("from")->setValue(1);
        scan->findChild<QSpinBox *>("to")->setValue(12);
        // The wait of 40 ms is longer than the 20 ms the scripted replies take, so none of them
        // counts as late. The addresses without a script entry stay silent.
        scan->findChild<QSpinBox *>("wait")->setValue(40);
        QSignalSpy finished(scan, &ScanWindow::finished);
        ASSERT_TRUE(scan->start());
        ASSERT_TRUE(runUntil(finished));
    }

    // Steps the virtual clock by 10 ms until the signal has come, and returns false after maxMs so
    // that a run that never ends fails the test instead of hanging it. The spy has to exist before
    // start(), or a signal emitted early is missed.
    bool runUntil(QSignalSpy &finished, int maxMs = 60000)
    {
        for (int t = 0; t < maxMs && finished.isEmpty(); t += 10)
            fp.clock.advance(10);
        return !finished.isEmpty();
    }

    // The folder is removed with the fixture, and each test gets its own fixture, so r.pdf and
    // r.json never carry over from one test to the next.
    QTemporaryDir dir;
    ReportWindow *reportWindow = nullptr;
};

// Any module answers a read of station 0, so nothing it says would be that station's.
TEST_F(ReportWindowTest, StationZeroIsRefusedBeforeAnythingIsSent)
{
    open();
    // The zero comes once from the address field and once from inside a list. In the second case
    // the address field holds 1, so only the list can cause the refusal.
    for (const auto &[source, address, list] :
         {std::tuple{ReportWindow::Address, "0", ""}, std::tuple{ReportWindow::List, "1", "1,0"}}) {
        ui().Slaveaddr->setText(address);
        control<QComboBox>("source")->setCurrentIndex(source);
        control<QLineEdit>("stations")->setText(list);
        written.clear();
        EXPECT_FALSE(report().start()) << address << " " << list;
        EXPECT_FALSE(report().running());
        // A request put off by a timer would go out in these 2 seconds, so the check covers more
        // than what start() sends directly.
        fp.clock.advance(2000);
        EXPECT_TRUE(written.empty()) << address << " " << list;
        EXPECT_FALSE(status().isEmpty());
    }
}

// In English the list of stations reads apart from the count of samples, each by its number.
TEST_F(ReportWindowTest, TheEnglishStartLineTellsTheStationsFromTheSamples)
{
    AppLanguage::install(Language::English);
    open();
    // The sample count is the time divided by the interval: 0.1 / 0.1 gives 1 and 0.3 / 0.1 gives
    // 3. In doubles the second quotient falls just below 3, so a count that cut off the fraction
    // would show 2.
    const struct {
        const char *stations;
        double seconds;
        const char *shown;
    } cases[] = {
        {"1", 0.1, "station 1; 1 sample, every 0.1 s"},
        {"1,3", 0.3, "stations 1, 3; 3 samples, every 0.1 s"},
    };
    control<QComboBox>("source")->setCurrentIndex(ReportWindow::List);
    control<QDoubleSpinBox>("interval")->setValue(0.1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stations);
        control<QLineEdit>("stations")->setText(QString::fromLatin1(c.stations));
        control<QDoubleSpinBox>("seconds")->setValue(c.seconds);
        control<QLineEdit>("output")->setText(dir.filePath(QString::number(c.seconds) + ".pdf"));
        // A new spy for each case: one kept from the first report would still hold its signal, and
        // runUntil() would return before the second had run.
        QSignalSpy finished(&report(), &ReportWindow::finished);
        ASSERT_TRUE(report().start()) << status().toStdString();
        // Read before the clock moves, because the progress of the stations later replaces this
        // line.
        EXPECT_EQ(status(), QStringLiteral("Writing the report: ") + QString::fromLatin1(c.shown));
        ASSERT_TRUE(runUntil(finished));
    }
    // Back to Chinese, the language in which the other tests compare their texts.
    AppLanguage::install(Language::Chinese);
}

// The count reads beside the bar, where the edge of its filled part cannot cut it in two;
// nothing to count before the first report.
TEST_F(ReportWindowTest, TheCountReadsBesideTheBar)
{
    open();
    control<QComboBox>("source")->setCurrentIndex(ReportWindow::List);
    control<QLineEdit>("stations")->setText("1");
    control<QDoubleSpinBox>("interval")->setValue(0.1);
    control<QDoubleSpinBox>("seconds")->setValue(0.2);
    auto *bar = control<QProgressBar>("progress");
    auto *count = control<QLabel>("progressCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), "");
    QSignalSpy finished(&report(), &ReportWindow::finished);
    ASSERT_TRUE(report().start()) << status().toStdString();
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(count->text(), QStringLiteral("0 / %1").arg(bar->maximum()));
    ASSERT_TRUE(runUntil(finished));
    EXPECT_GT(bar->maximum(), 1);
    // arg() fills both places marked %1 with the same number, so at the end the count must equal
    // the maximum.
    EXPECT_EQ(count->text(), QStringLiteral("%1 / %1").arg(bar->maximum()));
}

TEST_F(ReportWindowTest, TheLastScansStationsOnlyOnItsPortAndLineWithWhatElseItFound)
{
    open();
    scanTheLine();
    control<QComboBox>("source")->setCurrentIndex(ReportWindow::LastScan);
    control<QDoubleSpinBox>("seconds")->setValue(0.2);
    control<QDoubleSpinBox>("interval")->setValue(0.1);
    QSignalSpy finished(&report(), &ReportWindow::finished);
    ASSERT_TRUE(report().start()) << status().toStdString();
    ASSERT_TRUE(runUntil(finished));
    QFile file(dir.filePath("r.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    // Only station 3 gave a valid answer, so it alone is reported; the garbled 9 goes into the
    // separate "line" list.
    ASSERT_EQ(json["stations"].toArray().size(), 1);
    EXPECT_EQ(json["stations"].toArray()[0].toObject()["station"].toInt(), 3);
    const QJsonArray line = json["line"].toArray();
    ASSERT_EQ(line.size(), 1);
    EXPECT_EQ(line[0].toObject()["station"].toInt(), 9);
    EXPECT_EQ(line[0].toObject()["finding"].toString(), "garbled: wrong CRC");

    // The port opened again with other parity: the scan's stations are another line's.
    ui().cmdClosePort->click();
    ui().Parity->setCurrentIndex(2);
    open();
    // The scan and the first report have already sent requests, which must not count against this
    // refusal.
    written.clear();
    control<QLineEdit>("output")->setText(dir.filePath("other.pdf"));
    EXPECT_FALSE(report().start());
    EXPECT_EQ(status(),
              "上次扫描在 COM1 8N1 上进行, 现在是 COM1 8E1; 请在此串口和线路上重新扫描总线");
    fp.clock.advance(2000);
    EXPECT_TRUE(written.empty());
}

// The source is left as the window opens with it, which reports station 1 alone. The file expects
// stations 1 and 5, so 5 gets a row of its own after the reported one.
TEST_F(ReportWindowTest, AStationExpectedAndNotReportedIsListedAsAFail)
{
    open();
    QFile expectations(dir.filePath("e.ini"));
    ASSERT_TRUE(expectations.open(QIODevice::WriteOnly));
    expectations.write("[1]\nexpect.ch1 = 0 +- 100\n[5]\nexpect.ch1 = 0 +- 100\n");
    // Closing writes out the buffered text; the window reads the file by its name.
    expectations.close();
    control<QLineEdit>("expect")->setText(expectations.fileName());
    QSignalSpy finished(&report(), &ReportWindow::finished);
    ASSERT_TRUE(report().start()) << status().toStdString();
    ASSERT_TRUE(runUntil(finished));
    auto *table = control<QTableWidget>("verdicts");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, ReportWindow::Station)->text(), "5");
    EXPECT_EQ(table->item(1, ReportWindow::Verdict)->text(), "期望但未找到: 不合格 FAIL");
    EXPECT_TRUE(window->monitorText().contains("调试报告: 站 5: 期望但未找到: 不合格 FAIL"));
}

// A loop check done earlier stands for its station's readings: none is sampled, the table says
// so; a file of a station not reported is refused before anything is sent.
TEST_F(ReportWindowTest, ALoopCheckFileStandsForItsStationsReadings)
{
    open();
    const auto loopCheckFile = [&](int station) {
        LoopCheck::Result result;
        result.at = QDateTime::currentDateTime();
        result.station = station;
        result.channels.push_back({});
        return save(QStringLiteral("check%1.json").arg(station), result.toJson());
    };
    control<QLineEdit>("loopCheck")->setText(loopCheckFile(5));
    EXPECT_FALSE(report().start());
    EXPECT_TRUE(status().contains("is the loop check of station 5, which is not reported"))
        << status().toStdString();
    fp.clock.advance(2000);
    EXPECT_TRUE(written.empty());

    control<QLineEdit>("loopCheck")->setText(loopCheckFile(1));
    QSignalSpy finished(&report(), &ReportWindow::finished);
    ASSERT_TRUE(report().start()) << status().toStdString();
    ASSERT_TRUE(runUntil(finished));
    // Only the read that samples the channels is ruled out here, not every request.
    EXPECT_TRUE(sendTimes(ScriptedModule::ReadAll).empty());
    auto *table = control<QTableWidget>("verdicts");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, ReportWindow::Answered)->text(), "回路校验");
    QFile json(dir.filePath("r.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject station =
        QJsonDocument::fromJson(json.readAll()).object()["stations"].toArray()[0].toObject();
    // The report names the file without its folder.
    EXPECT_EQ(station["loop_check"].toObject()["file"].toString(), "check1.json");
}

// A line test and a bring-up done earlier go into the report, checked as kt40ctl checks them
// before anything is sent; the table ends with their verdicts.
TEST_F(ReportWindowTest, ALineTestAndABringUpFileGoIntoTheReport)
{
    open();
    const auto lineTestOf = [](int station, const QString &port) {
        LineTest::Result result;
        result.port = port;
        result.rates = {9600};
        LineTest::RateResult rate;
        rate.rate = 9600;
        rate.sent = rate.answered = 100;
        // One count for each edge, all zero: the size follows the edges, so a change to them needs
        // no change here.
        rate.histogram.assign(LineTest::histogramEdgesMs().size(), 0);
        result.stations.push_back({station, {rate}, 9600});
        return result.toJson();
    };
    const auto bringUpOf = [](int station, const QString &port) {
        Commission::Result result;
        result.port = port;
        Commission::StationRow row;
        row.station = station;
        row.outcome = Commission::Outcome::Failed;
        row.reason = "does not answer at 1 at 9600 baud after its restart";
        // The tag belongs to channel 2, counted from 1, and is looked for below at index 1 of the
        // station's channels.
        row.tags = {{2, "FT-102"}};
        result.stations.push_back(row);
        return result.toJson();
    };
    // Each case leaves the other field empty, so only one file can be the reason. The first has
    // the right port and the wrong station, the second the right station and the wrong port.
    const struct {
        QString lineTest;
        QString bringUp;
        QString why;
    } refusals[] = {
        {save("lt5.json", lineTestOf(5, "COM1")),
         {},
         "通信测试文件不能使用, 未发送任何请求:\n" + dir.filePath("lt5.json") +
             " tested station 5, which is not reported"},
        {{},
         save("bu-com3.json", bringUpOf(1, "COM3")),
         "批量调试文件不能使用, 未发送任何请求:\n" + dir.filePath("bu-com3.json") +
             " is a bring-up on COM3, this report is on COM1"},
    };
    for (const auto &refusal : refusals) {
        control<QLineEdit>("lineTest")->setText(refusal.lineTest);
        control<QLineEdit>("commission")->setText(refusal.bringUp);
        EXPECT_FALSE(report().start());
        EXPECT_EQ(status(), refusal.why);
        fp.clock.advance(2000);
        EXPECT_TRUE(written.empty());
    }

    control<QLineEdit>("lineTest")->setText(save("lt.json", lineTestOf(1, "COM1")));
    control<QLineEdit>("commission")->setText(save("bu.json", bringUpOf(1, "COM1")));
    QSignalSpy finished(&report(), &ReportWindow::finished);
    ASSERT_TRUE(report().start()) << status().toStdString();
    ASSERT_TRUE(runUntil(finished));
    auto *table = control<QTableWidget>("verdicts");
    // One row for the reported station, then the line test and the bring-up. The failed bring-up
    // shows as a verdict and does not keep the report from being written.
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, ReportWindow::Station)->text(), "通信测试");
    EXPECT_EQ(table->item(1, ReportWindow::Verdict)->text(), "合格 PASS");
    EXPECT_EQ(table->item(2, ReportWindow::Station)->text(), "批量调试");
    EXPECT_EQ(table->item(2, ReportWindow::Verdict)->text(), "不合格 FAIL");
    EXPECT_TRUE(window->monitorText().contains("调试报告: 批量调试: 不合格 FAIL"));
    QFile json(dir.filePath("r.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject content = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(content["line_test"].toObject()["file"].toString(), "lt.json");
    EXPECT_EQ(content["bring_up"].toObject()["file"].toString(), "bu.json");
    const QJsonObject station = content["stations"].toArray()[0].toObject();
    EXPECT_EQ(station["channels"].toArray()[1].toObject()["tag"].toString(), "FT-102");
}

// The connection goes during station 3 of 1-3: the window writes what was measured, and says so.
TEST_F(ReportWindowTest, ALostConnectionWritesWhatWasMeasured)
{
    open();
    control<QComboBox>("source")->setCurrentIndex(ReportWindow::List);
    control<QLineEdit>("stations")->setText("1-3");
    QSignalSpy finished(&report(), &ReportWindow::finished);
    ASSERT_TRUE(report().start()) << status().toStdString();
    // Stops at the moment station 3 is being read, since the connection has to go during that
    // read. The assertion after the loop catches the case where 10 seconds pass without getting
    // there.
    for (int t = 0; t < 10000 && status() != "正在读取站 3"; t += 10)
        fp.clock.advance(10);
    ASSERT_EQ(status(), "正在读取站 3");
    fp.serial.setLost(1);
    // The limit of 1 second makes sure the loss itself ends the report.
    ASSERT_TRUE(runUntil(finished, 1000));
    // The signal carries true although the report is incomplete, because a file was written.
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(report().writtenPdf(), dir.filePath("r.pdf"));
    EXPECT_TRUE(window->monitorText().contains("调试报告中断, 连接已断开; 未完成的报告已保存到 " +
                                               QDir::toNativeSeparators(dir.filePath("r.pdf"))));
    QFile file(dir.filePath("r.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json["incomplete"].toString(), "connection lost at station 3");
    const QJsonArray stations = json["stations"].toArray();
    ASSERT_EQ(stations.size(), 3);
    // No module is scripted, so station 1 had its full chance and gave no answer, while station 3
    // was cut off. The report must keep the two apart.
    EXPECT_EQ(stations[0].toObject()["verdict"].toString(), "NO ANSWER");
    EXPECT_EQ(stations[2].toObject()["verdict"].toString(), "INCOMPLETE");
}

} // namespace
