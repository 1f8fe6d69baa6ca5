// kt40ctl as a user's script runs it: the real program against kt40sim on a pseudo-terminal.

#include "CtlProgram.h"
#include "FullDevice.h"
#include "SimProcess.h"
#include "SmallDisk.h"

#include "platform/IniSettingsStore.h"
#include "platform/PortMap.h"
#include "platform/QtSerialLibrary.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <grp.h>
#include <iostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The second simulator of the save-and-apply test takes Port + 1, COM10, so this value must leave
// room for a neighbour inside the same range.
constexpr int Port = 9; // inside the search's COM1-COM16

// What one finished run of the program left behind. exit stays -1 for a run that crashed, a value
// none of the tests expects, so a crash cannot pass for a documented exit code.
struct CtlRun {
    int exit = -1;
    QString out;
    QString err;
    // Wall time in milliseconds including the start of the process, so tests that put a bound on
    // it leave room for that.
    qint64 ms = 0;
};

// Starts kt40ctl. Under the sanitizers the leak check at exit takes tens of ms, so it is off
// here; the other runs of the suite check for leaks.
// Whether a user of no group of the owner's may run the program at path: every folder on the
// way may be entered by others, and the file run by them.
bool othersMayRun(const QString &path)
{
    // The walk goes from the file up to the root, for example /a/b/prog, /a/b, /a and /. The path
    // has to be absolute first, since the parents of a relative one would end at "." and leave out
    // the folders above it.
    QString at = QFileInfo(path).absoluteFilePath();
    for (;;) {
        struct stat info {};
        // The same bit serves both cases: for the file it means others may execute it, for a
        // folder that others may pass through it. One folder without the bit is enough to make the
        // program unreachable, and a failed stat counts as a no.
        if (::stat(at.toLocal8Bit().constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
        // The parent of "/" is "/" again, which is how the loop knows that it has tested the root
        // and can end.
        const QString up = QFileInfo(at).path();
        if (up == at)
            return true;
        at = up;
    }
}

// Takes the process from the caller rather than making one, so a test can keep it running, send it
// a signal, or set a child modifier before the start. It does not wait; the caller does.
void startCtl(QProcess &process, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Appended after whatever the caller's environment already holds, so those options stay in
    // force. With the variable unset the value is ":detect_leaks=0", where the leading colon is
    // just an empty separator.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.start(ctlProgram(), arguments);
}

// Runs the program to its end and collects the result. Use it where the test has nothing to do
// meanwhile; tests that must act during the run call startCtl themselves.
CtlRun kt40ctl(const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer clock;
    // Started before the process, so the measured time can be longer than the program's own work
    // but not shorter. Lower bounds on ms rely on that.
    clock.start();
    startCtl(process, arguments);
    // A run that hangs is reported after 30 s with its arguments, and the test then goes on with
    // what was collected.
    const bool finished = process.waitForFinished(30000);
    CtlRun run;
    run.ms = clock.elapsed();
    EXPECT_TRUE(finished) << arguments.join(' ').toStdString();
    // After a crash exitCode() has no meaning, so the exit status is asked first.
    run.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// One simulator on COM9 and a temporary folder per test. A test calls start with the simulator's
// options, then ctl one or more times. Each ctl is a new process, so whatever a later one reads
// back comes from the simulated module and not from the memory of an earlier run.
class CtlE2eTest : public ::testing::Test
{
protected:
    SimProcess sim{Port};
    QTemporaryDir dir;

    // Returns void because ASSERT_TRUE can only be used in a function that does. It may be called
    // again after sim.stop() to go on with other options.
    void start(const QStringList &simArguments = {})
    {
        ASSERT_TRUE(sim.start(QStringList{QStringLiteral("--still")} + simArguments))
            << sim.errorText().toStdString();
    }

    // The port goes in front, so the arguments may begin with further global options such as
    // --json or --timeout, followed by the command.
    CtlRun ctl(const QStringList &arguments)
    {
        return kt40ctl(QStringList{QStringLiteral("--port"), QStringLiteral("COM%1").arg(Port)} +
                       arguments);
    }

    // Writes text into the test's folder and returns the full path. An existing file of that name
    // is truncated. The QFile closes when the function returns, so the bytes are on disk before
    // the program that reads them starts.
    QString file(const char *name, const QByteArray &text)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }

    void TearDown() override
    {
        // The simulator's log shows which frames arrived and how they were answered, which the
        // program's own output does not. It is printed for failed tests alone to keep a good run
        // quiet.
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().toStdString();
    }
};

TEST_F(CtlE2eTest, ReadsEverySettingAsTableAndAsJson)
{
    start();
    const CtlRun table = ctl({"read"});
    EXPECT_EQ(table.exit, 0) << table.err.toStdString();
    const QStringList lines = table.out.split('\n', Qt::SkipEmptyParts);
    // One line per setting and no heading: 31 settings, 31 lines.
    EXPECT_EQ(lines.size(), 31);
    // contains on a list compares whole lines, so the padding is checked too: the name column is
    // 12 characters wide, as in "type.ch1" with four spaces and "baud" with eight.
    for (const char *expected :
         {"type.ch1    4~20mA", "upper.ch2   50", "lower.ch3   -20", "address     1",
          "baud        9600", "stop        1.0", "parity      NONE"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;

    // Five names are asked for and exactly five values must come back, so nothing unasked slips
    // into the JSON.
    const CtlRun json = ctl({"--json", "read", "ch1", "ch2", "ch3", "ch4", "temp"});
    EXPECT_EQ(json.exit, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(object["command"].toString(), "read");
    EXPECT_EQ(object["exit"].toInt(), 0);
    EXPECT_EQ(object["values"].toObject().size(), 5);
    // Numbers as numbers.
    EXPECT_TRUE(object["values"].toObject()["ch1"].isDouble()) << json.out.toStdString();
}

TEST_F(CtlE2eTest, WritesReadBackAndRawFollowsTheInputType)
{
    start();
    // The two writes and the read are three separate processes. The read gives no --baud although
    // the rate setting was just changed, and it still has to be answered.
    EXPECT_EQ(ctl({"write", "type.ch2", "4~20mA"}).exit, 0);
    EXPECT_EQ(ctl({"write", "baud", "19200"}).exit, 0);
    EXPECT_EQ(ctl({"read", "type.ch2", "baud"}).out, "type.ch2    4~20mA\nbaud        19200\n");
    const CtlRun raw = ctl({"raw", "2"});
    EXPECT_EQ(raw.exit, 0);
    // Three lines are expected: the raw count, the input type it was taken with, and the reading.
    // For a 4~20mA input the reading is a current with two decimals or one of the two fault texts,
    // since the simulated input may lie outside the range.
    EXPECT_TRUE(QRegularExpression("^raw\\.ch2 +\\d+\ntype\\.ch2 +4~20mA\nreading\\.ch2 +"
                                   "(\\d+\\.\\d\\dmA|open circuit|over range)\n$")
                    .match(raw.out)
                    .hasMatch())
        << raw.out.toStdString();
    // A value the window refuses is refused before the port is opened.
    const CtlRun refused = ctl({"write", "upper.ch1", "99999"});
    EXPECT_EQ(refused.exit, 2);
    // 06 is the Modbus function that writes one register and 00 3C is the register of upper.ch1,
    // so this text in the log would mean that the refused value had gone out.
    EXPECT_FALSE(sim.log().contains("06 00 3C"));
}

TEST_F(CtlE2eTest, RestartThenResetWithinItsWindow)
{
    start();
    // The order matters: the module takes a reset only for 2 s after power-up, and the restart
    // opens that window again. The reset is a second process, which has to start and send within
    // it.
    const CtlRun restart = ctl({"restart"});
    EXPECT_EQ(restart.exit, 0) << restart.err.toStdString();
    const CtlRun reset = ctl({"reset"});
    EXPECT_EQ(reset.exit, 0) << reset.err.toStdString();
    EXPECT_TRUE(reset.out.startsWith("reset       accepted\n")) << reset.out.toStdString();
    EXPECT_TRUE(reset.out.contains("within 2 s of its power-up"));
}

TEST_F(CtlE2eTest, SearchFindsThePortAndRate)
{
    // The simulator runs at a rate other than the default 9600, so the search cannot succeed by
    // trying the default alone.
    start({"--baud", "19200"});
    const CtlRun search = ctl({"--json", "search"});
    EXPECT_EQ(search.exit, 0) << search.err.toStdString();
    const QJsonObject found = QJsonDocument::fromJson(search.out.toUtf8()).object();
    EXPECT_EQ(found["port"].toString(), QStringLiteral("COM%1").arg(Port));
    EXPECT_EQ(found["baud"], 19200);
}

TEST_F(CtlE2eTest, WatchRecordsCsvSamples)
{
    start();
    const QString csv = dir.filePath("watch.csv");
    // Three samples have two intervals between them, so the run takes at least 2 x 0.2 s = 400 ms,
    // the lower bound checked at the end.
    const CtlRun watch = ctl({"watch", "--interval", "0.2", "--count", "3", "--csv", csv});
    EXPECT_EQ(watch.exit, 0) << watch.err.toStdString();
    const QStringList lines = watch.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5); // heading, three samples, summary
    EXPECT_EQ(lines[4], "summary: sent 3, answered 3, missing 0, late 0");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // A header and three samples. The summary goes to the terminal and must not appear among the
    // rows of the file.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "time,elapsed_s,station,CH1,CH2,CH3,CH4,status");
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(rows[i].endsWith(",ok")) << rows[i].toStdString();
    EXPECT_GE(watch.ms, 400);
}

TEST_F(CtlE2eTest, WatchStoppedBySigtermFinishesWithItsSummary)
{
    start();
    QProcess process;
    // No --count, so this watch runs until it is stopped. It needs startCtl, because kt40ctl()
    // would wait for an end that does not come.
    startCtl(process, {"--port", QStringLiteral("COM%1").arg(Port), "watch", "--interval", "0.1"});
    QString out;
    QElapsedTimer clock;
    clock.start();
    // Three line ends are the heading and two samples. Waiting for them makes sure that the signal
    // arrives in the middle of a working watch and not during its start. The 10 s limit ends the
    // loop if the output stays away.
    while (out.count('\n') < 3 && clock.elapsed() < 10000) {
        process.waitForReadyRead(100);
        out += QString::fromUtf8(process.readAllStandardOutput());
    }
    process.terminate(); // SIGTERM, as a service manager stops it
    ASSERT_TRUE(process.waitForFinished(5000));
    out += QString::fromUtf8(process.readAllStandardOutput());
    // A process killed by an unhandled SIGTERM would be reported as a crash. A normal exit shows
    // that the program caught the signal and ended by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // Heading and summary are not samples. More samples may have been written between the last
    // look at the output and the signal, so the number is taken from the output and not assumed to
    // be 2.
    const int samples = static_cast<int>(lines.size()) - 2;
    ASSERT_GE(samples, 2) << out.toStdString();
    // Both %1 markers are filled by the one arg call, so sent and answered must both equal the
    // samples printed.
    EXPECT_EQ(lines.last(),
              QStringLiteral("summary: sent %1, answered %1, missing 0, late 0").arg(samples));
}

TEST_F(CtlE2eTest, ReplyInTwoPiecesIsReadWhole)
{
    // The pause between the pieces is 5 ms. In Modbus RTU a silence of 3.5 characters ends a
    // frame, about 4 ms at 9600 baud, so a reader that went by silence alone would cut these
    // replies in two.
    start({"--split", "5"});
    const CtlRun run = ctl({"read"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split('\n', Qt::SkipEmptyParts).size(), 31);
}

TEST_F(CtlE2eTest, WriteThatTheModuleForgetsShowsWhatItHoldsAndExitsFive)
{
    // The simulator acknowledges the write but keeps its old value. Only the read after the write
    // can show this, and exit code 5 stands for that difference.
    start({"--forget-writes"});
    const CtlRun run = ctl({"write", "upper.ch2", "77"});
    EXPECT_EQ(run.exit, 5);
    // The output gives what the module holds, 50, and not the 77 that was asked for, so a script
    // that reads it gets the true value.
    EXPECT_EQ(run.out, "upper.ch2   50\n");
    EXPECT_TRUE(run.err.contains("upper.ch2 reads back 50, not 77")) << run.err.toStdString();
}

TEST_F(CtlE2eTest, ApplyThatMatchesAndApplyThatDiffers)
{
    start();
    // The section name is the station number. Of the six settings five differ from the module's
    // defaults and enable.ch1 does not, which gives the count of 5 used below.
    const QString settings = file("line.ini", "[1]\ntype.ch1 = 0~10V\nupper.ch1 = 250\n"
                                              "lower.ch1 = -10\nenable.ch2 = off\nparity = even\n"
                                              "enable.ch1 = on\n");
    const CtlRun applied = ctl({"apply", settings});
    EXPECT_EQ(applied.exit, 0) << applied.out.toStdString() << applied.err.toStdString();
    // Only what differs is written: enable.ch1 is on already.
    EXPECT_EQ(applied.out.count(" ok\n"), 5) << applied.out.toStdString();
    // Columns stay aligned in a terminal: a CJK character takes two cells.
    EXPECT_TRUE(applied.out.contains("1        enable.ch2  开启      关闭      关闭      ok\n"))
        << applied.out.toStdString();
    // A setting that already matches has "-" in the wanted and read-back columns, because nothing
    // was sent for it.
    EXPECT_TRUE(applied.out.contains("1        enable.ch1  开启      -         -         unchanged\n"))
        << applied.out.toStdString();
    // The columns after the name are the value before, the value wanted and the value read back,
    // each 10 cells wide.
    EXPECT_TRUE(applied.out.contains("1        upper.ch1   100       250       250       ok\n"))
        << applied.out.toStdString();
    EXPECT_TRUE(applied.out.contains("backup of station 1: ")) << applied.out.toStdString();
    // "rx 01 06 " is a received write of one register for station 1. Five such frames for five
    // differing settings show that the unchanged one cost no write and that none was sent twice.
    EXPECT_EQ(sim.log().count(QRegularExpression("rx 01 06 ")), 5) << sim.log().toStdString();
    EXPECT_EQ(ctl({"read", "upper.ch1", "enable.ch2"}).out, "upper.ch1   250\nenable.ch2  关闭\n");

    // The simulator starts afresh with its defaults, so upper.ch1 is 100 again and the same file
    // differs from the module once more.
    sim.stop();
    start({"--forget-writes"});
    const CtlRun differs = ctl({"apply", settings});
    EXPECT_EQ(differs.exit, 5);
    // Before 100, wanted 250, read back 100: the write was acknowledged, yet the old value is
    // still there.
    EXPECT_TRUE(differs.out.contains("upper.ch1   100       250       100       DIFFERS"))
        << differs.out.toStdString();
    EXPECT_TRUE(differs.err.contains("read back differ"));
}

TEST_F(CtlE2eTest, ApplyWithOneBadLineSendsNothing)
{
    start();
    // The first line is valid and the second is not. The whole file has to be checked before the
    // first frame goes out, or the module would be left with half a configuration.
    const QString settings = file("bad.ini", "upper.ch1 = 250\nlower.ch1 = low\n");
    const CtlRun run = ctl({"apply", settings});
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(run.err.contains(settings + ":2: lower.ch1: \"low\" is not a number"))
        << run.err.toStdString();
    // "] rx " stands in the log before every received frame, so its absence means that not even a
    // read was sent.
    EXPECT_FALSE(sim.log().contains("] rx "));
}

// A replacement module gets the configuration of the one it replaces: saved from A, applied to
// B, verified on B.
TEST_F(CtlE2eTest, SaveFromOneModuleApplyToAnotherAndVerify)
{
    // COM10, still inside the searched range and different from the fixture's port, so both
    // simulators can run side by side.
    constexpr int PortB = Port + 1;
    SimProcess simB{PortB};
    start();
    ASSERT_TRUE(simB.start({"--still", "--seed", "7"})) << simB.errorText().toStdString();
    // The twin of ctl for the second module. It captures nothing, since PortB is a compile-time
    // constant that is used by value.
    const auto ctlB = [](const QStringList &arguments) {
        return kt40ctl(QStringList{"--port", QStringLiteral("COM%1").arg(PortB)} + arguments);
    };
    // A differs from B's defaults in tenths, signs, lists and the sensor.
    const CtlRun setA = ctl({"apply", file("a-setup.ini", "upper.ch1 = 12.3\nlower.ch2 = -0.5\n"
                                                          "type.ch3 = 0~10V\nenable.ch4 = off\n"
                                                          "cal.ch1 = -7\nsensor = K\n")});
    ASSERT_EQ(setA.exit, 0) << setA.out.toStdString() << setA.err.toStdString();

    const QString saved = dir.filePath("a.ini");
    const CtlRun save = ctl({"save", saved});
    ASSERT_EQ(save.exit, 0) << save.err.toStdString();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Address and baud are saved as comment lines: they are there for the reader, and applying the
    // file to another module does not touch them. The switch is saved as the word the module's
    // table shows, not as the "off" of the setup file, and apply has to understand it.
    for (const char *line : {"upper.ch1 = 12.3\n", "lower.ch2 = -0.5\n", "type.ch3 = 0~10V\n",
                             "enable.ch4 = 关闭\n", "cal.ch1 = -7\n", "sensor = K\n",
                             "# address = 1\n", "# baud = 9600\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << text.toStdString();

    // B still holds its own defaults, so verify must find differences. Its DIFFERS rows give the
    // number of writes that the apply after it is allowed.
    const CtlRun before = ctlB({"verify", saved});
    EXPECT_EQ(before.exit, 5) << before.out.toStdString();
    const CtlRun apply = ctlB({"apply", saved});
    EXPECT_EQ(apply.exit, 0) << apply.out.toStdString() << apply.err.toStdString();
    // Exactly the settings verify found different were written.
    const qsizetype writes = simB.log().count(QRegularExpression("rx 01 06 "));
    // Three numbers must agree: rows that verify called different, write frames that B received,
    // and rows that apply reported as ok.
    EXPECT_EQ(writes, before.out.count(" DIFFERS\n")) << apply.out.toStdString();
    EXPECT_EQ(apply.out.count(" ok\n"), writes) << apply.out.toStdString();
    const CtlRun verify = ctlB({"verify", saved});
    EXPECT_EQ(verify.exit, 0) << verify.out.toStdString() << verify.err.toStdString();
    // The saved file holds 21 settings that verify compares; the commented lines are not among
    // them.
    EXPECT_EQ(verify.out.count(" same\n"), 21) << verify.out.toStdString();
    EXPECT_FALSE(verify.out.contains("DIFFERS"));

    // One tenth off is a difference.
    ASSERT_EQ(ctlB({"write", "upper.ch1", "12.4"}).exit, 0);
    // The file says 12.3 and the module now holds 12.4, the smallest step of a setting kept in
    // tenths. A comparison rounded to whole units would miss it.
    const CtlRun differs = ctlB({"--json", "verify", saved});
    EXPECT_EQ(differs.exit, 5);
    const QJsonObject result = QJsonDocument::fromJson(differs.out.toUtf8()).object();
    EXPECT_EQ(result["differences"].toInt(), 1) << differs.out.toStdString();
    for (const QJsonValue row : result["results"].toArray()) {
        const QJsonObject object = row.toObject();
        // Checks both directions in one line: upper.ch1 must be marked as different and all other
        // rows as same.
        EXPECT_EQ(object["same"].toBool(), object["name"].toString() != "upper.ch1");
        if (object["name"].toString() == "upper.ch1") {
            // An exact comparison works here, because the JSON text 12.3 and the literal 12.3 are
            // turned into the same double.
            EXPECT_EQ(object["file"].toDouble(), 12.3);
            EXPECT_EQ(object["module"].toDouble(), 12.4);
        }
    }
    const CtlRun table = ctlB({"verify", saved});
    EXPECT_EQ(table.exit, 5);
    EXPECT_TRUE(table.out.contains("1        upper.ch1   12.3      12.4      DIFFERS\n"))
        << table.out.toStdString();
    EXPECT_TRUE(table.err.contains("1 setting(s) differ")) << table.err.toStdString();
    // verify wrote nothing: B's log holds the apply's writes and the one write above only.
    EXPECT_EQ(simB.log().count(QRegularExpression("rx 01 06 ")), writes + 1)
        << simB.log().toStdString();
}

TEST_F(CtlE2eTest, SilentModuleIsNoReplyWithinTheTimeOutPlus100Ms)
{
    start({"--silent"});
    // Timed from the request reaching the module (its log line) to the program's end, so that a
    // slow start of the process on a busy machine does not count against the time-out.
    QProcess process;
    // This clock starts before the process, and both moments are read from it: when the request
    // was seen and when the program ended.
    QElapsedTimer clock;
    clock.start();
    startCtl(process, {"--port", QStringLiteral("COM%1").arg(Port), "read", "ch1"});
    // -1 means not seen yet. The value is checked before the difference is used, as a request
    // missing from the log would otherwise give a meaningless duration.
    qint64 requestAt = -1;
    // waitForFinished wakes as soon as the process ends; between waits the log is looked at.
    while (!process.waitForFinished(2) && clock.elapsed() < 10000) {
        // Taken once, at the first sight of the line; later rounds must not move the moment
        // forward.
        if (requestAt < 0 && sim.log().contains("no answer (--silent)"))
            requestAt = clock.elapsed();
    }
    const qint64 endAt = clock.elapsed();
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains("no reply from station 1")) << err.toStdString();
    ASSERT_GE(requestAt, 0);
    // The log line is seen some ms late on a busy machine; virtual time checks the exact time-out.
    EXPECT_GT(endAt - requestAt, 900);
    // The upper bound also excludes a second try, which would move the end to about 2000 ms.
    EXPECT_LT(endAt - requestAt, 1100) << "from the request at " << requestAt << " ms";
    // Counted from before the start of the process, the whole run cannot be shorter than the
    // time-out, however late the log line was seen.
    EXPECT_GE(endAt, 1000);
}

TEST_F(CtlE2eTest, ExceptionReplyExitsThreeWithItsCode)
{
    // The module answers, but with a Modbus exception. That has its own exit code, 3, so a script
    // can tell a refusal from silence, which is exit 1.
    start({"--exception", "2"});
    const CtlRun run = ctl({"--json", "read", "temp"});
    EXPECT_EQ(run.exit, 3);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // The same code appears twice: as a number in the JSON for programs and with its meaning on
    // standard error for people.
    EXPECT_EQ(object["exception"].toInt(), 2);
    EXPECT_EQ(object["exit"].toInt(), 3);
    EXPECT_TRUE(run.err.contains("exception 02 (illegal data address)"));
}

TEST_F(CtlE2eTest, WrongRateIsNoReply)
{
    start({"--baud", "19200"});
    // The short time-out only saves time: at the wrong rate no answer can come.
    const CtlRun run = ctl({"--baud", "9600", "--timeout", "300", "read", "id"});
    EXPECT_EQ(run.exit, 1);
    // The log proves that the bytes did reach the simulator and were ignored because of the rate.
    // The run at 19200 after it shows that the module itself is well.
    EXPECT_TRUE(sim.log().contains("not answered")) << sim.log().toStdString();
    EXPECT_EQ(ctl({"--baud", "19200", "read", "id"}).exit, 0);
}

// A plain test without the fixture, since no simulator is needed. Its suite is called CtlE2e
// because googletest does not allow TEST and TEST_F under the same suite name.
TEST(CtlE2e, PortThatDoesNotExistExitsFour)
{
    struct Case {
        const char *port;
        const char *message;
    };
    // Two different reasons for the same exit code: a device path that does not exist, and a COM
    // name without an entry in the port map. The message has to tell them apart.
    const Case cases[] = {
        {"/dev/kt40-no-such-port", "port /dev/kt40-no-such-port cannot be opened: it does not exist"},
        {"COM99", "port COM99 cannot be opened: it is not mapped to a device"},
    };
    for (const Case &c : cases) {
        const CtlRun run = kt40ctl({"--port", c.port, "read", "id"});
        EXPECT_EQ(run.exit, 4) << c.port;
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    const CtlRun help = kt40ctl({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: kt40ctl"));
    // Without --port the command line itself is incomplete. That is exit 2, not the 4 of a port
    // that fails to open.
    EXPECT_EQ(kt40ctl({"read"}).exit, 2);
}

TEST_F(CtlE2eTest, ResetWaitCatchesTheModulesPowerUp)
{
    // The module is off for 1.5 s after kt40sim starts, as when the engineer switches it on
    // after starting the command.
    start({"--power-up-after", "1500"});
    // Has to be over before the module comes on after 1.5 s, hence the time-out of 200 ms. Without
    // --wait a single unanswered try ends the command.
    const CtlRun early = ctl({"--timeout", "200", "reset"});
    EXPECT_EQ(early.exit, 1) << early.err.toStdString();

    const CtlRun run = ctl({"--json", "reset", "--wait", "5"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // The reset goes to station 0. The default of -1 keeps a missing field from being read as 0.
    EXPECT_EQ(object["station"].toInt(-1), 0);
    EXPECT_EQ(object["accepted"], true) << run.out.toStdString();
    EXPECT_GT(object["tries"].toInt(), 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("power the module up now")) << run.err.toStdString();
    // Tries went out while the module was off, and the first one after its power-up was taken.
    const QStringList log = sim.log().split('\n');
    // Counts the reset requests in the log whose line ends with the given note. The two ".." pairs
    // stand for the CRC bytes. As the pattern is tied to the end of the line, an empty note counts
    // just the requests logged without a remark, those the module took.
    const auto received = [&log](const char *note) {
        return log.filter(QRegularExpression(QStringLiteral("rx 00 06 00 24 5A A5 .. ..%1$")
                                                 .arg(QLatin1String(note))))
            .size();
    };
    // Why the unanswered requests equal tries: the waiting run counts its accepted try too, and
    // the early run added one unanswered request of its own. With tries = 6 there are 5 unanswered
    // ones from this run plus 1 from the early run, 6 in all.
    const int tries = object["tries"].toInt();
    EXPECT_EQ(received("  \\(not answered: the module is off \\(--power-up-after\\)\\)"), tries);
    EXPECT_EQ(received(""), 1) << sim.log().toStdString();
    // After the 2 s window the module refuses (exception 03), and --wait gives up in time.
    QElapsedTimer clock;
    clock.start();
    // Waits 2.2 s from here. The module was powered up before the accepted reset, so by then its 2
    // s window is certainly over.
    while (clock.elapsed() < 2200)
        QThread::msleep(50);
    const CtlRun late = ctl({"reset", "--wait", "0.5"});
    EXPECT_EQ(late.exit, 3) << late.err.toStdString();
    EXPECT_TRUE(late.err.contains("the reset was not accepted within 0.5 s")) << late.err.toStdString();
    // 0.5 s of waiting plus room for the start of the process and the last exchange.
    EXPECT_LT(late.ms, 2500);
}

TEST_F(CtlE2eTest, TraceShowsTheFramesOnStandardErrorAsTheMonitorBoxDoes)
{
    start();
    const CtlRun run = ctl({"--trace", "read", "address"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    // The trace must leave standard output as it is, so that a script can read the value with
    // --trace switched on.
    EXPECT_EQ(run.out, "address     1\n");
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.err.toStdString();
    // Each frame after its time of day.
    const QString time = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    // Station 01, function 03, register 001E, one register, then the CRC. The reply below carries
    // two data bytes, 00 01, which is the address 1 printed above.
    EXPECT_TRUE(
        QRegularExpression(time + "sent: 01 03 00 1E 00 01 E4 0C$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(
        QRegularExpression(time + "received: 01 03 02 00 01 79 84$").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    // The simulator saw the same bytes.
    EXPECT_TRUE(sim.log().contains("01 03 00 1E 00 01 E4 0C")) << sim.log().toStdString();

    // A flood shows as the bytes read for the request and the first 64 of the rest dropped.
    sim.stop();
    start({"--flood", "300000"});
    // A short time-out and one retry keep the flooded run brief.
    const CtlRun flood = ctl({"--trace", "--timeout", "300", "--retries", "1", "read", "address"});
    EXPECT_EQ(flood.exit, 1);
    // 64 bytes in hex take 192 characters, so the limit of 2000 leaves room for both tries but not
    // for a dump of the flood.
    EXPECT_LT(flood.err.size(), 2000) << flood.err.left(2000).toStdString();
    // The time of day, such as 12:34:56.789, is 12 characters long. Exactly 64 bytes follow, then
    // the dots and the total number of bytes dropped.
    EXPECT_TRUE(
        QRegularExpression("\n[0-9:.]{12} dropped: ([0-9A-F]{2} ){64}\\.\\.\\. \\(\\d+ bytes\\)\n")
            .match(flood.err)
            .hasMatch())
        << flood.err.left(2000).toStdString();
}

TEST_F(CtlE2eTest, RecordingIntoAnExistingCsvRefusesUnlessAppendOrForce)
{
    start();
    // The text is not a header that watch would write, so this file is refused even with --append:
    // rows under foreign content would not form a table.
    const QString csv = file("watch.csv", "notes of yesterday\n");
    const CtlRun refused = ctl({"watch", "--count", "1", "--csv", csv});
    EXPECT_EQ(refused.exit, 2);
    EXPECT_TRUE(refused.err.contains("exists; --append adds the rows to it, --force replaces it"))
        << refused.err.toStdString();
    const CtlRun otherHeader = ctl({"watch", "--count", "1", "--csv", csv, "--append"});
    EXPECT_EQ(otherHeader.exit, 2);
    // Register 0028 and a count of four, part of the request a sample makes. Its absence shows
    // that both refusals came before the first exchange.
    EXPECT_FALSE(sim.log().contains("00 28 00 04")) << "nothing goes out for a refused file";

    // The two runs build on each other: --force leaves a header and one row, --append then adds
    // two rows without a second header, which makes the 4 lines checked below.
    EXPECT_EQ(ctl({"watch", "--count", "1", "--interval", "0.1", "--csv", csv, "--force"}).exit, 0);
    EXPECT_EQ(ctl({"watch", "--count", "2", "--interval", "0.1", "--csv", csv, "--append"}).exit, 0);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "time,elapsed_s,station,CH1,CH2,CH3,CH4,status");

    // With "-" the rows go to standard output, a header and two samples making 3 line ends. The
    // summary moves to standard error so that the output stays pure CSV.
    const CtlRun toOutput = ctl({"watch", "--count", "2", "--interval", "0.1", "--csv", "-"});
    EXPECT_EQ(toOutput.exit, 0);
    EXPECT_EQ(toOutput.out.count('\n'), 3) << toOutput.out.toStdString();
    EXPECT_TRUE(toOutput.out.startsWith("time,elapsed_s,station,")) << toOutput.out.toStdString();
    EXPECT_TRUE(toOutput.err.startsWith("summary: sent 2, answered 2")) << toOutput.err.toStdString();
}

// Every command that writes a file, given FILE (report: FILE.pdf and FILE.json).
struct FileCommand {
    const char *name;
    // The name the tests use for the file in their own folder. For report it is the PDF; the name
    // of the JSON twin follows from it.
    const char *file;
    // The command line with the placeholder FILE, which withFile replaces by a real path.
    QStringList arguments;
};

// replaceInStrings changes the list it is called on, so it works on a copy and the shared table
// keeps its placeholder for the next test.
QStringList withFile(const FileCommand &command, const QString &path)
{
    return QStringList(command.arguments).replaceInStrings(QStringLiteral("FILE"), path);
}

// The order counts: the tests below pick report, save and scan by the indexes 0, 1 and 2. Add new
// commands at the end.
const FileCommand fileCommands[] = {
    {"report", "x.pdf", {"report", "FILE", "--seconds", "0.2", "--interval", "0.1"}},
    {"save", "x.ini", {"save", "FILE"}},
    {"scan", "x.csv", {"scan", "--to", "2", "--csv", "FILE"}},
    {"watch", "x.csv", {"watch", "--count", "1", "--csv", "FILE"}},
};

// Uses lstat, so a link put in place of the file would show up as a link and not as what it points
// to. The word struct is needed because a function of the same name hides the type.
struct stat statOf(const QString &path)
{
    struct stat st {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

TEST_F(CtlE2eTest, EveryFileIsRefusedBeforeAnythingIsSent)
{
    start();
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = fullDevice(dir.path());
    // Kept so that the end of the test can show that the very same node is still there, not a new
    // one under its name.
    const struct stat deviceBefore = statOf(device);
    for (const FileCommand &command : fileCommands) {
        SCOPED_TRACE(command.name);
        const QString path = dir.filePath(command.file);
        // The folder is shared by all commands, and scan and watch both use x.csv, so each round
        // starts with the name free.
        QFile::remove(path);
        // A link to a FIFO or a device, which a rename would replace: refused even with
        // --force. A regular file there: refused without.
        for (const QString &link : {fifo, device}) {
            // Creates path as a symbolic link that points to the FIFO or the device.
            ASSERT_TRUE(QFile::link(link, path));
            const CtlRun run = ctl(withFile(command, path) << "--force");
            EXPECT_EQ(run.exit, 2);
            EXPECT_TRUE(
                run.err.contains(path + " is a link to " + link + ", which is not a regular file"))
                << run.err.toStdString();
            // Removes the link and not its target. That it succeeds also shows that the refused
            // command left the link in place.
            EXPECT_TRUE(QFile::remove(path));
        }
        file(command.file, "old");
        // The same command without --force. An ordinary file could be replaced, so here it is the
        // missing option that causes the refusal.
        const CtlRun exists = ctl(withFile(command, path));
        EXPECT_EQ(exists.exit, 2);
        EXPECT_TRUE(exists.err.contains(path + " exists")) << exists.err.toStdString();
        EXPECT_TRUE(QFile::remove(path));
    }
    // A report's JSON twin is refused though its PDF is new.
    const QString twin = file("x.json", "old");
    // A report writes two files. Both names have to be checked before either is created, or a
    // refusal would leave a new PDF beside an old JSON.
    const CtlRun run = ctl(withFile(fileCommands[0], dir.filePath("x.pdf")));
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(run.err.contains(twin + " exists; give --force to replace it"))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.pdf")));

    // Holds for all the runs above together, as the simulator was started once and its log covers
    // the whole test.
    EXPECT_FALSE(sim.log().contains("] rx ")) << "nothing goes out for a refused file";
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    const struct stat deviceAfter = statOf(device);
    EXPECT_TRUE(S_ISCHR(deviceAfter.st_mode));
    // The same inode and device number mean that the node was neither replaced nor made again.
    EXPECT_EQ(deviceAfter.st_ino, deviceBefore.st_ino);
    EXPECT_EQ(deviceAfter.st_rdev, deviceBefore.st_rdev);
}

TEST_F(CtlE2eTest, AFullDiskIsAnErrorThatLeavesNoFile)
{
    // 20 KB is five pages of 4096 bytes. tmpfs hands out space by the page, which lets the test
    // decide exactly how much is left.
    SmallDisk disk(20);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    start();
    // Four of its five pages taken: a report does not fit, nor a watch of many samples.
    QFile filler(disk.filePath("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // 3 x 4096 + 1 = 12289 bytes: the single extra byte takes up a fourth page, so one page of
    // 4096 bytes stays free.
    ASSERT_EQ(filler.write(QByteArray(3 * 4096 + 1, 'f')), 3 * 4096 + 1);
    filler.close();
    const CtlRun report = ctl(withFile(fileCommands[0], disk.filePath("x.pdf")));
    EXPECT_EQ(report.exit, 4) << report.err.toStdString();
    EXPECT_TRUE(report.err.contains("(No space left on device); no report written"))
        << report.err.toStdString();
    EXPECT_FALSE(report.out.contains("report written")) << report.out.toStdString();

    // The rest is taken: not even a small file fits.
    ASSERT_TRUE(filler.open(QIODevice::Append));
    // 12289 + 4096 = 16385 bytes, one more than four full pages, so the fifth page is taken as
    // well.
    ASSERT_EQ(filler.write(QByteArray(4096, 'f')), 4096);
    filler.close();
    // save and scan write little, so they need the completely full disk to fail. report has had
    // its turn above.
    for (const FileCommand &command : {fileCommands[1], fileCommands[2]}) {
        const CtlRun run = ctl(withFile(command, disk.filePath(command.file)));
        EXPECT_EQ(run.exit, 4) << command.name << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("saved to")) << run.out.toStdString();
    }
    // Hidden files are listed too, so a temporary file left behind by a failed write would also be
    // found.
    EXPECT_EQ(QDir(disk.filePath(".")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"filler"});

    // A record that grows stops at the row that does not fit, and keeps only whole rows.
    filler.resize(3 * 4096 + 1);
    // The filler is back at four pages, which leaves 4096 bytes for the record. 400 samples need
    // far more than that, and at 0.02 s apart the run still ends well inside the 30 s limit of
    // kt40ctl().
    const CtlRun watch =
        ctl({"watch", "--count", "400", "--interval", "0.02", "--csv", disk.filePath("w.csv")});
    EXPECT_EQ(watch.exit, 4);
    EXPECT_TRUE(watch.err.contains("(No space left on device); watch stopped"))
        << watch.err.toStdString();
    QFile csv(disk.filePath("w.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray rows = csv.readAll();
    // Shows that the record really grew before the disk was full and did not fail at its first
    // rows.
    EXPECT_GT(rows.count('\n'), 10);
    // A row cut off by the full disk would leave the file without a line end.
    EXPECT_TRUE(rows.endsWith('\n'));
}

TEST(CtlE2e, APortThatDoesNotOpenLeavesEveryFileAsItWas)
{
    QTemporaryDir dir;
    const QStringList port{"--port", "/dev/kt40-no-such-port"};
    for (const FileCommand &command : fileCommands) {
        const QString path = dir.filePath(command.file);
        // Twice: a first run that left its file would refuse the second.
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(kt40ctl(port + withFile(command, path)).exit, 4) << command.name;
        // Neither the target nor a hidden temporary file may remain when the port did not open.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList())
            << command.name;
    }
    const QString keep = dir.filePath("keep.csv");
    QFile old(keep);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("time,elapsed_s,station,CH1,CH2,CH3,CH4,status\nrow of yesterday\n");
    old.close();
    // --force permits replacing the file, but that may happen only after the port is open. Here
    // the port fails with exit 4, and the old rows must survive.
    EXPECT_EQ(kt40ctl(port + QStringList{"watch", "--count", "1", "--csv", keep, "--force"}).exit,
              4);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().endsWith("row of yesterday\n"));
}

// The device the simulator made, held by another opener (another program of ours: the tool, a
// second kt40ctl) or forbidden to the user.
TEST_F(CtlE2eTest, PortHeldOrForbiddenSaysWhy)
{
    start();
    // The simulator's path is a link; the messages name the device behind it. The result is empty
    // if the link leads nowhere, hence the check that follows.
    const QString device = QFileInfo(sim.linkPath()).canonicalFilePath();
    ASSERT_FALSE(device.isEmpty());
    {
        // The braces set how long the port is held: at their end the holder is destroyed first,
        // before the port map and the settings it was built on, and the device is free again.
        const IniSettingsStore settings(QStringLiteral("kt40tool"));
        const PortMap portMap(settings);
        QtSerialLibrary holder(portMap);
        // The holder opens the same COM number through the port map, just as another program
        // would, and 0 means that it has the port.
        ASSERT_EQ(holder.sio_open(Port), 0);
        const CtlRun held = ctl({"--json", "read", "id"});
        EXPECT_EQ(held.exit, 4);
        EXPECT_TRUE(held.err.contains(device + " is held by another program")) << held.err.toStdString();
        EXPECT_TRUE(held.out.contains("\"reason\":\"in use\"")) << held.out.toStdString();
    }
    EXPECT_EQ(ctl({"read", "id"}).exit, 0) << "free again once the other opener closes it";

    // Permission: the device with mode 000. Root passes any mode, so as root the program runs as
    // "nobody" instead.
    const QFile::Permissions before = QFile::permissions(device);
    // From here on the device is closed to ordinary users. The branches that skip the test put the
    // old mode back before they leave.
    ASSERT_TRUE(QFile::setPermissions(device, QFile::Permissions()));
    QProcess process;
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody) {
            QFile::setPermissions(device, before);
            GTEST_SKIP() << "running as root and there is no user nobody to run kt40ctl as: root "
                            "may open any device, so a refusal cannot be shown";
        }
        // The build folder may lie in a place such as root's home, which nobody cannot enter. The
        // start would then fail for a reason that has nothing to do with the port.
        if (!othersMayRun(ctlProgram())) {
            QFile::setPermissions(device, before);
            GTEST_SKIP() << "running as root in a folder that other users may not enter: kt40ctl "
                            "cannot run as nobody here, so a refusal cannot be shown";
        }
        // Copied out of the record, which belongs to the C library and may be overwritten by a
        // later lookup. The modifier below gets plain numbers.
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        // Runs in the child process between fork and exec, so the test itself stays root. It has
        // to be set before startCtl.
        process.setChildProcessModifier([uid, gid] {
            // The order is fixed: groups first, the user last, because after setuid the process
            // has no right left to change its groups. _exit skips the exit handlers copied from
            // the test program, and 99 cannot be mistaken for the expected 4.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(99);
        });
    }
    // Names the device path itself rather than the COM number, so the other user needs no port
    // map.
    startCtl(process, {"--port", device, "read", "id"});
    ASSERT_TRUE(process.waitForFinished(30000));
    QFile::setPermissions(device, before);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains("port " + device + " cannot be opened: no permission to use it"))
        << err.toStdString();
    EXPECT_TRUE(err.contains("sudo usermod -aG")) << err.toStdString();
}

// The same module behind a gateway: RTU over TCP or Modbus TCP on a loopback port.
class CtlGatewayE2eTest : public CtlE2eTest, public ::testing::WithParamInterface<const char *>
{
protected:
    // The counterpart of start for a network connection; the test parameter chooses the protocol.
    // Calling it again serves with new options, while the log goes on from before.
    void serve(const QStringList &simArguments = {})
    {
        ASSERT_TRUE(sim.startServer(QString::fromLatin1(GetParam()),
                                    QStringList{QStringLiteral("--still")} + simArguments))
            << sim.errorText().toStdString();
    }
    bool modbusTcp() const { return QByteArray(GetParam()) == "--modbus-tcp"; }
    // Counts the requests since the beginning of the test, also across several calls of serve, so
    // a later check has to include the earlier requests.
    qsizetype requests() const { return sim.log().count(QStringLiteral("] rx ")); }
};

TEST_P(CtlGatewayE2eTest, ReadAllWriteAndReadBackALimitWhateverTheLineSettings)
{
    serve();
    // By its address on the command line; the line settings are accepted and mean nothing.
    const CtlRun all = kt40ctl({"--port", sim.address(), "--baud", "300", "--stop", "2", "--parity",
                                "even", "--json", "read", "ch1", "ch2", "ch3", "ch4"});
    EXPECT_EQ(all.exit, 0) << all.err.toStdString();
    // The values must be numbers here as well, the same as over the serial port.
    const QJsonObject values =
        QJsonDocument::fromJson(all.out.toUtf8()).object()["values"].toObject();
    EXPECT_EQ(values.size(), 4);
    for (const char *ch : {"ch1", "ch2", "ch3", "ch4"})
        EXPECT_TRUE(values[ch].isDouble()) << ch << " " << all.out.toStdString();
    // Through the port map.
    const CtlRun write = ctl({"write", "upper.ch1", "123"});
    EXPECT_EQ(write.exit, 0) << write.err.toStdString();
    EXPECT_EQ(ctl({"read", "upper.ch1"}).out, "upper.ch1   123\n");
    // The module's side of the exchange is the RTU frame (123 in tenths), whichever way it
    // travelled.
    EXPECT_TRUE(sim.log().contains("rx 01 06 00 3C 04 CE")) << sim.log().toStdString();
}

TEST_P(CtlGatewayE2eTest, ExceptionReplyExitsThreeAndASilentModuleOne)
{
    // The fault is limited to one request, which is all that the command needs to receive its
    // exception.
    serve({"--exception", "2", "--fault-count", "1"});
    const CtlRun exception = ctl({"read", "upper.ch1"});
    EXPECT_EQ(exception.exit, 3);
    EXPECT_TRUE(exception.err.contains("exception 02")) << exception.err.toStdString();

    serve({"--silent"});
    const CtlRun silent = ctl({"--timeout", "300", "--retries", "1", "read", "id"});
    EXPECT_EQ(silent.exit, 1);
    EXPECT_EQ(sim.log().count("no answer (--silent)"), 2); // the first try and the retry
    // Two tries of 300 ms are 600 ms; the rest is room for starting the process.
    EXPECT_LT(silent.ms, 3000);
}

// The gateway drops the echo of a write the module carried out: the write is read back and
// reported changed, never "nothing changed".
TEST_P(CtlGatewayE2eTest, AWriteWhoseEchoTheGatewayDropsIsReadBackAndReportedChanged)
{
    serve({"--drop-reply", "27"}); // the backup's 26 reads, then the write
    // upper.ch1 is the file's only setting, so the run makes one write, and that is the one whose
    // reply gets lost.
    const CtlRun apply =
        ctl({"--json", "--timeout", "300", "apply", file("drop.ini", "upper.ch1 = 12.3\n")});
    EXPECT_EQ(apply.exit, 0) << apply.err.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(apply.out.toUtf8()).object();
    // The result says how the change was confirmed: by reading the register again and not by the
    // echo.
    EXPECT_EQ(result["results"].toArray()[0].toObject()["result"].toString(), "changed (read back)")
        << apply.out.toStdString();
    EXPECT_EQ(result["changed"].toArray(), QJsonArray({"upper.ch1"})) << apply.out.toStdString();
    // partial would mean that the file was applied in part. The lost echo must not be taken for
    // that.
    EXPECT_FALSE(result["partial"].toBool());
    EXPECT_EQ(sim.log().count("its reply lost (--drop-reply)"), 1) << sim.log().toStdString();
    EXPECT_EQ(ctl({"read", "upper.ch1"}).out, "upper.ch1   12.3\n");
}

TEST_P(CtlGatewayE2eTest, RefusedConnectionExitsFourAtOnce)
{
    serve();
    // Served first and then stopped, so that COM9 still points to a real address where the
    // connection is refused.
    sim.stop(); // nothing listens on its port any more
    const CtlRun run = ctl({"--json", "read", "id"});
    EXPECT_EQ(run.exit, 4);
    EXPECT_TRUE(run.err.contains("cannot be opened: the gateway 127.0.0.1:") &&
                run.err.contains("refused the connection"))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\"reason\":\"refused\"")) << run.out.toStdString();
    // A refusal is known at once, so the run must not wait for a time-out or try again for long.
    EXPECT_LT(run.ms, 1500);
}

TEST_P(CtlGatewayE2eTest, ServerClosingMidExchangeIsAConnectionLostAndTheNextRunConnectsAgain)
{
    serve({"--hang-up", "--fault-count", "1"});
    // Two retries are allowed on purpose: the single request counted below shows that they were
    // not used.
    const CtlRun dropped = ctl({"--timeout", "500", "--retries", "2", "read", "id"});
    EXPECT_EQ(dropped.exit, 4) << dropped.err.toStdString();
    EXPECT_TRUE(dropped.err.contains("connection lost")) << dropped.err.toStdString();
    EXPECT_EQ(requests(), 1); // no retry over a connection that is gone
    EXPECT_TRUE(sim.log().contains("--hang-up"));

    // A new process opens a new connection, and the fault was limited to one request, so this read
    // succeeds.
    const CtlRun next = ctl({"read", "id"});
    EXPECT_EQ(next.exit, 0) << next.err.toStdString();
}

// The gateway goes away mid-scan: kt40ctl says so at once, with what it found so far and where
// it stopped, exit 4; never a finished scan of an empty line.
TEST_P(CtlGatewayE2eTest, GatewayKilledMidScanEndsItWithWhatWasFound)
{
    // Module 1 is found before the gateway goes away. Module 100 lies beyond the point where the
    // scan is stopped, so it must not be in the result.
    serve({"--module", "1", "--module", "100"});
    QProcess process;
    startCtl(process, {"--port", sim.address(), "--json", "scan"});
    // Killed once it has been asked for address 20.
    QElapsedTimer clock;
    clock.start();
    // 14 in hex is address 20, followed by function 03 and register 001F.
    const QString address20 = QStringLiteral("rx 14 03 00 1F");
    // Polls the log every 20 ms. The 20 s limit ends the wait should the scan not get that far,
    // and the check after the loop then prints the log.
    while (!sim.log().contains(address20) && clock.elapsed() < 20000)
        process.waitForFinished(20);
    ASSERT_TRUE(sim.log().contains(address20)) << sim.log().toStdString();
    sim.kill();
    const qint64 killedAt = clock.elapsed();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_LT(clock.elapsed() - killedAt, 1000) << "the scan went on over a closed connection";
    EXPECT_EQ(process.exitCode(), 4);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains("connection lost on "))
        << err.toStdString();
    const QJsonObject result =
        QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    EXPECT_EQ(result["reason"].toString(), "connection lost");
    const QJsonArray stations = result["stations"].toArray();
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations[0].toObject()["station"].toInt(), 1);
    // Address 20 had been asked, so the 19 before it were finished. Fewer than 100 probes shows
    // that the scan did not run on through the remaining addresses.
    EXPECT_GE(result["probes"].toInt(), 19);
    EXPECT_LT(result["probes"].toInt(), 100);
}

TEST_P(CtlGatewayE2eTest, SearchTriesTheGatewayAtOneRate)
{
    serve({"--baud", "19200"});
    const CtlRun found = ctl({"--json", "search"});
    EXPECT_EQ(found.exit, 0) << found.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(found.out.toUtf8()).object();
    EXPECT_EQ(object["port"].toString(), QStringLiteral("COM%1").arg(Port));
    // The simulator was given 19200, yet 300 is reported: over a network the rate has no effect,
    // so the first one tried is answered.
    EXPECT_EQ(object["baud"], 300); // the only rate tried
    EXPECT_EQ(requests(), 1);

    serve({"--silent"});
    EXPECT_EQ(ctl({"search"}).exit, 1);
    EXPECT_EQ(requests(), 2); // one probe more, not one per rate
}

// A gateway passes each half of a reply on 60 ms apart: every job reads it whole, as read does.
TEST_F(CtlE2eTest, RepliesSplitByAGatewayAreReadWholeByEveryJob)
{
    // Calls startServer directly because this test belongs to the plain fixture, which has no
    // parameter to choose the protocol.
    ASSERT_TRUE(sim.startServer("--tcp", {"--still", "--split", "60"}))
        << sim.errorText().toStdString();
    const QString saved = dir.filePath("split.ini");
    const CtlRun save = ctl({"save", saved});
    ASSERT_EQ(save.exit, 0) << save.err.toStdString();
    const CtlRun verify = ctl({"verify", saved});
    EXPECT_EQ(verify.exit, 0) << verify.out.toStdString() << verify.err.toStdString();
    // The file was just saved from this same module, so all 21 rows must match. A reply cut in
    // half in either job would show up as an error or a difference.
    EXPECT_EQ(verify.out.count(" same\n"), 21) << verify.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Gateways, CtlGatewayE2eTest, ::testing::Values("--tcp", "--modbus-tcp"),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "--modbus-tcp" loses its two dashes and becomes "modbus_tcp".
                             return std::string(QByteArray(info.param).mid(2).replace('-', '_'));
                         });

// A Modbus TCP reply with another transaction id is dropped by the transport, never decoded.
TEST_F(CtlE2eTest, ModbusTcpReplyWithAnotherTransactionIdIsDropped)
{
    ASSERT_TRUE(
        sim.startServer("--modbus-tcp", {"--still", "--wrong-transaction", "--fault-count", "1"}))
        << sim.errorText().toStdString();
    // No retries: only the first reply carries the wrong id, and a second try would succeed and
    // hide the drop. With its one reply discarded, the run ends as no reply, exit 1.
    const CtlRun dropped = ctl({"--timeout", "500", "--retries", "0", "read", "upper.ch1"});
    EXPECT_EQ(dropped.exit, 1) << dropped.out.toStdString();
    EXPECT_TRUE(sim.log().contains("wrong transaction id")) << sim.log().toStdString();
    // The fault is used up, so the same read now succeeds, which shows that the first failure came
    // from the transaction id alone.
    EXPECT_EQ(ctl({"read", "upper.ch1"}).exit, 0);
}

} // namespace
