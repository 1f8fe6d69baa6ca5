// kt40ctl commission in virtual time against kt40sim's own modules: what is refused before
// anything is sent, a plan brought up with --yes (its rows as they are done, its result file,
// its JSON), and a stop that keeps what was done.

#include "FakeSerialLibrary.h"
#include "Module.h"
#include "SimModuleLine.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/MasterLink.h"
#include "cli/Session.h"
#include "commission/CommissionResult.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Each test puts simulated modules on a virtual serial line, runs a whole kt40ctl command through
// run(), and judges it by exit code, captured text, the result file and the modules' own state.
// Arguments go through the real parser into a Ctl::Session, whose link, clock and line are the
// fixture's, so waiting costs virtual time only. Plans and result files live in a temporary
// directory of the test. The stopRequested hook is handed to each session and also serves to
// change the line or end the run midway, so a test sets it, like the modules, before calling
// run().
constexpr int Port = 1;

class CtlCommissionTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse: line needs clock and serial, and
    // link and modules need all three, so those three must stay declared first.
    VirtualClock clock{0};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    SimModuleLine modules{clock, line, serial, Port};
    QTemporaryDir dir;
    QString out;
    QString err;
    // run() assigns this to the session it creates, so a replacement takes effect from the next
    // run. The default never asks for a stop.
    std::function<bool()> stopRequested = [] { return false; };

    void SetUp() override { serial.setOpenable({Port}); }

    // Truncate lets a loop reuse one name, such as plan.ini, with new text. The file is closed
    // when f goes out of scope, so the text is on disk before a command reads the returned path.
    QString file(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }

    // Every command gets port COM1 and --to 8 in front of its own arguments, which is why the
    // final scan covers stations 1-8. out and err are cleared first and so hold the latest run
    // only. A command line that does not parse fails the test and returns -1 without creating a
    // session.
    int run(const QStringList &arguments)
    {
        out.clear();
        err.clear();
        const Ctl::ParsedCommandLine parsed =
            Ctl::parseCommandLine(QStringList{"--port", "COM1", "--to", "8"} + arguments);
        EXPECT_TRUE(parsed.invocation) << parsed.error.toStdString();
        if (!parsed.invocation)
            return -1;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        Ctl::Session session(*parsed.invocation, link, clock, Port, "COM1", outStream, errStream);
        session.stopRequested = stopRequested;
        const int exit = session.run();
        outStream.flush();
        errStream.flush();
        return exit;
    }
};

TEST_F(CtlCommissionTest, WhatCannotBeBroughtUpIsRefusedBeforeAnythingIsSent)
{
    const QString existing = file("old.json", "{}");
    struct Case {
        QByteArray plan;
        QStringList options;
        const char *message;
    };
    // The first two plans are faulty on their second line, after the section header, hence
    // plan.ini:2. The last plan has no such fault: only the existing result file stands in its
    // way.
    const Case cases[] = {
        {"[5]\ntype.ch1 = 4-20\n", {}, "plan.ini:2: type.ch1"},
        {"[5]\naddress = 6\n", {}, "plan.ini:2: the station address is the section's number"},
        {"[5]\nparity = even\n", {}, "station 5 is planned with parity = EVEN"},
        {"[1]\n[5]\n", {}, "station 1 at 9600 baud is the factory address and rate"},
        {"[5]\n", {"--result", existing}, "old.json exists; give --force to replace it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const QString plan = file("plan.ini", c.plan);
        EXPECT_EQ(run(QStringList{"commission", plan, "--yes"} + c.options), Ctl::BadInput);
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
        // The recorded calls are not cleared between cases, so this covers the cases run so far:
        // the port was not even opened.
        EXPECT_TRUE(serial.callsNamed("sio_open").empty());
    }
    // The refused run must also have left the earlier result file as it was.
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "{}");
}

// Two modules at a planned address garble the final scan's answer there: that is the planned
// station answering wrongly, not a station the plan does not have, nor one that is silent.
TEST_F(CtlCommissionTest, AWrongAnswerAtAPlannedPlaceIsThePlannedStations)
{
    // Both modules have address 5 at 9600 baud but different identifiers, 500 and 501, so their
    // answers to one request collide.
    modules.add({5, 9600, 500, true});
    modules.add({5, 9600, 501, true});
    modules.add({7, 9600, 700, true});
    EXPECT_EQ(run({"commission", file("plan.ini", "[5]\n"), "--yes"}), Ctl::Differs);
    EXPECT_TRUE(out.contains("station 5 at 9600 baud answers wrongly in the final scan: garbled"))
        << out.toStdString();
    EXPECT_FALSE(out.contains("not planned: 5 ")) << out.toStdString();
    EXPECT_FALSE(out.contains("station 5 does not answer")) << out.toStdString();
    EXPECT_TRUE(out.contains("not planned: 7 at 9600 baud: found (id 700)")) << out.toStdString();
}

TEST_F(CtlCommissionTest, YesBringsUpThePlanPrintsEachRowAndWritesTheResult)
{
    // Both modules start at address 1 and 9600 baud, so they are added unconnected: together on
    // the line they would answer the same requests.
    for (const std::uint16_t id : {std::uint16_t{100}, std::uint16_t{101}})
        modules.add({1, 9600, id, false});
    // The next new module is connected once the one before has its address.
    modules.connect(0);
    int connected = 1;
    // The session polls this while it runs, which makes it a place to plug in a module. Once
    // module 0 has address 5, connected is 1, so module 1 is connected and the count becomes 2,
    // which keeps it from happening again. Returning false lets the run go on.
    stopRequested = [&] {
        if (connected < 2 && modules.module(0).address() == 5)
            modules.connect(connected++);
        return false;
    };
    // Station 5 names no rate and ends at 9600, while station 6 moves to 19200, so the final scan
    // has to cover both rates.
    const QString plan = file("plan.ini", "[5]\ntag.ch1 = PT-301\n[6]\nbaud = 19200\n");
    const QString result = dir.filePath("line.json");

    EXPECT_EQ(run({"commission", plan, "--yes", "--result", result}), Ctl::Done)
        << err.toStdString();

    const QStringList rows = out.split('\n');
    ASSERT_GE(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith("station  result")) << out.toStdString();
    EXPECT_TRUE(rows[1].startsWith("5        done          100     1 at 9600     5 at 9600"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("         address 1 -> 5: ok")) << out.toStdString();
    EXPECT_TRUE(out.contains("6        done          101     1 at 9600     6 at 19200"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("         baud 9600 -> 19200: ok")) << out.toStdString();
    EXPECT_TRUE(out.contains("final scan of 1-8 at 9600,19200 baud")) << out.toStdString();
    EXPECT_TRUE(out.contains("2 of 2 stations done, 0 already done, 0 skipped, 0 failed; the "
                             "line is as planned"))
        << out.toStdString();

    QFile written(result);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QString error;
    const auto read =
        Commission::Result::fromJson(QJsonDocument::fromJson(written.readAll()).object(), error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->port, "COM1");
    EXPECT_EQ(read->exit, 0);
    ASSERT_EQ(read->stations.size(), 2u);
    // The tag is keyed by channel number: tag.ch1 in the plan is found at 1.
    EXPECT_EQ(read->stations[0].tags.at(1), "PT-301");
    EXPECT_FALSE(read->stations[1].backup.isEmpty());

    // Again, as JSON: one object, every station already done, nothing written.
    const int writes = modules.writes;
    EXPECT_EQ(run({"--json", "commission", plan, "--yes"}), Ctl::Done);
    // The modules count the writes they receive, so an equal count shows that the second run
    // changed nothing on the line, whatever its output says.
    EXPECT_EQ(modules.writes, writes);
    const QJsonObject json = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(json["command"], "commission");
    EXPECT_EQ(json["exit"], 0);
    // No --result was given this time, and the key is still present with a null value; a missing
    // key would read as undefined, which does not equal null.
    EXPECT_EQ(json["file"], QJsonValue());
    for (const QJsonValue station : json["stations"].toArray())
        EXPECT_EQ(station["outcome"], "already done");
}

// With --yes nothing typed is read: no prompt offers s or q, also the one to power the module.
TEST_F(CtlCommissionTest, YesOffersNothingToType)
{
    // The only module answers at 3 instead of address 1, and with --recover the run still
    // completes station 5.
    modules.add({3, 9600, 300, true});
    EXPECT_EQ(run({"commission", file("plan.ini", "[5]\n"), "--yes", "--recover"}), Ctl::Done);
    EXPECT_TRUE(err.contains("station 5 (1 of 1): power the module now")) << err.toStdString();
    EXPECT_FALSE(err.contains("Enter")) << err.toStdString();
}

TEST_F(CtlCommissionTest, AStopKeepsWhatWasDoneAndSkipsTheRest)
{
    modules.connect(modules.add({1, 9600, 100, false}));
    // This turns true as soon as the module has taken address 5, which falls between the address
    // write and its verification, and it stays true, so station 6 is not begun.
    stopRequested = [&] { return modules.module(0).address() == 5; };
    const QString plan = file("plan.ini", "[5]\n[6]\n");
    const QString result = dir.filePath("line.json");

    EXPECT_EQ(run({"commission", plan, "--yes", "--result", result}), Ctl::Stopped);

    QFile written(result);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QString error;
    const auto read =
        Commission::Result::fromJson(QJsonDocument::fromJson(written.readAll()).object(), error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_TRUE(read->stopped);
    // A stopped run leaves out the final scan, and the result file records that.
    EXPECT_FALSE(read->scanned);
    ASSERT_EQ(read->stations.size(), 2u);
    // Its address was taken, its verification not done: it failed, with what was written.
    EXPECT_EQ(read->stations[0].outcome, Commission::Outcome::Failed);
    EXPECT_EQ(read->stations[0].reason, "stopped before it was verified");
    // A failed station still lists its writes, so the file shows that the module no longer has its
    // old address.
    EXPECT_FALSE(read->stations[0].written.empty());
    EXPECT_EQ(read->stations[1].outcome, Commission::Outcome::Skipped);
    EXPECT_TRUE(err.contains("kt40ctl: stopped")) << err.toStdString();
}

} // namespace
