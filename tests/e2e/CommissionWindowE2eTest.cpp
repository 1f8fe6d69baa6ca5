// The bring-up window against kt40sim's spare modules, each connected through the simulator's
// control FIFO when the window asks, as an engineer plugs in the next module: every planned
// station given its address and settings (one of them a new rate), the final scan clean, and
// the result file the report takes.

#include "BenchPlatform.h"
#include "ControlledSimTest.h"
#include "OpenPort.h"
#include "RunUntil.h"
#include "app/AppSetup.h"
#include "app/CommissionWindow.h"
#include "app/frmMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace
{

class CommissionWindowE2eTest : public ControlledSimTest
{
protected:
    void SetUp() override { startSim({"--spare", "3"}); }
    bool connectNext() const { return sendControl("connect\n"); }
};

TEST_F(CommissionWindowE2eTest, ModulesConnectedOneAtATimeAreBroughtUpAsPlanned)
{
    {
        QFile plan(path("plan.ini"));
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        plan.write("[5]\nbaud = 19200\ntag.ch1 = PT-301\n[6]\ntype.ch1 = 0~10V\n[7]\n");
    }
    BenchPlatform bench;
    Platform platform = bench.platform();
    installLookAndFeel();
    frmMain window(platform);
    ASSERT_TRUE(openPortAt(window, Port));
    CommissionWindow *bringUp = window.openCommission();
    EXPECT_EQ(bringUp->windowTitle(), "批量调试");
    bringUp->findChild<QLineEdit *>("plan")->setText(path("plan.ini"));
    bringUp->findChild<QSpinBox *>("scanTo")->setValue(10);
    bool done = false;
    QObject::connect(bringUp, &CommissionWindow::finished, [&done] { done = true; });
    ASSERT_TRUE(bringUp->start()) << bringUp->findChild<QLabel *>("status")->text().toStdString();
    auto *connected = bringUp->findChild<QPushButton *>("connected");
    int prompts = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (connected->isEnabled()) {
                ++prompts;
                EXPECT_TRUE(connectNext());
                connected->click();
            }
            return done;
        },
        120000));
    EXPECT_EQ(prompts, 3);
    auto *table = bringUp->findChild<QTableWidget *>("stations");
    ASSERT_EQ(table->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(table->item(r, CommissionWindow::Status)->text().toStdString(), "完成") << r;
    EXPECT_EQ(bringUp->findChild<QLabel *>("verdict")->text().toStdString(),
              "最终扫描 (地址 1-10, 波特率 9600, 19200): 每个计划站都在计划的位置应答, "
              "没有计划外的站");
    // Each spare joined the line when the window asked for it.
    EXPECT_EQ(sim.log().count("joined the line"), 3);

    ASSERT_TRUE(bringUp->saveResult(path("bring-up.json")));
    QFile saved(path("bring-up.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(json["exit"].toInt(), 0);
    const QJsonArray stations = json["stations"].toArray();
    ASSERT_EQ(stations.size(), 3);
    EXPECT_EQ(stations[0].toObject()["answers_at"].toObject()["baud"].toInt(), 19200);
    EXPECT_TRUE(stations[0].toObject()["restarted"].toBool());
}

} // namespace
