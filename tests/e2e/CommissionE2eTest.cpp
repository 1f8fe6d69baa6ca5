// kt40ctl commission, the real program, against kt40sim with new modules at the factory settings
// that join the line one at a time: a plan brought up and run again, two new modules at once, a
// module that does not come back after its restart, an unplanned module, a module of unknown
// settings reset at its power-up, a bad plan.

#include "CtlProgram.h"
#include "RunUntil.h"
#include "SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct CtlRun {
    int exit = -1;
    QString out;
    QString err;
};

class CommissionE2eTest : public ::testing::Test
{
protected:
    SimProcess sim;
    QString gateway; // the port when the simulator serves as a gateway; empty: its link
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    QString plan(const QByteArray &text) const
    {
        QFile file(path("plan.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return file.fileName();
    }

    void start(QProcess &process, const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        process.setProcessEnvironment(environment);
        process.start(ctlProgram(),
                      QStringList{"--port", gateway.isEmpty() ? sim.linkPath() : gateway,
                                  "--timeout", "300", "commission", "--to", "9"} +
                          arguments);
    }

    CtlRun commission(const QStringList &arguments) const
    {
        QProcess process;
        start(process, arguments);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(100000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QJsonObject result() const
    {
        QFile file(path("result.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static QStringList outcomes(const QJsonObject &result)
    {
        QStringList found;
        for (const QJsonValue station : result["stations"].toArray())
            found << station["outcome"].toString();
        return found;
    }
};

TEST_F(CommissionE2eTest, APlanIsBroughtUpModuleByModuleAndAgainWritesNothing)
{
    ASSERT_TRUE(sim.start({"--spare", "3", "--connect", "auto"})) << sim.errorText().toStdString();
    const QString planned =
        plan("[5]\ntype.ch1 = 0~10V\ntag.ch1 = PT-301\n[6]\nbaud = 19200\n[7]\nupper.ch2 = 42.5\n");

    const CtlRun first = commission({planned, "--yes", "--result", path("result.json"), "--force"});

    EXPECT_EQ(first.exit, 0) << first.out.toStdString() << first.err.toStdString();
    const QJsonObject done = result();
    EXPECT_EQ(outcomes(done), QStringList({"done", "done", "done"}));
    const QJsonArray stations = done["stations"].toArray();
    EXPECT_EQ(stations[1]["answers_at"], QJsonObject({{"address", 6}, {"baud", 19200}}));
    EXPECT_TRUE(stations[1]["restarted"].toBool());
    EXPECT_EQ(stations[0]["tags"], QJsonObject({{"ch1", "PT-301"}}));
    EXPECT_EQ(done["unplanned"], QJsonArray());
    EXPECT_EQ(done["scan"]["rates"], QJsonArray({9600, 19200}));

    const qsizetype logged = sim.log().size();
    const CtlRun again = commission({planned, "--yes", "--result", path("result.json"), "--force"});

    EXPECT_EQ(again.exit, 0) << again.out.toStdString() << again.err.toStdString();
    EXPECT_EQ(outcomes(result()), QStringList({"already done", "already done", "already done"}));
    // Nothing was written the second time: no write request (06 or 10) in the simulator's log.
    const QString second = sim.log().mid(logged);
    EXPECT_TRUE(second.contains(" rx 05 03 ")) << second.toStdString();
    EXPECT_FALSE(second.contains(QRegularExpression(" rx [0-9A-F]{2} (06|10) ")))
        << second.toStdString();
}

// Without --yes a bring-up asks the engineer; an input that has ended (a script's closed pipe)
// answers nothing, and the run says so: not a stop by the engineer, the line not as planned.
TEST_F(CommissionE2eTest, AnInputThatEndsAtThePromptIsNamedAndNotTakenForAStop)
{
    ASSERT_TRUE(sim.start({"--spare", "1", "--connect", "auto"})) << sim.errorText().toStdString();
    const CtlRun run = commission({plan("[5]\n"), "--result", path("result.json")});

    EXPECT_EQ(run.exit, 5) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("kt40ctl: standard input ended")) << run.err.toStdString();
    const QJsonObject ended = result();
    EXPECT_EQ(ended["problem"], "standard input ended");
    EXPECT_EQ(ended["stopped"], false);
    EXPECT_EQ(ended["exit"], 5);
    EXPECT_EQ(outcomes(ended), QStringList({"skipped"}));
}

TEST_F(CommissionE2eTest, TwoNewModulesConnectedAtOnceAreRefused)
{
    ASSERT_TRUE(sim.start({"--spare", "2", "--control", path("control")}))
        << sim.errorText().toStdString();
    QProcess ctl;
    start(ctl, {plan("[5]\n"), "--result", path("result.json")});
    ASSERT_TRUE(
        runUntil([&] { return ctl.readAllStandardError().contains("connect the next"); }, 20000));
    QFile control(path("control"));
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.write("connect 2\n");
    control.close();
    ctl.write("\n");
    ctl.closeWriteChannel();
    ASSERT_TRUE(ctl.waitForFinished(60000));

    EXPECT_EQ(ctl.exitCode(), 5);
    const QJsonObject failed = result();
    EXPECT_EQ(outcomes(failed), QStringList({"failed"}));
    EXPECT_TRUE(failed["stations"][0]["reason"].toString().contains("garbled"))
        << failed["stations"][0]["reason"].toString().toStdString();
    EXPECT_EQ(failed["stations"][0]["written"], QJsonArray());
}

TEST_F(CommissionE2eTest, WhatTheFinalScanAndTheRestartShow)
{
    struct Case {
        QStringList sim;
        QByteArray plan;
        QString reason; // of the first station; empty: done
        QJsonArray unplanned;
    };
    const Case cases[] = {
        {{"--spare", "1:no-restart", "--connect", "auto"},
         "[5]\nbaud = 19200\n",
         "does not answer at 5 at 19200 baud within 3000 ms of its restart",
         {}},
        {{"--module", "9", "--spare", "1", "--connect", "auto"},
         "[5]\n",
         "",
         {QJsonObject{{"station", 9}, {"baud", 9600}, {"kind", "found"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plan.toStdString());
        ASSERT_TRUE(sim.start(c.sim)) << sim.errorText().toStdString();
        const CtlRun run =
            commission({plan(c.plan), "--yes", "--result", path("result.json"), "--force"});
        sim.stop();

        EXPECT_EQ(run.exit, 5) << run.out.toStdString() << run.err.toStdString();
        const QJsonObject done = result();
        const QJsonObject first = done["stations"][0].toObject();
        EXPECT_EQ(first["outcome"], c.reason.isEmpty() ? "done" : "failed");
        EXPECT_EQ(first["reason"].toString(), c.reason);
        QJsonArray unplanned;
        for (const QJsonValue other : done["unplanned"].toArray())
            unplanned.append(QJsonObject{
                {"station", other["station"]}, {"baud", other["baud"]}, {"kind", other["kind"]}});
        EXPECT_EQ(QJsonDocument(unplanned).toJson(QJsonDocument::Compact).toStdString(),
                  QJsonDocument(c.unplanned).toJson(QJsonDocument::Compact).toStdString());
    }
}

// Behind a gateway, which sets its line's rate itself: the final scan asks each address once, and
// the record gives no rate of the PC's; a module that took another rate leaves the gateway's line.
TEST_F(CommissionE2eTest, BehindAGatewayTheRecordGivesNoRateOfThePcs)
{
    ASSERT_TRUE(sim.startServer("--tcp", {"--spare", "3", "--connect", "auto"}))
        << sim.errorText().toStdString();
    gateway = sim.address();
    const CtlRun run = commission(
        {plan("[5]\n[6]\n[7]\n"), "--yes", "--result", path("result.json")});

    EXPECT_EQ(run.exit, 0) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject done = result();
    EXPECT_EQ(outcomes(done), QStringList({"done", "done", "done"}));
    EXPECT_EQ(done["line_by_gateway"], true);
    EXPECT_EQ(done["unplanned"], QJsonArray());
    EXPECT_EQ(done["scan"]["rates"], QJsonValue());
    const QJsonObject first = done["stations"][0].toObject();
    EXPECT_EQ(first["found_at"], QJsonObject({{"address", 1}, {"baud", QJsonValue()}}));
    EXPECT_EQ(first["answers_at"], QJsonObject({{"address", 5}, {"baud", QJsonValue()}}));
    EXPECT_FALSE(run.out.contains(QRegularExpression("\\d+ at \\d+|at [\\d,]+ baud")))
        << run.out.toStdString();
    // An address with no module was asked once in the final scan, not once per planned rate.
    EXPECT_EQ(sim.log().count(" rx 09 03 "), 1) << sim.log().toStdString();
}

TEST_F(CommissionE2eTest, RecoverResetsAModuleOfUnknownSettingsAtItsPowerUp)
{
    // A used module at 9, 19200 baud, switched on 2.5 s after the start.
    ASSERT_TRUE(sim.start({"--module", "9:baud=19200", "--power-up-after", "2500"}))
        << sim.errorText().toStdString();
    const CtlRun run = commission(
        {plan("[5]\nbaud = 19200\n"), "--yes", "--recover", "--result", path("result.json")});

    EXPECT_EQ(run.exit, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("station 5 (1 of 1): power the module now"))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("reset taken")) << run.out.toStdString();
    const QJsonObject station = result()["stations"][0].toObject();
    EXPECT_TRUE(station["recovered"].toBool());
    EXPECT_EQ(station["answers_at"], QJsonObject({{"address", 5}, {"baud", 19200}}));
    EXPECT_TRUE(sim.log().contains(" rx 00 06 00 24 ")) << sim.log().toStdString();
}

TEST_F(CommissionE2eTest, ABadPlanSendsNothing)
{
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    const CtlRun run = commission({plan("[5]\naddress = 6\n[5]\n"), "--yes"});

    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(run.err.contains("plan.ini:2: the station address is the section's number"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("plan.ini:3: station 5 is planned twice"))
        << run.err.toStdString();
    runFor(200);
    EXPECT_FALSE(sim.log().contains(" rx ")) << sim.log().toStdString();
}

} // namespace
