// The line test window on the main window's open port, in virtual time, against modules whose
// faults the test chooses per station and rate: the counts table, the histogram of the station
// chosen, the hints, stop, what it refuses before anything is sent, the result's file, the way in.

#include "app/LineTestWindow.h"

#include "ScriptedWindow.h"
#include "app/MonitorBox.h"
#include "app/ScanWindow.h"
#include "app/TurnaroundChart.h"
#include "frames/ExchangeGate.h"
#include "frames/LineJobRunner.h"
#include "live/ChannelSample.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <set>
#include <sys/stat.h>

namespace
{

using ScriptedModule::withCrc;

// What a module does with its n-th request (from 1) at a rate.
enum class Fault { None, NoReply, BadCrc, Exception, Garbled, Late };

struct Module {
    int delayMs = 40; // from the request's write until the whole reply is in
    std::function<Fault(int rate, int n)> fault = [](int, int) { return Fault::None; };
};

class LineTestWindowTest : public ScriptedWindow
{
protected:
    static constexpr int WaitMs = 100;

    LineTestWindowTest()
    {
        // Bytes are read as they arrive, so that a turnaround is seen to the tick.
        fp.serial.setWakes(true);
        // A read of holding registers at a station of modules: its registers read 0.
        fp.serial.setResponder([this](int port, const ByteArray &request) {
            written.push_back({fp.clock.now(), request});
            const auto found = modules.find(request[0]);
            if (request.size() != 8 || request[1] != 0x03 || found == modules.end())
                return;
            const int rate = fp.serial.sio_getbaud(port);
            const Fault fault = found->second.fault(rate, ++asked[{request[0], rate}]);
            ByteArray reply{request[0], 0x03, static_cast<std::uint8_t>(2 * request[5])};
            reply.resize(reply.size() + 2 * request[5], 0);
            reply = withCrc(reply);
            int delay = found->second.delayMs;
            switch (fault) {
            case Fault::None:
                break;
            case Fault::NoReply:
                return;
            case Fault::BadCrc:
                reply.back() ^= 0x01;
                break;
            case Fault::Exception:
                reply = withCrc({request[0], 0x83, 0x02});
                break;
            case Fault::Garbled: // bytes that are no frame of this reply: another station's
                reply[0] &= 0x06;
                break;
            case Fault::Late:
                delay = WaitMs + 50;
                break;
            }
            later(delay, [this, port, reply] { fp.serial.feed(port, reply); });
        });
    }

    LineTestWindow &test()
    {
        if (!testWindow) {
            testWindow = window->openLineTest();
            control<QSpinBox>("wait")->setValue(WaitMs);
        }
        return *testWindow;
    }
    template <typename T> T *control(const char *name) { return test().findChild<T *>(name); }
    QString status() { return control<QLabel>("status")->text(); }

    bool runUntilFinished(QSignalSpy &finished, int maxMs = 600000)
    {
        for (int t = 0; t < maxMs && finished.isEmpty(); t += 10)
            fp.clock.advance(10);
        return !finished.isEmpty();
    }

    // Tests stations at rates, count requests each, to the end.
    bool runTest(const QString &stations, const QString &rates, int count)
    {
        control<QLineEdit>("stations")->setText(stations);
        control<QLineEdit>("rates")->setText(rates);
        control<QSpinBox>("count")->setValue(count);
        QSignalSpy finished(&test(), &LineTestWindow::finished);
        control<QPushButton>("start")->click();
        return runUntilFinished(finished);
    }

    // The table's rows by station and rate: the cells of each.
    std::map<std::pair<int, int>, std::vector<std::string>> rows()
    {
        std::map<std::pair<int, int>, std::vector<std::string>> shown;
        auto *table = control<QTableWidget>("counts");
        int station = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            std::vector<std::string> cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells.push_back(table->item(r, c) ? table->item(r, c)->text().toStdString() : "");
            // A station's cell spans its rates' rows.
            if (!cells[LineTestWindow::Station].empty())
                station = std::stoi(cells[LineTestWindow::Station]);
            shown[{station, std::stoi(cells[LineTestWindow::Rate])}] = cells;
        }
        return shown;
    }

    std::map<std::uint8_t, Module> modules;
    std::map<std::pair<int, int>, int> asked; // requests by station and rate
    LineTestWindow *testWindow = nullptr;
};

TEST_F(LineTestWindowTest, TheTableCountsWhatEachStationDidAndTheChartDrawsItsTurnarounds)
{
    const auto every = [](int k, Fault fault, int onlyAt = 0) {
        return [=](int rate, int n) {
            return (onlyAt == 0 || rate == onlyAt) && n % k == 0 ? fault : Fault::None;
        };
    };
    const struct {
        std::uint8_t station;
        Module module;
        Fault fault; // the column it shows in
        int every;   // how often, at the rates it names
        std::vector<int> faultyAt;
        const char *fastestClean;
    } cases[] = {
        {3, {40, every(1, Fault::None)}, Fault::None, 0, {}, "19200"},
        {5, {50, every(4, Fault::NoReply)}, Fault::NoReply, 4, {9600, 19200}, "-"},
        {7, {45, every(5, Fault::BadCrc, 19200)}, Fault::BadCrc, 5, {19200}, "9600"},
        {9, {40, every(10, Fault::Exception, 9600)}, Fault::Exception, 10, {9600}, "19200"},
        {11, {40, every(3, Fault::Garbled)}, Fault::Garbled, 3, {9600, 19200}, "-"},
        {13, {40, every(7, Fault::Late)}, Fault::Late, 7, {9600, 19200}, "-"},
    };
    constexpr int Count = 20;
    QStringList stations;
    for (const auto &c : cases) {
        modules[c.station] = c.module;
        stations << QString::number(c.station);
    }
    stations << "15"; // nobody there
    open();
    ASSERT_TRUE(runTest(stations.join(','), "9600,19200", Count)) << status().toStdString();

    const auto shown = rows();
    ASSERT_EQ(shown.size(), 2 * (std::size(cases) + 1));
    const std::map<Fault, int> columns{{Fault::NoReply, LineTestWindow::NoReply},
                                       {Fault::BadCrc, LineTestWindow::CrcErrors},
                                       {Fault::Exception, LineTestWindow::Exceptions},
                                       {Fault::Garbled, LineTestWindow::Garbled},
                                       {Fault::Late, LineTestWindow::Late}};
    for (const auto &c : cases)
        for (const int rate : {9600, 19200}) {
            SCOPED_TRACE(testing::Message() << "station " << int(c.station) << " at " << rate);
            const std::vector<std::string> cells = shown.at({c.station, rate});
            const bool faulty =
                std::find(c.faultyAt.begin(), c.faultyAt.end(), rate) != c.faultyAt.end();
            const int failed = faulty ? Count / c.every : 0;
            EXPECT_EQ(cells[LineTestWindow::Sent], std::to_string(Count));
            EXPECT_EQ(cells[LineTestWindow::Answered], std::to_string(Count - failed));
            for (const auto &[fault, column] : columns)
                EXPECT_EQ(cells[column], std::to_string(fault == c.fault ? failed : 0)) << column;
            EXPECT_EQ(cells[LineTestWindow::ErrorRate],
                      LineTest::errorRateText(failed, Count).toStdString());
            // A module answers after its own delay: the turnarounds differ by as much.
            const std::vector<std::string> reference = shown.at({3, rate});
            EXPECT_EQ(std::stoi(cells[LineTestWindow::TurnaroundMedian]) -
                          std::stoi(reference[LineTestWindow::TurnaroundMedian]),
                      c.module.delayMs - cases[0].module.delayMs);
            EXPECT_LE(std::stoi(cells[LineTestWindow::TurnaroundMin]),
                      std::stoi(cells[LineTestWindow::TurnaroundMax]));
        }
    // Silent at a rate: given up after its first requests, the table says the rest went unsent.
    const std::vector<std::string> nobody = shown.at({15, 19200});
    EXPECT_EQ(nobody[LineTestWindow::Sent], "5 (其余未发)");
    EXPECT_EQ(nobody[LineTestWindow::NoReply], "5");
    EXPECT_EQ(nobody[LineTestWindow::TurnaroundMedian], "-");
    // The fastest clean rate stands on a station's first row.
    const auto fastest = [&](int station) {
        return shown.at({station, 9600})[LineTestWindow::FastestClean];
    };
    for (const auto &c : cases)
        EXPECT_EQ(fastest(c.station), c.fastestClean) << int(c.station);
    EXPECT_EQ(fastest(15), "-");

    // Each station chosen, its bars hold every answered request at each rate.
    auto *choice = control<QComboBox>("chartStation");
    ASSERT_EQ(choice->count(), static_cast<int>(std::size(cases)) + 1);
    auto *chart = test().findChild<TurnaroundChart *>();
    // A station's second row, clicked, chooses it too.
    auto *table = control<QTableWidget>("counts");
    // Measured on the wire, as the gateway's round trip is not.
    EXPECT_EQ(chart->xAxis->label(), "应答时间 (ms)");
    EXPECT_TRUE(table->horizontalHeaderItem(LineTestWindow::TurnaroundMin)
                    ->toolTip()
                    .startsWith("应答时间: 请求最后一个字节"));
    const QRect cell = table->visualItemRect(table->item(5, LineTestWindow::Sent));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(choice->currentData().toInt(), 7);
    for (const auto &c : cases) {
        choice->setCurrentIndex(choice->findData(c.station));
        ASSERT_EQ(chart->plottableCount(), 2) << int(c.station);
        for (int p = 0; p < chart->plottableCount(); ++p) {
            auto *bars = qobject_cast<QCPBars *>(chart->plottable(p));
            ASSERT_TRUE(bars);
            double total = 0;
            for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
                total += it->value;
            EXPECT_EQ(total, std::stoi(shown.at(
                                 {c.station, bars->name().toInt()})[LineTestWindow::Answered]))
                << int(c.station) << " " << bars->name().toStdString();
        }
    }

    // The garbled station's hint; every hint with its evidence in the window's language.
    const QString hints = control<QTextBrowser>("hints")->toPlainText();
    const QString shared =
        "站 11: " + LineTest::Hint{LineTest::Hint::Kind::SharedAddress, 11, {}}.textTranslated();
    EXPECT_TRUE(hints.contains(shared + "\n依据: ")) << hints.toStdString();
    ASSERT_TRUE(test().result());
    for (const LineTest::Hint &hint : test().result()->hints) {
        EXPECT_TRUE(hints.contains("依据: " + hint.evidenceTranslated())) << hints.toStdString();
        EXPECT_FALSE(hints.contains(hint.evidence)) << hint.evidence.toStdString();
    }

    // The monitor box has the test's start, each station and its end, not its requests.
    const QString log = window->monitorText();
    EXPECT_TRUE(log.contains("通信测试开始: 站 3, 5, 7, 9, 11, 13, 15; 波特率 9600, 19200"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("通信测试: 站 7: 9600 20/20, 19200 16/20; 最快无错速率 9600"))
        << log.toStdString();
    EXPECT_TRUE(status().startsWith("通信测试结束: 7 个站")) << status().toStdString();
    EXPECT_TRUE(status().contains("从未应答: 站 15")) << status().toStdString();
    EXPECT_TRUE(status().contains("; 站 15 在 9600, 19200 毫无应答, 其余请求未发送"))
        << status().toStdString();
    EXPECT_FALSE(log.contains("发送: ")) << "a request was logged";
    EXPECT_TRUE(window->lineJobs()->appendMonitor) << "the runner's log stayed off";
    EXPECT_FALSE(window->exchangeGate()->jobRuns());
    EXPECT_TRUE(control<QPushButton>("save")->isEnabled());
}

// "先扫描总线": the stations a bus scan of the range finds are tested, and only those; the
// progress says the scan runs first. The list keeps its own text meanwhile.
TEST_F(LineTestWindowTest, AScanFirstTestsTheStationsItFindsInItsRange)
{
    modules[4] = {};
    modules[9] = {};
    modules[30] = {};
    open();
    control<QLineEdit>("stations")->setText("3,5");
    control<QComboBox>("source")->setCurrentIndex(LineTestWindow::Scan);
    EXPECT_EQ(control<QLineEdit>("stations")->text(), "1-247");
    control<QLineEdit>("stations")->setText("2-20");
    control<QSpinBox>("count")->setValue(5);
    QSignalSpy finished(&test(), &LineTestWindow::finished);
    control<QPushButton>("start")->click();
    ASSERT_TRUE(test().running()) << status().toStdString();
    EXPECT_TRUE(control<QLabel>("where")->text().isEmpty());
    fp.clock.advance(500);
    EXPECT_EQ(control<QLabel>("where")->text().toStdString(), "正在扫描总线, 波特率 9600");
    ASSERT_TRUE(runUntilFinished(finished));
    std::vector<int> tested;
    for (const auto &[at, cells] : rows())
        tested.push_back(at.first);
    EXPECT_EQ(tested, (std::vector<int>{4, 9}));
    // Probes went to the range alone: its first and last address, nothing beyond.
    std::set<int> probed;
    for (const auto &[t, bytes] : written)
        probed.insert(bytes[0]);
    EXPECT_EQ(*probed.begin(), 2);
    EXPECT_EQ(*probed.rbegin(), 20);
    for (const int station : {4, 9})
        EXPECT_EQ(sendTimes(Live::readAllRequest(station)).size(), 5u) << int(station);
    EXPECT_TRUE(status().startsWith("通信测试结束: 2 个站")) << status().toStdString();
    control<QComboBox>("source")->setCurrentIndex(LineTestWindow::List);
    EXPECT_EQ(control<QLineEdit>("stations")->text(), "3,5");
}

// "停止" ends the test after the exchange on the line, and so do closing the window and a port
// that goes: nothing
// goes out after it, the table keeps what was measured, and the result says how it ended.
TEST_F(LineTestWindowTest, AStopACloseOrALostPortEndsTheTestAfterTheExchangeOnTheLine)
{
    enum class End { Stop, Close, PortGoes };
    const struct {
        End end;
        const char *status;
    } cases[] = {{End::Stop, "通信测试已停止: 1 个站"},
                 {End::Close, "通信测试已停止: 1 个站"},
                 {End::PortGoes, "通信测试中断, 连接已断开: 1 个站"}};
    modules[3] = {};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        if (!window->oComm->PortOpen())
            open();
        written.clear();
        control<QLineEdit>("stations")->setText("3");
        control<QSpinBox>("count")->setValue(1000);
        QSignalSpy finished(&test(), &LineTestWindow::finished);
        control<QPushButton>("start")->click();
        ASSERT_TRUE(test().running());
        while (control<QProgressBar>("progress")->value() < 10)
            fp.clock.advance(1);
        EXPECT_EQ(control<QProgressBar>("progress")->maximum(), 1000);
        // Beside the bar, where the edge of its filled part cannot cut it in two.
        EXPECT_FALSE(control<QProgressBar>("progress")->isTextVisible());
        auto *count = control<QLabel>("progressCount");
        ASSERT_TRUE(count);
        EXPECT_EQ(count->text(),
                  QStringLiteral("%1 / 1000").arg(control<QProgressBar>("progress")->value()));
        EXPECT_FALSE(count->geometry().intersects(control<QProgressBar>("progress")->geometry()));
        EXPECT_EQ(control<QLabel>("where")->text().toStdString(),
                  "站 3 (第 1 个, 共 1 个), 波特率 9600");
        if (c.end == End::PortGoes)
            fp.serial.setLost(1);
        else if (c.end == End::Close)
            test().close();
        else
            control<QPushButton>("stop")->click();
        const std::size_t sent = written.size();
        ASSERT_TRUE(runUntilFinished(finished, 1000));
        EXPECT_FALSE(finished.front().front().toBool());
        EXPECT_LE(written.size(), sent + 1);
        fp.clock.advance(1000);
        ASSERT_TRUE(test().result());
        EXPECT_EQ(test().result()->stopped, c.end != End::PortGoes);
        EXPECT_EQ(test().result()->connectionLost, c.end == End::PortGoes);
        // The request on the line when the port went has no outcome: it is not counted.
        EXPECT_EQ(std::stoi(rows().at({3, 9600})[LineTestWindow::Sent]),
                  static_cast<int>(sendTimes(Live::readAllRequest(3)).size()) -
                      (c.end == End::PortGoes ? 1 : 0));
        EXPECT_TRUE(status().startsWith(c.status)) << status().toStdString();
        EXPECT_TRUE(window->monitorText().contains(c.status));
        EXPECT_TRUE(control<QPushButton>("start")->isEnabled());
        EXPECT_TRUE(control<QPushButton>("save")->isEnabled());
        EXPECT_FALSE(window->exchangeGate()->jobRuns());
        fp.serial.setLost(1, false);
    }
}

// The progress bar is drawn from the event loop, while the next request is on the line, not
// on each reply: a drawing costs more than an exchange at a fast rate.
TEST_F(LineTestWindowTest, TheProgressBarIsDrawnFromTheEventLoopNotOnEachReply)
{
    modules[3] = {};
    open();
    test().show();
    auto *bar = control<QProgressBar>("progress");
    struct PaintCount : QObject {
        int n = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            n += e->type() == QEvent::Paint;
            return false;
        }
    };
    std::vector<int> paints;
    for (const int count : {20, 40}) {
        QCoreApplication::processEvents();
        PaintCount counter;
        bar->installEventFilter(&counter);
        ASSERT_TRUE(runTest("3", QString(), count));
        paints.push_back(counter.n);
        bar->removeEventFilter(&counter);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), count);
    }
    EXPECT_EQ(paints[0], paints[1]) << "drawn on each reply";
}

// Nothing is sent when the port is closed, another job has the line, or a list means nothing.
TEST_F(LineTestWindowTest, ItIsRefusedBeforeAnythingIsSent)
{
    const struct {
        bool portOpen;
        bool scanRuns;
        LineTestWindow::Stations source;
        const char *stations;
        const char *rates;
        const char *why;
    } cases[] = {
        {false, false, LineTestWindow::List, "3", "", "串口未打开"},
        {true, true, LineTestWindow::List, "3", "", "串口正被其他任务占用，请稍后再试"},
        {true, false, LineTestWindow::List, "3,300", "",
         "地址列表无效: \"300\"; 如 1,3,5-7, 地址 1 到 255"},
        {true, false, LineTestWindow::Scan, "20-10", "",
         "扫描范围无效: \"20-10\"; 如 1-247, 地址 1 到 255"},
        {true, false, LineTestWindow::List, "3", "9600,12345", "波特率 \"12345\" 无效，可用: "},
        {true, false, LineTestWindow::List, "3", " , ", "波特率 \",\" 无效，可用: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.portOpen && !window->oComm->PortOpen())
            open();
        ScanWindow *scan = nullptr;
        if (c.scanRuns) {
            scan = window->openBusScan();
            scan->findChild<QSpinBox *>("from")->setValue(100);
            scan->findChild<QSpinBox *>("wait")->setValue(40);
            ASSERT_TRUE(scan->start());
        }
        control<QComboBox>("source")->setCurrentIndex(c.source);
        control<QLineEdit>("stations")->setText(c.stations);
        control<QLineEdit>("rates")->setText(c.rates);
        const std::size_t before = written.size();
        control<QPushButton>("start")->click();
        EXPECT_FALSE(test().running());
        EXPECT_TRUE(status().startsWith(c.why)) << status().toStdString();
        if (scan) {
            scan->stop();
            fp.clock.advance(1000);
        }
        // The scan's probes from station 100 on alone.
        for (std::size_t i = before; i < written.size(); ++i)
            EXPECT_GE(written[i].second[0], 100) << "the line test sent a request";
        if (!scan) {
            EXPECT_EQ(written.size(), before);
        }
    }
}

// The result's file is replaced only when the user says so, written whole, and read back as
// the result; a link to a FIFO is refused with its reason.
// A gateway sets its line itself: neither the table nor the result gives the PC's settings or
// rate as the line's.
TEST_F(LineTestWindowTest, ThroughAGatewayTheResultSaysTheGatewaySetsTheLine)
{
    modules[3] = {};
    fp.serial.setGateways({1});
    open();
    ASSERT_TRUE(runTest("3", "", 5));
    auto *table = control<QTableWidget>("counts");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, LineTestWindow::Rate)->text(), "由网关设定");
    EXPECT_EQ(table->item(0, LineTestWindow::FastestClean)->text(), "由网关设定");
    // The chart's legend names the line's rate as the table does, not as "0".
    auto *chart = test().findChild<TurnaroundChart *>();
    ASSERT_EQ(chart->plottableCount(), 1);
    EXPECT_EQ(chart->plottable(0)->name(), "由网关设定");
    // What the PC can see through the gateway: the round trip, and each column says so.
    EXPECT_EQ(chart->xAxis->label(), "往返时间 (ms)");
    for (const int column : {LineTestWindow::TurnaroundMin, LineTestWindow::TurnaroundMedian,
                             LineTestWindow::TurnaroundP95, LineTestWindow::TurnaroundMax})
        EXPECT_EQ(table->horizontalHeaderItem(column)->toolTip(),
                  "往返时间: 经网关, 从请求写出到回复的第一批字节读到");
    QTemporaryDir dir;
    ASSERT_TRUE(test().saveResult(dir.filePath("line.json"))) << status().toStdString();
    QFile file(dir.filePath("line.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved["line"], QJsonValue());
    EXPECT_EQ(saved["line_by_gateway"], true);
    EXPECT_EQ(saved["rates"], QJsonValue());
    EXPECT_EQ(saved["stations"][0]["rates"][0]["rate"], QJsonValue());
    EXPECT_EQ(saved["stations"][0]["rates"][0]["round_trip"], true);

    // A station silent behind the gateway: given up, at no rate named.
    ASSERT_TRUE(runTest("4", "", 20));
    EXPECT_TRUE(status().contains("; 站 4 毫无应答, 其余请求未发送")) << status().toStdString();
}

TEST_F(LineTestWindowTest, SavingAsksBeforeItReplacesAFileAndRefusesALinkToAFifo)
{
    modules[3] = {};
    open();
    EXPECT_FALSE(control<QPushButton>("save")->isEnabled());
    ASSERT_TRUE(runTest("3", "", 5));

    QTemporaryDir dir;
    const QString path = dir.filePath("line.json");
    const auto contents = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("kept");
    old.close();
    test().chooseFile = [&](QWidget *, const QString &proposed) {
        EXPECT_TRUE(proposed.endsWith(".json")) << proposed.toStdString();
        return path;
    };
    control<QPushButton>("save")->click();
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_TRUE(fp.messages.shown[0].text.contains(path));
    EXPECT_EQ(contents(), "kept");
    EXPECT_TRUE(status().startsWith("结果未保存: 文件已存在, 未替换: ")) << status().toStdString();

    fp.messages.answer = true;
    control<QPushButton>("save")->click();
    QString error;
    const std::optional<LineTest::Result> saved =
        LineTest::Result::fromJson(QJsonDocument::fromJson(contents()).object(), error);
    ASSERT_TRUE(saved) << error.toStdString() << contents().toStdString();
    ASSERT_EQ(saved->stations.size(), 1u);
    EXPECT_EQ(saved->stations[0].station, 3);
    ASSERT_EQ(saved->stations[0].rates.size(), 1u);
    EXPECT_EQ(saved->stations[0].rates[0].answered, 5);
    EXPECT_EQ(saved->port, "COM1");

    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("link.json")));
    EXPECT_FALSE(test().saveResult(dir.filePath("link.json")));
    EXPECT_TRUE(status().contains("不是普通文件")) << status().toStdString();
}

TEST_F(LineTestWindowTest, OpensFromTheMonitorBoxMenuBesideTheBusScan)
{
    auto *box = qobject_cast<MonitorBox *>(ui().txtMonitor);
    ASSERT_TRUE(box);
    std::unique_ptr<QMenu> menu(box->createContextMenu());
    const QList<QAction *> actions = menu->actions();
    const auto at = std::find_if(actions.begin(), actions.end(),
                                 [](QAction *a) { return a->objectName() == "busScan"; });
    ASSERT_NE(at, actions.end());
    ASSERT_NE(at + 1, actions.end());
    QAction *action = *(at + 1);
    EXPECT_EQ(action->objectName(), "lineTest");
    EXPECT_EQ(action->text(), "通信测试...");
    action->trigger();
    LineTestWindow *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<LineTestWindow *>(w); found && found->isVisible())
            shown = found;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->windowTitle(), "通信测试");
    EXPECT_EQ(window->openLineTest(), shown) << "opened again: raised, not made again";
    // The station the main window talks to is proposed.
    EXPECT_EQ(shown->findChild<QLineEdit *>("stations")->text(), ui().Slaveaddr->text());
}

} // namespace
