// The loop-check window against kt40sim as a calibrator's target: each prompted signal applied
// through the simulator's control FIFO, as a calibrator would, and the result the same as
// kt40ctl's for the same module and points.

#include "BenchPlatform.h"
#include "ControlledSimTest.h"
#include "CtlProgram.h"
#include "OpenPort.h"
#include "RunUntil.h"
#include "app/AppSetup.h"
#include "app/LoopCheckWindow.h"
#include "app/frmMain.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace
{

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

class LoopCheckWindowE2eTest : public ControlledSimTest
{
protected:
    // CH1 reads 0.8 % of span high at full scale: 0.6 % at 75 %, so the top two points fail.
    // A signal settles within a count before the second sample, 200 ms on: both jobs' stable
    // windows hold the same counts, whenever their samples fall.
    void SetUp() override
    {
        startSim({"--seed", "7", "--settle", "150", "--error-at", "1:0.8", "--module",
                  "3:types=4~20mA/0~10V/0~10V/0~10V"});
    }

    // Applies what a prompt asks for through the control FIFO; false for a prompt without a
    // signal.
    bool apply(const QString &prompt) const
    {
        static const QRegularExpression asked(
            QStringLiteral("请施加 (\\d+\\.\\d{3}) (mA|V) 到 CH(\\d)$"));
        const auto match = asked.match(prompt);
        return match.hasMatch() &&
               sendControl(QStringLiteral("3 ch%1 %2%3\n")
                               .arg(match.captured(3), match.captured(1), match.captured(2))
                               .toLatin1());
    }
};

TEST_F(LoopCheckWindowE2eTest, TheWindowFindsWhatKt40ctlFinds)
{
    // kt40ctl's source: the calibrator's driver, given station, channel, value and unit.
    const QString source = path("calibrator.sh");
    {
        QFile script(source);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$1 ch$2 $3$4\" > '" + control().toUtf8() + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    QElapsedTimer ctlTime;
    ctlTime.start();
    QProcess ctl;
    ctl.start(ctlProgram(), {"--port", "COM9", "--address", "3", "loopcheck", path("ctl.pdf"),
                             "--channels", "1", "--source", source});
    ASSERT_TRUE(ctl.waitForFinished(120000));
    EXPECT_EQ(ctl.exitCode(), 5) << ctl.readAllStandardError().toStdString();
    const qint64 ctlMs = ctlTime.elapsed();

    BenchPlatform bench;
    Platform platform = bench.platform();
    installLookAndFeel();
    frmMain window(platform);
    ASSERT_TRUE(openPortAt(window, Port));
    window.ui().Slaveaddr->setText("3");
    LoopCheckWindow *check = window.openLoopCheck();
    EXPECT_EQ(check->windowTitle(), "回路校验");
    check->findChild<QLineEdit *>("output")->setText(path("window.pdf"));
    bool done = false;
    QObject::connect(check, &LoopCheckWindow::finished, [&done] { done = true; });
    QElapsedTimer windowTime;
    windowTime.start();
    ASSERT_TRUE(check->start()) << check->findChild<QLabel *>("status")->text().toStdString();
    auto *next = check->findChild<QPushButton *>("next");
    auto *prompt = check->findChild<QLabel *>("prompt");
    int prompts = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (next->isEnabled()) {
                ++prompts;
                EXPECT_TRUE(apply(prompt->text())) << prompt->text().toStdString();
                next->click();
            }
            return done;
        },
        120000));
    // Seen beside the bench's figures: the window's check against the command's.
    std::cout << "five points: kt40ctl " << ctlMs << " ms, the window " << windowTime.elapsed()
              << " ms\n";
    EXPECT_EQ(prompts, 5);
    ASSERT_EQ(check->writtenPdf(), path("window.pdf"));
    auto *table = check->findChild<QTableWidget *>("asFound");
    ASSERT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->item(4, LoopCheckWindow::Result)->text(), "不合格");
    EXPECT_EQ(table->item(4, LoopCheckWindow::Result)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(table->item(0, LoopCheckWindow::Result)->text(), "合格");

    // The same module, the same points, whoever asked.
    const QJsonObject byCtl = readJson(path("ctl.json"));
    const QJsonObject byWindow = readJson(path("window.json"));
    EXPECT_EQ(byWindow["exit"], byCtl["exit"]);
    EXPECT_EQ(byWindow["station"], byCtl["station"]);
    const QJsonObject a = byCtl["channels"].toArray()[0].toObject();
    const QJsonObject b = byWindow["channels"].toArray()[0].toObject();
    for (const char *key : {"channel", "type", "lower", "upper", "calibration"})
        EXPECT_EQ(a[key], b[key]) << key;
    const QJsonArray ctlPoints = a["as_found"].toArray();
    const QJsonArray windowPoints = b["as_found"].toArray();
    ASSERT_EQ(windowPoints.size(), ctlPoints.size());
    for (qsizetype i = 0; i < ctlPoints.size(); ++i)
        for (const char *key :
             {"percent", "applied", "unit", "expected", "reading", "raw", "result"})
            EXPECT_EQ(windowPoints[i].toObject()[key], ctlPoints[i].toObject()[key]) << i << key;
}

} // namespace
