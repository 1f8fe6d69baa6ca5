// kt40ctl loopcheck against kt40sim as a calibrator's target: a --source script writes each
// point's signal into the simulator's control FIFO; the simulated converter error is trimmed, a
// source that fails stops the check, and a module that stops answering ends it.

#include "CtlProgram.h"
#include "SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace
{

// loopCheck fills this by position, so the order of the members matters.
struct CtlRun {
    int exit = -1;
    QString out;
    QString err;
};

// Each test gets its own simulator and folder. A test calls start first, which writes the source
// script, then loopCheck, and only then result or pdfText, which read the files that run left in
// the folder.
class LoopCheckE2eTest : public ::testing::Test
{
protected:
    SimProcess sim;
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // The simulator at station 3, its control FIFO in the test's folder, and the source script
    // that writes each point into it; extra runs before the write.
    void start(const QStringList &arguments, const QString &extra = {})
    {
        ASSERT_TRUE(sim.start(QStringList{"--address", "3", "--still", "--control", path("cal")} +
                              arguments))
            << sim.errorText().toStdString();
        QFile script(path("source.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The third argument is the applied value as text, such as 12.000, and the fourth follows
        // it without a space. The doubled backslash leaves \n for the shell's printf to expand.
        // Opening the FIFO for writing blocks until a reader has it open.
        script.write(("#!/bin/sh\n" + extra +
                      "\nprintf '%s ch%s %s%s\\n' \"$1\" \"$2\" \"$3\" "
                      "\"$4\" > '" +
                      path("cal") + "'\n")
                         .toUtf8());
        script.close();
        // A newly created file has no execute bit, and kt40ctl is given the script's path as the
        // program to run.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    CtlRun loopCheck(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Keeps the backup that an adjustment writes inside the test's folder, where the trim test
        // looks for it.
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        process.setProcessEnvironment(environment);
        process.start(ctlProgram(),
                      QStringList{"--port", sim.linkPath(), "--address", "3", "loopcheck",
                                  path("c.pdf"), "--source", path("source.sh")} +
                          arguments);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(process.waitForFinished(90000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QJsonObject result() const
    {
        // The command line names only c.pdf; kt40ctl puts the JSON result beside it under the same
        // base name.
        QFile file(path("c.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QString pdfText() const
    {
        QProcess process;
        // Needs pdftotext on the PATH; the final "-" sends the text to standard output instead of
        // a file.
        process.start("pdftotext", {"-layout", path("c.pdf"), "-"});
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

TEST_F(LoopCheckE2eTest, FivePointsAppliedByTheSourcePass)
{
    start({"--settle", "500"});
    const CtlRun run = loopCheck({});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QJsonArray points = result()["channels"][0]["as_found"].toArray();
    ASSERT_EQ(points.size(), 5);
    const QString text = pdfText();
    // The five points divide 4 to 20 evenly. Point 2, for example, applies 12.000 and should read
    // 50 with a raw value of 2000.
    for (int i = 0; i < 5; ++i) {
        const QJsonObject p = points[i].toObject();
        EXPECT_EQ(p["result"], "pass") << i;
        EXPECT_NEAR(p["reading"].toDouble(), 25.0 * i, 0.1) << i;
        EXPECT_NEAR(p["raw"].toDouble(), 1000.0 * i, 1) << i;
        EXPECT_EQ(p["applied"].toDouble(), 4 + 4 * i) << i;
        EXPECT_TRUE(text.contains(QString::number(4 + 4 * i, 'f', 3))) << i;
    }
    EXPECT_TRUE(sim.log().contains("12.000")) << "the source's line reached the simulator";
}

TEST_F(LoopCheckE2eTest, TheConvertersErrorIsTrimmedAndCheckedAsLeft)
{
    start({"--settle", "300", "--error-at", "1:0.8"});
    const CtlRun run = loopCheck({"--adjust", "--points", "0,50,100"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QJsonObject ch = result()["channels"][0].toObject();
    // Index 2 is the 100 point. The as-found readings are kept from before the trim, so this
    // failure stays in the result although the run exits with 0.
    EXPECT_EQ(ch["as_found"][2]["result"], "fail");
    EXPECT_EQ(ch["calibration"]["before"], 0);
    // The trim opposes the simulated error and counts in tenths: 0.8 gives about -8.
    EXPECT_NEAR(ch["calibration"]["after"].toDouble(), -8, 1);
    for (const QJsonValue &p : ch["as_left"].toArray())
        EXPECT_EQ(p["result"], "pass");
    EXPECT_TRUE(QFile::exists(result()["backup"].toString()));
    EXPECT_TRUE(result()["backup"].toString().startsWith(path("data")));
}

TEST_F(LoopCheckE2eTest, ASourceThatFailsStopsTheCheckWithItsMessage)
{
    // At the third point the script exits before its write, so 12.000 never reaches the simulator.
    start({}, "[ \"$3\" = 12.000 ] && { echo 'calibrator not connected' >&2; exit 3; }");
    const CtlRun run = loopCheck({});
    // The script's own status 3 appears only in the message; kt40ctl exits with 5.
    EXPECT_EQ(run.exit, 5);
    EXPECT_TRUE(run.err.contains("exited with 3: calibrator not connected"))
        << run.err.toStdString();
    const QJsonObject j = result();
    EXPECT_TRUE(j["problem"].toString().contains("calibrator not connected"));
    const QJsonArray points = j["channels"][0]["as_found"].toArray();
    // All five points stay listed after a source failure, the one that failed as skipped. When the
    // module falls silent, the list ends at that point instead.
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[1]["result"], "pass");
    EXPECT_EQ(points[2]["result"], "skipped");
}

TEST_F(LoopCheckE2eTest, AModuleThatStopsAnsweringEndsTheCheckWithExitOne)
{
    start({});
    // At the third point the module stops answering (its process halted).
    const QString pid = QString::number(sim.processId());
    QFile script(path("source.sh"));
    ASSERT_TRUE(script.open(QIODevice::Append));
    // Appended after the write, so the simulator is halted only once the point's signal has been
    // sent. Without the closing exit 0, the failed comparison at the other points would be the
    // script's exit status, and the check would stop there as a source failure.
    script.write(("[ \"$3\" = 12.000 ] && kill -STOP " + pid + "\nexit 0\n").toUtf8());
    script.close();
    // A short reply timeout, since the requests to the halted simulator have to run into it.
    const CtlRun run = loopCheck({"--timeout", "200"});
    EXPECT_EQ(run.exit, 1) << run.err.toStdString();
    const QJsonObject j = result();
    EXPECT_EQ(j["verdict"], "NO ANSWER");
    EXPECT_EQ(j["problem"], "no reply from station 3");
    const QJsonArray points = j["channels"][0]["as_found"].toArray();
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[2]["result"], "no reply");
    ::kill(static_cast<pid_t>(sim.processId()), SIGCONT);
}

} // namespace
