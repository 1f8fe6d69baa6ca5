// The line test window against kt40sim with a fault on the line: what the table counts is what
// the simulator did, the saved result says the same, and the fault's hint is shown.

#include "BenchPlatform.h"
#include "CtlProgram.h"
#include "OpenPort.h"
#include "RunUntil.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/LineTestWindow.h"
#include "app/frmMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <iostream>

namespace
{

constexpr int Port = 9;

// Runs the window's test of station 3 on COM9, count requests at rates, waiting 200 ms for each
// reply (kt40sim answers within a few); false when it did not start or end.
bool runWindowTest(LineTestWindow &test, int count, const QString &rates)
{
    test.findChild<QSpinBox *>("wait")->setValue(200);
    test.findChild<QLineEdit *>("stations")->setText("3");
    test.findChild<QLineEdit *>("rates")->setText(rates);
    test.findChild<QSpinBox *>("count")->setValue(count);
    bool done = false;
    const QMetaObject::Connection ended =
        QObject::connect(&test, &LineTestWindow::finished, [&done] { done = true; });
    const bool ran = test.start() && runUntil([&] { return done; }, 60000);
    QObject::disconnect(ended);
    return ran;
}

TEST(LineTestWindowE2eTest, TheWindowCountsTheSimulatorsFaultsAndSavesThem)
{
    constexpr int Count = 20;
    const struct {
        QStringList sim;
        int column; // where the faults show
        int faults; // how many of Count
        std::optional<LineTest::Hint::Kind> hint;
    } cases[] = {
        {{"--address", "3", "--bad-crc", "--fault-count", "5"}, LineTestWindow::CrcErrors, 5, {}},
        {{"--address", "3", "--silent", "--fault-count", "4"}, LineTestWindow::NoReply, 4, {}},
        // An adapter with echo: every request answered, our own bytes before each reply.
        {{"--module", "3:echo"}, LineTestWindow::NoReply, 0, LineTest::Hint::Kind::Echo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sim.join(' ').toStdString());
        SimProcess sim(Port);
        ASSERT_TRUE(sim.start(c.sim)) << sim.errorText().toStdString();
        BenchPlatform bench;
        Platform platform = bench.platform();
        installLookAndFeel();
        frmMain window(platform);
        ASSERT_TRUE(openPortAt(window, Port));
        LineTestWindow *test = window.openLineTest();
        ASSERT_TRUE(runWindowTest(*test, Count, QString()))
            << test->findChild<QLabel *>("status")->text().toStdString();

        auto *table = test->findChild<QTableWidget *>("counts");
        ASSERT_EQ(table->rowCount(), 1);
        const auto cell = [&](int column) { return table->item(0, column)->text().toInt(); };
        EXPECT_EQ(cell(LineTestWindow::Sent), Count);
        EXPECT_EQ(cell(LineTestWindow::Answered), Count - c.faults);
        EXPECT_EQ(cell(c.column), c.faults);
        if (c.hint) {
            const QString text =
                QStringLiteral("站 3: ") + LineTest::Hint{*c.hint, 3, {}}.textTranslated();
            const QString hints = test->findChild<QTextBrowser *>("hints")->toPlainText();
            EXPECT_TRUE(hints.contains(text + "\n依据: ")) << hints.toStdString();
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("line.json");
        ASSERT_TRUE(test->saveResult(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        const std::optional<LineTest::Result> saved =
            LineTest::Result::fromJson(QJsonDocument::fromJson(file.readAll()).object(), error);
        ASSERT_TRUE(saved) << error.toStdString();
        ASSERT_EQ(saved->stations.size(), 1u);
        const LineTest::RateResult &rate = saved->stations[0].rates.at(0);
        EXPECT_EQ(rate.rate, 9600);
        EXPECT_EQ(rate.answered, Count - c.faults);
        EXPECT_EQ(saved->exitCode(), c.faults > 0 ? 5 : 0);
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().toStdString();
    }
}

// 200 read-alls at 115200 against a module that answers after 2 ms, by kt40ctl and by the
// window, every one answered; their times seen side by side.
TEST(LineTestWindowE2eTest, TwoHundredReadAllsAtTheFloorBesideKt40ctl)
{
    SimProcess sim(Port);
    ASSERT_TRUE(sim.start({"--address", "3", "--baud", "115200", "--turnaround", "2"}))
        << sim.errorText().toStdString();
    QElapsedTimer ctlTime;
    ctlTime.start();
    QProcess ctl;
    ctl.start(ctlProgram(), {"--port", "COM9", "--baud", "115200", "--address", "3", "linetest",
                             "--count", "200"});
    ASSERT_TRUE(ctl.waitForFinished(60000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardOutput().toStdString();
    const qint64 ctlMs = ctlTime.elapsed();

    BenchPlatform bench;
    Platform platform = bench.platform();
    installLookAndFeel();
    frmMain window(platform);
    ASSERT_TRUE(openPortAt(window, Port, QStringLiteral("115200")));
    LineTestWindow *test = window.openLineTest();
    QElapsedTimer windowTime;
    windowTime.start();
    ASSERT_TRUE(runWindowTest(*test, 200, QString()));
    const qint64 windowMs = windowTime.elapsed();
    std::cout << "200 read-alls at 115200: kt40ctl " << ctlMs << " ms, the window " << windowMs
              << " ms\n";
    auto *table = test->findChild<QTableWidget *>("counts");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, LineTestWindow::Answered)->text(), "200");
}

} // namespace
