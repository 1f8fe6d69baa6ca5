// The window's configuration file against kt40sim: the same module saved by the window and by
// kt40ctl gives the same file apart from its date line, and the window's write makes a second
// module verify equal with kt40ctl.

#include "BenchPlatform.h"
#include "CtlProgram.h"
#include "OpenPort.h"
#include "RunUntil.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/ConfigDialog.h"
#include "app/MonitorBox.h"
#include "app/frmMain.h"
#include "config/ConfigFile.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace
{

constexpr int PortA = 1;
constexpr int PortB = 2;

struct CtlRun {
    int exit = -1;
    QString out;
    QString err;
};

// Runs the real program once against the simulator on that COM port and waits up to 30 s. A crash
// gives exit -1, which cannot be mistaken for one of the program's own statuses.
CtlRun kt40ctl(int port, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.start(ctlProgram(),
                  QStringList{"--port", QStringLiteral("COM%1").arg(port)} + arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << arguments.join(' ').toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QStringList linesOf(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll()).split('\n');
}

class ConfigWindowE2eTest : public ::testing::Test
{
protected:
    // The window goes first, so it is destroyed while both simulator objects still exist; their
    // logs are printed only on failure.
    void TearDown() override
    {
        window.reset();
        if (HasFailure())
            std::cerr << "kt40sim A log:\n"
                      << simA.log().toStdString() << "kt40sim B log:\n"
                      << simB.log().toStdString();
    }

    void openWindowAt(int port)
    {
        installLookAndFeel();
        window = std::make_unique<frmMain>(platform);
        window->ui().Slaveaddr->setText("1");
        ASSERT_TRUE(openPortAt(*window, port));
    }

    // The monitor box's menu entry, with `path` as the file chosen; runs until the step is done.
    bool choose(const char *entry, const QString &path)
    {
        ConfigDialog &dialog = *window->configDialog();
        // path is captured by value because the function stays in the dialog after this method has
        // returned.
        dialog.chooseFile = [path](ConfigDialog::Mode, QWidget *) { return path; };
        // The spy is connected before the trigger, so a step that ends inside trigger() is counted
        // too.
        QSignalSpy done(&dialog, &ConfigDialog::stepDone);
        std::unique_ptr<QMenu> menu(window->findChild<MonitorBox *>()->createContextMenu());
        menu->findChild<QAction *>(QString::fromLatin1(entry))->trigger();
        return runUntil([&] { return !done.isEmpty(); }, 20000);
    }

    SimProcess simA{PortA};
    SimProcess simB{PortB};
    QTemporaryDir dir;
    // The order matters: platform is built from bench, and the window, declared last, is destroyed
    // first.
    BenchPlatform bench;
    Platform platform = bench.platform();
    std::unique_ptr<frmMain> window;
};

// A gets its settings from a small file, then is saved by kt40ctl and by the window for a line by
// line comparison. The window's file then goes to B, which must fail verify before the write and
// pass after it. kt40ctl and a window take turns at a port and never hold the same one together.
TEST_F(ConfigWindowE2eTest, WindowSavesKt40ctlsFileAndWritesItToAnotherModule)
{
    ASSERT_TRUE(simA.start({"--still"})) << simA.errorText().toStdString();
    ASSERT_TRUE(simB.start({"--still"})) << simB.errorText().toStdString();
    QFile setup(dir.filePath("setup.ini"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write("upper.ch1 = 12.3\nlower.ch2 = -0.5\ntype.ch3 = 0~10V\nenable.ch4 = off\n"
                "cal.ch1 = -7\nsensor = K\n");
    // Closing flushes the text to the file before kt40ctl, another process, reads it.
    setup.close();
    ASSERT_EQ(kt40ctl(PortA, {"apply", setup.fileName()}).exit, 0);
    const QString byCtl = dir.filePath("ctl.ini");
    const CtlRun save = kt40ctl(PortA, {"save", byCtl});
    ASSERT_EQ(save.exit, 0) << save.err.toStdString();

    openWindowAt(PortA);
    const QString byWindow = dir.filePath("window.ini");
    ASSERT_TRUE(choose("saveConfig", byWindow));
    const QStringList ctlLines = linesOf(byCtl);
    const QStringList windowLines = linesOf(byWindow);
    // The loop below indexes both lists with one i, so unequal lengths must end the test here.
    ASSERT_EQ(windowLines.size(), ctlLines.size());
    int dateLines = 0;
    for (qsizetype i = 0; i < ctlLines.size(); ++i) {
        if (ctlLines[i].startsWith(Config::SavedAtPrefix)) {
            ++dateLines;
            EXPECT_TRUE(windowLines[i].startsWith(Config::SavedAtPrefix));
            continue;
        }
        EXPECT_EQ(windowLines[i], ctlLines[i]) << "line " << i + 1;
    }
    // Exactly one line may differ, so the skip above cannot hide other differences.
    EXPECT_EQ(dateLines, 1);
    EXPECT_TRUE(windowLines.contains("upper.ch1 = 12.3"));
    EXPECT_TRUE(window->monitorText().contains("接收: "));

    // The window writes the file to B once confirmed; kt40ctl then finds B equal to it.
    EXPECT_EQ(kt40ctl(PortB, {"verify", byWindow}).exit, 5);
    // The old window is destroyed before the next is built; the assignment in openWindowAt alone
    // would build the new one first.
    window.reset();
    openWindowAt(PortB);
    ASSERT_TRUE(choose("writeConfig", byWindow));
    ConfigDialog &dialog = *window->configDialog();
    QPushButton *send = dialog.findChild<QPushButton *>("send");
    ASSERT_TRUE(send->isEnabled());
    // The step choose() waited for leaves the write to be confirmed; the click starts another one,
    // which needs its own spy.
    QSignalSpy done(&dialog, &ConfigDialog::stepDone);
    send->click();
    ASSERT_TRUE(runUntil([&] { return !done.isEmpty(); }, 20000));
    // Frees COM2 for kt40ctl, which uses the same port next.
    window->ui().cmdClosePort->click();
    const CtlRun verify = kt40ctl(PortB, {"verify", byWindow});
    EXPECT_EQ(verify.exit, 0) << verify.out.toStdString() << verify.err.toStdString();
    // Exit 0 alone does not tell how much was compared; the count requires 21 lines reported as
    // equal.
    EXPECT_EQ(verify.out.count(" same\n"), 21);
}

} // namespace
