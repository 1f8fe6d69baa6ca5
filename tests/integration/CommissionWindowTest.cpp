// The bring-up window on the main window's open port, in virtual time, against kt40sim's own
// modules: new ones connected one at a time when the window asks, the plan run again, a station
// skipped and the bring-up stopped, an unplanned module named by the final scan, a module
// recovered through the reset window, and the files it refuses.

#include "app/CommissionWindow.h"

#include "Module.h"
#include "ReplyFrames.h"
#include "ScriptedWindow.h"
#include "SimModuleLine.h"
#include "VirtualLine.h"
#include "app/MonitorBox.h"
#include "scan/BusScan.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace
{

constexpr char ThreeStations[] = "[5]\n"
                                 "baud = 19200\n"
                                 "tag.ch1 = PT-301\n"
                                 "note = pump room\n"
                                 "[6]\n"
                                 "type.ch1 = 0~10V\n"
                                 "[7]\n";

class CommissionWindowTest : public ScriptedWindow
{
protected:
    VirtualLine line{fp.clock, fp.serial};
    SimModuleLine modules{fp.clock, line, fp.serial, 1};
    QTemporaryDir dir;
    CommissionWindow *bringUp = nullptr;
    std::vector<std::size_t> spares; // the new modules, connected one at each prompt
    std::size_t connected = 0;
    QStringList prompts;

    void addSpares(int count)
    {
        for (int n = 0; n < count; ++n)
            spares.push_back(modules.add({1, 9600, static_cast<std::uint16_t>(100 + n), false}));
    }

    CommissionWindow &commission()
    {
        if (!bringUp)
            bringUp = window->openCommission();
        return *bringUp;
    }
    template <typename T> T *control(const char *name) { return commission().findChild<T *>(name); }
    QString status() { return control<QLabel>("status")->text(); }

    void usePlan(const char *text)
    {
        QFile file(dir.filePath("plan.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        control<QLineEdit>("plan")->setText(file.fileName());
    }

    // Runs the bring-up to its end: at each prompt, answer (by the prompt's index) says whether
    // the next new module is connected and "已接好下一个模块" clicked ("connected"), the station
    // skipped ("skip"), the bring-up stopped ("stop") or the window closed ("close"). While the
    // window asks for power, the module connected last is powered up.
    bool run(const std::function<QString(int)> &answer, int maxMs = 600000)
    {
        QSignalSpy finished(&commission(), &CommissionWindow::finished);
        if (!commission().start())
            return false;
        auto *prompt = control<QLabel>("prompt");
        auto *skip = control<QPushButton>("skip");
        QString asked;
        for (int t = 0; t < maxMs && finished.isEmpty(); t += 10) {
            if (skip->isEnabled() && prompt->text() != asked) {
                asked = prompt->text();
                prompts << asked;
                if (asked.endsWith(QStringLiteral("现在给模块上电"))) {
                    EXPECT_FALSE(control<QPushButton>("connected")->isEnabled());
                    modules.powerUp(spares.at(connected - 1));
                } else {
                    const QString what = answer(static_cast<int>(prompts.size()) - 1);
                    if (what == QStringLiteral("connected") && connected < spares.size())
                        modules.connect(spares[connected++]);
                    if (what == QStringLiteral("close"))
                        commission().close();
                    else
                        control<QPushButton>(what.toLatin1().constData())->click();
                }
            }
            line.sleepFor(10);
        }
        return !finished.isEmpty();
    }
    static QString connectEach(int) { return QStringLiteral("connected"); }

    // A column's cells, " | " between them.
    std::string column(int c)
    {
        QStringList cells;
        auto *table = control<QTableWidget>("stations");
        for (int r = 0; r < table->rowCount(); ++r)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        return cells.join(" | ").toStdString();
    }

    QJsonObject saved(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

// Opened from the monitor box's menu, it goes with the main window.
TEST_F(CommissionWindowTest, OpensFromTheMonitorBoxMenu)
{
    const auto shown = [] {
        int windows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows += qobject_cast<CommissionWindow *>(w) && w->isVisible() ? 1 : 0;
        return windows;
    };
    std::unique_ptr<QMenu> menu(qobject_cast<MonitorBox *>(ui().txtMonitor)->createContextMenu());
    QAction *entry = menu->findChild<QAction *>("commission");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text().toStdString(), "批量调试...");
    EXPECT_EQ(shown(), 0);
    entry->trigger();
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(commission().windowTitle().toStdString(), "批量调试");
    QPointer<CommissionWindow> opened = &commission();
    menu.reset(); // the box's own child
    window.reset();
    EXPECT_TRUE(opened.isNull());
}

TEST_F(CommissionWindowTest, APlanIsBroughtUpModuleByModuleThenFoundDoneAgain)
{
    open();
    addSpares(3);
    usePlan(ThreeStations);
    ASSERT_TRUE(run(connectEach)) << status().toStdString();
    EXPECT_EQ(prompts.join(" | ").toStdString(), "站 5（第 1 个，共 3 个）：单独接入下一个新模块 | "
                                                 "站 6（第 2 个，共 3 个）：单独接入下一个新模块 | "
                                                 "站 7（第 3 个，共 3 个）：单独接入下一个新模块");
    EXPECT_EQ(column(CommissionWindow::Address), "5 | 6 | 7");
    EXPECT_EQ(column(CommissionWindow::Rate), "19200 | 9600 | 9600");
    EXPECT_EQ(column(CommissionWindow::Tags), "CH1 PT-301; pump room |  | ");
    EXPECT_EQ(column(CommissionWindow::Status), "完成 | 完成 | 完成");
    EXPECT_EQ(column(CommissionWindow::Written), "baud 9600→19200, address 1→5, 已重启 | "
                                                 "type.ch1 4~20mA→0~10V, address 1→6 | "
                                                 "address 1→7");
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(modules.module(spares[i]).address(), 5 + static_cast<int>(i));
    EXPECT_EQ(modules.rateOf(spares[0]), 19200);
    EXPECT_EQ(control<QLabel>("verdict")->text().toStdString(),
              "最终扫描 (地址 1-247, 波特率 9600, 19200): 每个计划站都在计划的位置应答, "
              "没有计划外的站");
    EXPECT_EQ(status().toStdString(), "批量调试结束, 线上与计划一致: 3 / 3 个站已调好");
    EXPECT_TRUE(window->monitorText().contains("批量调试开始: "));

    // Again: every station answers where planned with the plan's settings, nothing is asked or
    // written.
    const int writes = modules.writes;
    prompts.clear();
    ASSERT_TRUE(run(connectEach)) << status().toStdString();
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_EQ(modules.writes, writes);
    EXPECT_EQ(column(CommissionWindow::Status), "已调好, 未写入 | 已调好, 未写入 | 已调好, 未写入");
    EXPECT_EQ(column(CommissionWindow::Written), " |  | ");

    const QString path = dir.filePath("bring-up.json");
    ASSERT_TRUE(commission().saveResult(path)) << status().toStdString();
    const QJsonObject json = saved(path);
    EXPECT_EQ(json["exit"].toInt(), 0);
    EXPECT_EQ(json["stations"].toArray().size(), 3);
    EXPECT_EQ(json["plan"].toString(), dir.filePath("plan.ini"));
}

// The count of stations reads whole beside the bar: across the bar the edge of its filled part
// would cut it in two.
TEST_F(CommissionWindowTest, TheCountOfStationsReadsBesideTheBar)
{
    open();
    addSpares(3);
    usePlan(ThreeStations);
    commission().show();
    std::vector<std::string> counts;
    ASSERT_TRUE(run([&](int) {
        auto *bar = control<QProgressBar>("progress");
        auto *count = control<QLabel>("progressCount");
        EXPECT_FALSE(bar->isTextVisible());
        if (count) {
            EXPECT_TRUE(count->isVisible());
            EXPECT_FALSE(count->geometry().intersects(bar->geometry()));
            counts.push_back(count->text().toStdString());
        }
        return QStringLiteral("connected");
    })) << status().toStdString();
    EXPECT_EQ(counts, (std::vector<std::string>{"0 / 3", "1 / 3", "2 / 3"}));
}

class CommissionWindowStopTest : public CommissionWindowTest,
                                 public ::testing::WithParamInterface<const char *>
{
};

// The first station skipped, the second brought up, the bring-up stopped at the third's prompt
// ("停止", or the window closed): no final scan, and the rows say which was skipped by the
// engineer and which by the stop.
TEST_P(CommissionWindowStopTest, ASkippedStationAndAStop)
{
    open();
    addSpares(3);
    usePlan(ThreeStations);
    ASSERT_TRUE(run([](int index) {
        return QString::fromLatin1(index == 0 ? "skip" : index == 2 ? GetParam() : "connected");
    })) << status().toStdString();
    EXPECT_EQ(prompts.size(), 3);
    EXPECT_EQ(column(CommissionWindow::Status), "已跳过 | 完成 | 已跳过 (已停止)");
    EXPECT_EQ(modules.module(spares[0]).address(), 6);
    EXPECT_EQ(control<QLabel>("verdict")->text().toStdString(),
              "未做最终扫描: 无法确认线上只有计划的站");
    EXPECT_EQ(status().toStdString(), "批量调试已停止: 1 / 3 个站已调好");
    EXPECT_FALSE(control<QPushButton>("connected")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("start")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("save")->isEnabled());
}
INSTANTIATE_TEST_SUITE_P(Ways, CommissionWindowStopTest, ::testing::Values("stop", "close"));

// Two new modules connected at once answer the factory address together: the station fails and
// says why, in red. A module at 9 that the plan does not have is named by the final scan.
TEST_F(CommissionWindowTest, TwoModulesAtOnceFailAndAnUnplannedStationIsNamed)
{
    open();
    modules.add({9, 9600, 900, true});
    addSpares(2);
    usePlan("[5]\n");
    ASSERT_TRUE(run([this](int) {
        modules.connect(spares[1]);
        return QStringLiteral("connected");
    })) << status().toStdString();
    EXPECT_EQ(column(CommissionWindow::Status)
                  .rfind("失败: the answer at the factory address 1 at 9600 baud is garbled", 0),
              0u)
        << column(CommissionWindow::Status);
    EXPECT_EQ(control<QTableWidget>("stations")->item(0, 0)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(control<QLabel>("verdict")->text().toStdString(),
              "最终扫描 (地址 1-247, 波特率 9600): 计划站未应答: 站 5 (9600); 计划外的站应答: "
              "站 1 (9600) 回复错乱, 站 9 (9600) ID 900");
    EXPECT_EQ(status().toStdString(), "批量调试结束, 线上与计划不一致: 0 / 1 个站已调好");
}

// Behind a gateway, which sets the line's rate itself, neither the verdict nor the result names
// a rate of the PC's.
TEST_F(CommissionWindowTest, BehindAGatewayNoRateOfThePcsIsNamed)
{
    fp.serial.setGateways({1});
    open();
    modules.add({9, 9600, 900, true});
    addSpares(1);
    usePlan("[5]\n");
    ASSERT_TRUE(run(connectEach)) << status().toStdString();
    EXPECT_EQ(control<QLabel>("verdict")->text().toStdString(),
              "最终扫描 (地址 1-247, 波特率 由网关设定): 计划外的站应答: 站 9 ID 900");
    const std::optional<Commission::Result> &result = commission().result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->lineByGateway);
    EXPECT_EQ(result->stations[0].foundAt, (Commission::Place{1, 0}));
    EXPECT_EQ(result->stations[0].answersAt, (Commission::Place{5, 0}));
}

// While the engineer is asked, the line is only listened to: a frame that comes then (here the
// late answer of station 5 to the check) answers nothing and is logged as late, as the rest of
// the tool logs what comes after its request's wait.
TEST_F(CommissionWindowTest, AFrameThatComesWhileTheEngineerIsAskedIsLoggedAsLate)
{
    open();
    addSpares(1);
    usePlan("[5]\n");
    const ByteArray late = ReplyFrames::withCrc({0x05, 0x03, 0x02, 0x00, 0x2A});
    ASSERT_TRUE(run([&](int) {
        line.arriveAt(fp.clock.now() + 20, 1, late);
        line.sleepFor(100);
        return QStringLiteral("connected");
    })) << status().toStdString();
    EXPECT_EQ(column(CommissionWindow::Status), "完成");
    const QStringList log = monitorLines();
    const qsizetype at = log.indexOf(GetHEXString(late).trimmed());
    ASSERT_GT(at, 0) << window->monitorText().toStdString();
    EXPECT_EQ(log[at - 1].trimmed().toStdString(), "迟到:");
    // The final scan's probes stay out of it.
    Scan::Options one;
    one.from = one.to = 200;
    one.rates = {9600};
    const std::optional<Frames::JobRequest> probe = Scan::BusScan(one).next();
    ASSERT_TRUE(probe);
    EXPECT_FALSE(log.contains(GetHEXString(probe->frame).trimmed()));
}

// Two modules at a planned address: the verdict names the planned station's wrong answer, not
// an unplanned station nor a silent one.
TEST_F(CommissionWindowTest, TheVerdictNamesAWrongAnswerAtAPlannedPlace)
{
    open();
    modules.add({5, 9600, 500, true});
    modules.add({5, 9600, 501, true});
    usePlan("[5]\n");
    ASSERT_TRUE(run(connectEach)) << status().toStdString();
    EXPECT_EQ(control<QLabel>("verdict")->text().toStdString(),
              "最终扫描 (地址 1-247, 波特率 9600): 计划站应答有误: 站 5 (9600) 回复错乱");
}

// With "恢复", a module of unknown settings (here at 3) is brought back to the factory's
// through the reset window: the window asks for power, the reset key goes out until the module
// takes it, then it is brought up as a new one.
TEST_F(CommissionWindowTest, AModuleIsRecoveredThroughTheResetWindow)
{
    open();
    spares.push_back(modules.add({3, 9600, 300, false}));
    usePlan("[5]\n");
    control<QCheckBox>("recover")->setChecked(true);
    ASSERT_TRUE(run(connectEach)) << status().toStdString();
    EXPECT_EQ(prompts.join(" | ").toStdString(), "站 5（第 1 个，共 1 个）：单独接入下一个新模块 | "
                                                 "站 5（第 1 个，共 1 个）：现在给模块上电");
    EXPECT_EQ(column(CommissionWindow::Status), "完成");
    EXPECT_EQ(column(CommissionWindow::Written), "已复位, address 1→5");
    EXPECT_EQ(modules.module(spares[0]).address(), 5);
}

// Through a gateway, whose line keeps its own rate, a plan that gives a module another rate is
// refused before anything is sent: the module would be lost behind the gateway.
TEST_F(CommissionWindowTest, AnotherRateThroughAGatewayIsRefused)
{
    fp.serial.setGateways({1});
    open();
    usePlan("[5]\nbaud = 19200\n");
    const std::size_t writes = fp.serial.callsNamed("sio_write").size();
    EXPECT_FALSE(commission().start());
    EXPECT_TRUE(status().contains("站 5 计划为 19200 波特，但该端口是网关"))
        << status().toStdString();
    EXPECT_EQ(fp.serial.callsNamed("sio_write").size(), writes);
}

// A plan that means nothing is refused before anything is sent; a result file that exists is
// replaced only when the engineer says so.
TEST_F(CommissionWindowTest, FilesAreRefused)
{
    open();
    const struct {
        const char *plan;
        const char *why;
    } plans[] = {
        {"[0]\n", "调试计划有误, 未发送任何请求:\n"},
        {"[5]\nstop = 2.0\n", "调试计划无法执行, 未发送任何请求: "},
        {"", "调试计划有误, 未发送任何请求:\n"},
    };
    for (const auto &c : plans) {
        usePlan(c.plan);
        fp.serial.port(1).written.clear();
        EXPECT_FALSE(commission().start()) << c.plan;
        EXPECT_FALSE(commission().running());
        line.sleepFor(2000);
        EXPECT_TRUE(fp.serial.port(1).written.empty()) << c.plan;
        EXPECT_TRUE(status().startsWith(c.why)) << status().toStdString();
    }

    addSpares(1);
    usePlan("[5]\n");
    ASSERT_TRUE(run(connectEach)) << status().toStdString();
    const QString path = dir.filePath("bring-up.json");
    QString proposed;
    commission().chooseResultFile = [&](QWidget *, const QString &name) {
        proposed = name;
        return path;
    };
    for (const bool replace : {false, true}) {
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        fp.messages.answer = replace;
        control<QPushButton>("save")->click();
        EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith("kt40-commission-"))
            << proposed.toStdString();
        EXPECT_EQ(saved(path).isEmpty(), !replace);
        EXPECT_EQ(status().startsWith("结果未保存: 文件已存在, 未替换: "), !replace)
            << status().toStdString();
    }
}

} // namespace
