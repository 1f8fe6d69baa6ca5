// The loop-check window on the main window's open port, in virtual time, against a module whose
// channels read the signal the test applies: prompts, the tables filling in, skip and stop, a
// failing point in red, the certificate's files, and what it refuses before anything is sent.

#include "app/LoopCheckWindow.h"

#include "ScriptedWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <array>
#include <cmath>

namespace
{

using ScriptedModule::withCrc;

class LoopCheckWindowTest : public ScriptedWindow
{
protected:
    // Station 3: CH1..CH4 on 4~20mA, limits 0.0 to 100.0, calibration 0, answering 03, 04, 06 and
    // 10 after 20 ms. A channel reads the share of its range the test applies, scaled by its gain
    // error and its calibration (tenths of a percent).
    std::map<int, std::uint16_t> registers{{0x1E, 3}, {0x1F, 5}, {0x21, 4711}};
    std::array<double, 4> applied{}; // share of the input range, 0..1
    std::array<double, 4> error{};   // in percent of span at full scale
    int station = 3;

    LoopCheckWindowTest()
    {
        for (int c = 0; c < 4; ++c) {
            registers[0x3C + c] = 1000;
            registers[0xC8 + c] = 3;
        }
        fp.serial.setResponder([this](int port, const ByteArray &request) {
            written.push_back({fp.clock.now(), request});
            if (request.size() < 8 || request[0] != station)
                return;
            const int reg = request[2] * 256 + request[3];
            ByteArray reply;
            if (request[1] == 3 || request[1] == 4) {
                const int count = request[4] * 256 + request[5];
                reply = {request[0], request[1], static_cast<std::uint8_t>(2 * count)};
                for (int i = 0; i < count; ++i) {
                    const std::uint16_t v = value(reg + i, request[1]);
                    reply.push_back(static_cast<std::uint8_t>(v >> 8));
                    reply.push_back(static_cast<std::uint8_t>(v & 0xFF));
                }
            } else if (request[1] == 6) {
                registers[reg] = static_cast<std::uint16_t>(request[4] * 256 + request[5]);
                reply = ByteArray(request.begin(), request.begin() + 6);
            } else if (request[1] == 0x10) {
                for (int i = 0; i < request[5]; ++i)
                    registers[reg + i] =
                        static_cast<std::uint16_t>(request[7 + 2 * i] * 256 + request[8 + 2 * i]);
                reply = ByteArray(request.begin(), request.begin() + 6);
            } else {
                return;
            }
            later(20, [this, port, bytes = withCrc(reply)] { fp.serial.feed(port, bytes); });
        });
    }

    std::uint16_t value(int reg, int function)
    {
        if (function == 4 && reg < 4)
            return static_cast<std::uint16_t>(std::lround(65535 * applied[reg]));
        if (reg < 4)
            return static_cast<std::uint16_t>(std::lround(4000 * applied[reg]));
        if (reg >= 0x28 && reg < 0x2C) {
            const int c = reg - 0x28;
            const double lower = static_cast<std::int16_t>(registers[0x50 + c]);
            const double upper = static_cast<std::int16_t>(registers[0x3C + c]);
            const double calibration = static_cast<std::int16_t>(registers[0xB4 + c]);
            const double tenths = lower + (upper - lower) * applied[c] * (1 + error[c] / 100) *
                                              (1 + calibration / 1000);
            return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(tenths)));
        }
        return registers[reg];
    }

    LoopCheckWindow &check()
    {
        if (!checkWindow) {
            checkWindow = window->openLoopCheck();
            control<QLineEdit>("output")->setText(dir.filePath("c.pdf"));
        }
        return *checkWindow;
    }
    template <typename T> T *control(const char *name) { return check().findChild<T *>(name); }
    QString status() { return control<QLabel>("status")->text(); }
    QString promptText() { return control<QLabel>("prompt")->text(); }

    // Runs the check to its end: at each prompt, answer decides (by the prompt's index) whether
    // the signal it asks for is applied and the point taken ("next"), the point skipped ("skip")
    // or the check stopped ("stop").
    bool runCheck(const std::function<QString(int)> &answer, int maxMs = 600000)
    {
        QSignalSpy finished(&check(), &LoopCheckWindow::finished);
        if (!check().start())
            return false;
        static const QRegularExpression asked(
            QStringLiteral("请施加 (\\d+\\.\\d{3}) mA 到 CH(\\d)$"));
        auto *next = control<QPushButton>("next");
        for (int t = 0; t < maxMs && finished.isEmpty(); t += 10) {
            if (next->isEnabled()) {
                prompts << promptText();
                readings << control<QLabel>("reading")->text();
                stable << control<QProgressBar>("stability")->value();
                const QString what = answer(static_cast<int>(prompts.size()) - 1);
                const auto match = asked.match(prompts.back());
                if (what == "next" && match.hasMatch())
                    applied[match.captured(2).toInt() - 1] =
                        (match.captured(1).toDouble() - 4) / 16;
                control<QPushButton>(what.toLatin1().constData())->click();
            }
            fp.clock.advance(10);
        }
        return !finished.isEmpty();
    }

    QStringList row(const char *table, int r)
    {
        QStringList cells;
        auto *t = control<QTableWidget>(table);
        for (int c = 0; c < t->columnCount(); ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return cells;
    }
    bool red(const char *table, int r)
    {
        return control<QTableWidget>(table)
                   ->item(r, LoopCheckWindow::Result)
                   ->foreground()
                   .color() == QColor(Qt::red);
    }

    QJsonObject json()
    {
        QFile file(dir.filePath("c.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir dir;
    LoopCheckWindow *checkWindow = nullptr;
    QStringList prompts;
    QStringList readings; // the live reading at each prompt
    QList<int> stable;    // the stability bar at each prompt
};

TEST_F(LoopCheckWindowTest, AWholeCheckPromptsEachPointAndWritesTheCertificate)
{
    open();
    ui().Slaveaddr->setText("3");
    ASSERT_TRUE(runCheck([](int) { return QStringLiteral("next"); })) << status().toStdString();
    EXPECT_EQ(prompts, (QStringList{"请施加 4.000 mA 到 CH1", "请施加 8.000 mA 到 CH1",
                                    "请施加 12.000 mA 到 CH1", "请施加 16.000 mA 到 CH1",
                                    "请施加 20.000 mA 到 CH1"}));
    // At each prompt the live reading is the channel's value at the signal applied before, stable.
    EXPECT_EQ(readings.mid(1), (QStringList{"0.0", "25.0", "50.0", "75.0"}));
    EXPECT_EQ(stable.back(), 5);
    EXPECT_EQ(control<QLabel>("reading")->text(), "-");
    auto *table = control<QTableWidget>("asFound");
    ASSERT_EQ(table->rowCount(), 5);
    EXPECT_EQ(row("asFound", 2), (QStringList{"CH1", "50", "12.000 mA", "50.00", "50.00",
                                              "2000 (12.000 mA)", "0.00", "0.000", "合格"}));
    for (int r = 0; r < 5; ++r)
        EXPECT_FALSE(red("asFound", r)) << r;
    EXPECT_EQ(control<QTableWidget>("asLeft")->rowCount(), 0);
    EXPECT_EQ(check().writtenPdf(), dir.filePath("c.pdf"));
    EXPECT_TRUE(QFile::exists(dir.filePath("c.pdf")));
    const QJsonObject written = json();
    EXPECT_EQ(written["station"].toInt(), 3);
    EXPECT_EQ(written["exit"].toInt(), 0);
    EXPECT_EQ(written["line"], "9600 8N1");
    EXPECT_EQ(written["line_by_gateway"], false);
    const QJsonArray points = written["channels"].toArray()[0].toObject()["as_found"].toArray();
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[4].toObject()["result"].toString(), "pass");
    EXPECT_TRUE(status().startsWith("回路校验结束: 站 3 合格 PASS, 已保存到 "))
        << status().toStdString();
    EXPECT_TRUE(window->monitorText().contains("回路校验开始: 站 3, CH1"));
    EXPECT_TRUE(control<QPushButton>("openPdf")->isEnabled());
}

// A gateway sets its line itself: the certificate does not give the PC's settings as the line's.
TEST_F(LoopCheckWindowTest, ThroughAGatewayTheCertificateSaysTheGatewaySetsTheLine)
{
    fp.serial.setGateways({1});
    open();
    ui().Slaveaddr->setText("3");
    ASSERT_TRUE(runCheck([](int) { return QStringLiteral("next"); })) << status().toStdString();
    EXPECT_EQ(json()["line"], QJsonValue());
    EXPECT_EQ(json()["line_by_gateway"], true);
}

// CH2 reads 1 % of span high at full scale: that point fails, shown red, and the certificate
// says FAIL; its zero and CH1 beside it pass and stay black.
TEST_F(LoopCheckWindowTest, AFailingPointIsShownRed)
{
    open();
    ui().Slaveaddr->setText("3");
    control<QCheckBox>("ch2")->setChecked(true);
    control<QLineEdit>("points")->setText("0, 100");
    error[1] = 1.0;
    ASSERT_TRUE(runCheck([](int) { return QStringLiteral("next"); })) << status().toStdString();
    auto *table = control<QTableWidget>("asFound");
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(row("asFound", 1)[LoopCheckWindow::Result], "合格");
    EXPECT_FALSE(red("asFound", 1));
    EXPECT_EQ(row("asFound", 3), (QStringList{"CH2", "100", "20.000 mA", "100.00", "101.00",
                                              "4000 (20.000 mA)", "1.00", "1.000", "不合格"}));
    EXPECT_FALSE(red("asFound", 2));
    EXPECT_TRUE(red("asFound", 3));
    EXPECT_EQ(json()["exit"].toInt(), 5);
    EXPECT_TRUE(status().startsWith("回路校验结束: 站 3 不合格 FAIL")) << status().toStdString();
}

// CH1 reads 1 % of span high at full scale; with "调整" the window prompts the full-scale signal
// for the trim, then the points again, as left: the certificate holds both tables, the
// calibration before and after, and the settings were backed up before the first write.
TEST_F(LoopCheckWindowTest, AnAdjustmentFillsTheAsLeftTable)
{
    open();
    ui().Slaveaddr->setText("3");
    control<QLineEdit>("points")->setText("0, 50, 100");
    control<QCheckBox>("adjust")->setChecked(true);
    error[0] = 1.0;
    ASSERT_TRUE(runCheck([](int) { return QStringLiteral("next"); })) << status().toStdString();
    ASSERT_GE(prompts.size(), 7);
    EXPECT_EQ(prompts[3], "调整: 请施加 20.000 mA 到 CH1");
    EXPECT_EQ(prompts.mid(prompts.size() - 3),
              (QStringList{"调整后: 请施加 4.000 mA 到 CH1", "调整后: 请施加 12.000 mA 到 CH1",
                           "调整后: 请施加 20.000 mA 到 CH1"}));
    EXPECT_EQ(row("asFound", 2)[LoopCheckWindow::Result], "不合格");
    ASSERT_EQ(control<QTableWidget>("asLeft")->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(row("asLeft", r)[LoopCheckWindow::Result], "合格") << r;
    const auto held = static_cast<std::int16_t>(registers[0xB4]);
    EXPECT_LT(held, 0);
    EXPECT_TRUE(status().contains(QStringLiteral("CH1 满量程校准: 0 → %1").arg(held)))
        << status().toStdString();
    const QJsonObject channel = json()["channels"].toArray()[0].toObject();
    EXPECT_EQ(channel["calibration"].toObject()["after"].toInt(), held);
    EXPECT_EQ(channel["as_left"].toArray().size(), 3);
    EXPECT_EQ(json()["exit"].toInt(), 0);
    EXPECT_TRUE(window->monitorText().contains("回路校验: 调整前的设置已备份到 "));
}

// The second point skipped, the check stopped at the fourth: the certificate keeps the points
// measured and says the others were skipped.
TEST_F(LoopCheckWindowTest, SkipAndStop)
{
    open();
    ui().Slaveaddr->setText("3");
    ASSERT_TRUE(runCheck([](int index) {
        return QString::fromLatin1(index == 1 ? "skip" : index == 3 ? "stop" : "next");
    })) << status().toStdString();
    EXPECT_EQ(prompts.size(), 4);
    EXPECT_EQ(row("asFound", 0)[LoopCheckWindow::Result], "合格");
    EXPECT_EQ(row("asFound", 1)[LoopCheckWindow::Result], "已跳过");
    EXPECT_FALSE(red("asFound", 1));
    EXPECT_EQ(row("asFound", 2)[LoopCheckWindow::Result], "合格");
    const QJsonArray points = json()["channels"].toArray()[0].toObject()["as_found"].toArray();
    ASSERT_EQ(points.size(), 5);
    const char *results[] = {"pass", "skipped", "pass", "skipped", "skipped"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(points[i].toObject()["result"].toString(), results[i]) << i;
    EXPECT_EQ(json()["exit"].toInt(), 5);
    EXPECT_FALSE(control<QPushButton>("next")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("start")->isEnabled());
}

// Two points in, the module stops answering, or the port goes: the window writes the points
// measured, and the certificate and the status line say how the check ended.
TEST_F(LoopCheckWindowTest, ACheckCutShortWritesWhatWasMeasured)
{
    const struct {
        bool portGoes;
        int exit;
        const char *status;
    } cases[] = {{false, 1, "回路校验结束: 站 3 无应答 NO ANSWER, 已保存到 "},
                 {true, 4, "回路校验结束: 站 3 未完成 INCOMPLETE, 已保存到 "}};
    for (const auto &c : cases) {
        if (!window->oComm || !window->oComm->PortOpen())
            open();
        ui().Slaveaddr->setText("3");
        station = 3;
        prompts.clear();
        QFile::remove(dir.filePath("c.pdf"));
        QFile::remove(dir.filePath("c.json"));
        ASSERT_TRUE(runCheck([&](int index) {
            if (index == 2) {
                if (c.portGoes)
                    fp.serial.setLost(1);
                else
                    station = 0;
            }
            return QStringLiteral("next");
        })) << status().toStdString();
        EXPECT_TRUE(status().startsWith(c.status)) << status().toStdString();
        const QJsonObject written = json();
        EXPECT_EQ(written["exit"].toInt(), c.exit) << c.status;
        const QJsonArray points = written["channels"].toArray()[0].toObject()["as_found"].toArray();
        ASSERT_GE(points.size(), 2);
        EXPECT_EQ(points[1].toObject()["result"].toString(), "pass");
        EXPECT_EQ(row("asFound", 1)[LoopCheckWindow::Result], "合格");
        if (c.portGoes)
            fp.serial.setLost(1, false);
    }
}

// Any module answers a read of station 0, so nothing it says would be that station's; a point
// list or a due date that means nothing is refused the same way, before anything is sent.
TEST_F(LoopCheckWindowTest, BadControlsAreRefusedBeforeAnythingIsSent)
{
    open();
    const struct {
        int station;
        const char *points;
        const char *due;
        const char *why;
    } cases[] = {
        {0, "0, 50, 100", "", "站地址 0 无效: 任何模块都应答广播地址; 请输入 1 到 255"},
        {3, "0, 150", "", "校验点无效: \"150\"; 如 0, 25, 50, 75, 100, 各点 0 到 100"},
        {3, "0, 50", "2027-13-01", "有效期无效: \"2027-13-01\"; 如 2027-06-30"},
    };
    for (const auto &c : cases) {
        control<QSpinBox>("station")->setValue(c.station);
        control<QLineEdit>("points")->setText(c.points);
        control<QLineEdit>("refDue")->setText(c.due);
        written.clear();
        EXPECT_FALSE(check().start()) << c.why;
        EXPECT_FALSE(check().running());
        fp.clock.advance(2000);
        EXPECT_TRUE(written.empty()) << c.why;
        EXPECT_EQ(status(), c.why);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("c.json")));
}

} // namespace
