// kt40ctl linetest, the real program, against kt40sim's line faults on a pseudo-terminal: each
// fault's counts and its hint, the turnaround as the simulator times it, and the exit status.

#include "CtlProgram.h"
#include "SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct CtlRun {
    int exit = -1;
    std::vector<QJsonObject> rates; // one per station and rate
    QJsonObject result;             // the --result file
    QString err;
};

class LineTestE2eTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    CtlRun lineTest(SimProcess &sim, const QStringList &arguments)
    {
        CtlRun run;
        const QString file = dir.filePath("line.json");
        QFile::remove(file);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        process.setProcessEnvironment(environment);
        // A gateway's address, or the simulator's pseudo-terminal.
        const QString port = sim.address().isEmpty() ? sim.linkPath() : sim.address();
        process.start(ctlProgram(),
                      QStringList{"--port", port, "--json", "linetest", "--result", file} +
                          arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        run.exit = process.exitCode();
        run.err = QString::fromUtf8(process.readAllStandardError());
        const QStringList objects =
            QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        for (qsizetype k = 0; k + 1 < objects.size(); ++k)
            run.rates.push_back(QJsonDocument::fromJson(objects[k].toUtf8()).object());
        QFile written(file);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << run.err.toStdString();
        run.result = QJsonDocument::fromJson(written.readAll()).object();
        return run;
    }
};

QStringList hintKinds(const QJsonObject &result)
{
    QStringList kinds;
    for (const QJsonValue &hint : result["hints"].toArray())
        kinds << hint.toObject()["kind"].toString();
    return kinds;
}

int turnaround(const QJsonObject &rate, const char *which)
{
    return rate["turnaround_ms"].toObject()[which].toInt(-1);
}

// Station 3 at 115200 with one fault of its line each; 20 read-alls, a 100 ms wait.
TEST_F(LineTestE2eTest, EachLineFaultOfTheSimulatorGivesItsCountsAndHint)
{
    struct Case {
        const char *what;
        QString keys;      // of --module 3
        const char *count; // the member that counts the fault
        int least;         // at least so many of the 20
        QStringList hints;
        int exit;
    };
    const Case cases[] = {
        {"a clean line", "turnaround=2", "answered", 20, {}, 0},
        {"a wrong CRC in a third", "crc=30", "crc_errors", 2, {}, 5},
        {"an adapter with echo", "echo", "echoed", 20, {"echo"}, 0},
        {"a line without bias", "leading-zeros", "idle_bytes", 20, {"idle bytes"}, 0},
        {"00 or FF: FF", "leading-ff=3", "idle_bytes", 20, {"idle bytes"}, 0},
        {"replies in pieces", "split=30", "in_pieces", 20, {"adapter latency"}, 0},
        {"a 16 ms floor", "turnaround=16", "answered", 20, {"adapter latency"}, 0},
        {"a station that answers late", "turnaround=150", "late", 20, {"late answers"}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SimProcess sim;
        ASSERT_TRUE(
            sim.start({"--still", "--seed", "7", "--baud", "115200", "--module", "3:" + c.keys}))
            << sim.errorText().toStdString();
        const CtlRun run = lineTest(
            sim, {"--baud", "115200", "--timeout", "100", "--address", "3", "--count", "20"});
        EXPECT_EQ(run.exit, c.exit) << run.err.toStdString();
        ASSERT_EQ(run.rates.size(), 1u);
        const QJsonObject &rate = run.rates[0];
        EXPECT_EQ(rate["sent"].toInt(), 20);
        EXPECT_GE(rate[QLatin1String(c.count)].toInt(), c.least)
            << QJsonDocument(rate).toJson().toStdString();
        EXPECT_EQ(hintKinds(run.result), c.hints);
        EXPECT_EQ(run.result["stations"].toArray()[0].toObject()["rates"].toArray()[0], rate)
            << "the file holds what --json printed";
    }
}

// kt40sim times a turnaround from the request's last byte to the first byte it sends; the line
// test measures it to the millisecond, however fast the line. Its 00 bytes before a reply are
// none of the reply: the turnaround ends at the reply's own first byte, 8 characters later.
TEST_F(LineTestE2eTest, TheTurnaroundIsTheSimulatorsOwn)
{
    const struct {
        int rate;
        QString keys;
        int least, most;
    } cases[] = {{9600, "turnaround=8", 7, 10},
                 {115200, "turnaround=8", 7, 10},
                 {9600, "turnaround=3,leading-zeros=8", 10, 13}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.keys.toStdString());
        SimProcess sim;
        ASSERT_TRUE(
            sim.start({"--still", "--baud", QString::number(c.rate), "--module", "1:" + c.keys}))
            << sim.errorText().toStdString();
        const CtlRun run = lineTest(sim, {"--baud", QString::number(c.rate), "--count", "20"});
        ASSERT_EQ(run.rates.size(), 1u);
        EXPECT_EQ(run.rates[0]["answered"].toInt(), 20);
        EXPECT_GE(turnaround(run.rates[0], "min"), c.least);
        EXPECT_LE(turnaround(run.rates[0], "median"), c.most);
    }
}

// Behind a gateway, the module at 19200 while the PC's settings say 9600, the PC sees the round
// trip: the request's 4 ms on the module's line and the module's 8 ms at least. The gateway's
// segments are no USB adapter's and no hint.
TEST_F(LineTestE2eTest, ThroughAGatewayTheTurnaroundIsTheRoundTrip)
{
    const struct {
        const char *serve;
        QString module;
    } cases[] = {{"--tcp", "1:turnaround=8"},
                 {"--modbus-tcp", "1:turnaround=8"},
                 {"--tcp", "1:turnaround=8,split=30"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serve + (" " + c.module).toStdString());
        SimProcess sim;
        ASSERT_TRUE(sim.startServer(c.serve, {"--still", "--baud", "19200", "--module", c.module}))
            << sim.errorText().toStdString();
        const CtlRun run = lineTest(sim, {"--baud", "9600", "--count", "20"});
        EXPECT_EQ(run.exit, 0) << run.err.toStdString();
        ASSERT_EQ(run.rates.size(), 1u);
        const QJsonObject &rate = run.rates[0];
        EXPECT_EQ(rate["answered"].toInt(), 20);
        EXPECT_EQ(rate["round_trip"], true);
        EXPECT_GE(turnaround(rate, "min"), 11) << QJsonDocument(rate).toJson().toStdString();
        EXPECT_LE(turnaround(rate, "median"), 60);
        EXPECT_EQ(hintKinds(run.result), QStringList{});
    }
}

// Two modules at one address: their replies at once, a 0 bit winning, keep the frame's shape but
// not its CRC. Errors that grow with the rate: a station at 115200 on an unterminated line fails
// where one at 9600 does not. A station that is not there never answers.
TEST_F(LineTestE2eTest, TwoModulesAtOneAddressReflectionsAndASilentStation)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--still", "--seed", "3", "--module", "5:id=1", "--module", "5:id=2",
                           "--module", "6:baud=115200,reflections=40", "--module", "7"}))
        << sim.errorText().toStdString();
    const CtlRun shared = lineTest(sim, {"--address", "5", "--count", "10", "--timeout", "50"});
    EXPECT_EQ(shared.exit, 1) << shared.err.toStdString();
    EXPECT_EQ(hintKinds(shared.result), QStringList{"shared address"});

    const CtlRun line = lineTest(
        sim, {"--address", "6,7", "--rates", "9600,115200", "--count", "20", "--timeout", "50"});
    ASSERT_EQ(line.rates.size(), 4u);
    EXPECT_EQ(line.rates[1]["station"].toInt(), 6);
    EXPECT_GT(line.rates[1]["crc_errors"].toInt() + line.rates[1]["garbled"].toInt(), 0);
    EXPECT_EQ(line.rates[2]["answered"].toInt(), 20) << "station 7 at 9600";
    EXPECT_TRUE(hintKinds(line.result).contains("rate errors")) << line.err.toStdString();
    EXPECT_EQ(line.exit, 5);
    // Where a station does not listen its rate is given up after 5 requests; damaged replies
    // are no silence and are tested to the count.
    const struct {
        int sent;
        bool givenUp;
    } expected[] = {{5, true}, {20, false}, {20, false}, {5, true}};
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(line.rates[k]["sent"].toInt(), expected[k].sent);
        EXPECT_EQ(line.rates[k]["given_up"].toBool(), expected[k].givenUp);
    }

    const CtlRun silent = lineTest(sim, {"--address", "9", "--count", "3", "--timeout", "50"});
    EXPECT_EQ(silent.exit, 1);
    EXPECT_TRUE(silent.err.contains("station 9 never answered")) << silent.err.toStdString();
    EXPECT_FALSE(silent.rates.at(0)["given_up"].toBool()) << "3 requests: none left unsent";
}

} // namespace
