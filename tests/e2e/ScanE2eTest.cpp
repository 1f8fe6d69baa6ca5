// The bus scan against kt40sim with several modules on one pseudo-terminal: kt40ctl scan, the
// real program.

#include "SimProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <iostream>

namespace
{

constexpr int Port = 11;

// Three modules at different settings, and a pair at one address. Module 200's parity is its
// own, but a pseudo-terminal cannot show the peer's, so it answers at 9600 8N1 too.
const QStringList LineOfModules{
    "--still",
    "--frame-end",
    "length",
    "--module",
    "1:id=4660",
    "--module",
    "7:baud=19200,id=22136,types=0~10V/0~10V/0~20mA/0~20mA",
    "--module",
    "200:parity=even,id=512,types=2~10V/4~20mA/2~10V/4~20mA",
    "--module",
    "9:id=4097",
    "--module",
    "9:id=8194",
};

struct CtlRun {
    int exit = -1;
    QString out;
    QString err;
};

class ScanE2eTest : public ::testing::Test
{
protected:
    SimProcess sim{Port};

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().right(4000).toStdString();
    }

    static CtlRun ctl(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KT40CTL_PATH),
                      QStringList{"--port", QStringLiteral("COM%1").arg(Port)} + arguments);
        EXPECT_TRUE(process.waitForFinished(100000)) << arguments.join(' ').toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

TEST_F(ScanE2eTest, FindsExactlyTheThreeModulesWithTheirSettingsAndThePairAsGarbled)
{
    ASSERT_TRUE(sim.start(LineOfModules)) << sim.errorText().toStdString();
    const CtlRun run = ctl({"--json", "scan", "--rates", "9600,19200"});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString(); // no progress off a terminal
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(object["probes"].toInt(), 2 * 247);
    const QJsonArray stations = object["stations"].toArray();
    ASSERT_EQ(stations.size(), 4) << run.out.toStdString();

    const auto found = [&](int n, int address, int rate, int id, const QStringList &settings) {
        SCOPED_TRACE(address);
        const QJsonObject s = stations[n].toObject();
        EXPECT_EQ(s["address"], address);
        EXPECT_EQ(s["rate"], rate);
        EXPECT_EQ(s["status"], "found");
        EXPECT_EQ(s["id"], id);
        EXPECT_EQ(s["baud"], rate);
        EXPECT_EQ(s["stop"], 1.0);
        EXPECT_EQ(s["parity"], settings[0]);
        for (int ch = 1; ch <= 4; ++ch)
            EXPECT_EQ(s[QStringLiteral("type.ch%1").arg(ch)], settings[ch]) << ch;
    };
    found(0, 1, 9600, 4660, {"NONE", "4~20mA", "0~10V", "2~10V", "0~20mA"});
    const QJsonObject pair = stations[1].toObject();
    EXPECT_EQ(pair["address"], 9);
    EXPECT_EQ(pair["rate"], 9600);
    EXPECT_EQ(pair["status"], "garbled");
    EXPECT_EQ(pair["problem"], "wrong CRC");
    found(2, 200, 9600, 512, {"EVEN", "2~10V", "4~20mA", "2~10V", "4~20mA"});
    found(3, 7, 19200, 22136, {"NONE", "0~10V", "0~10V", "0~20mA", "0~20mA"});
}

TEST_F(ScanE2eTest, TableHasOneRowPerStation)
{
    ASSERT_TRUE(sim.start(LineOfModules)) << sim.errorText().toStdString();
    const CtlRun run = ctl({"scan", "--from", "5", "--to", "200", "--wait", "40"});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines[0], "address rate    id     baud    stop  parity  type.ch1  type.ch2  "
                        "type.ch3  type.ch4");
    EXPECT_TRUE(lines[1].startsWith("9       9600    garbled: wrong CRC: 09 03 0A"))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], "200     9600    512    9600    1.0   EVEN    2~10V     4~20mA    "
                        "2~10V     4~20mA");

    const CtlRun none = ctl({"scan", "--from", "2", "--to", "6", "--rates", "115200"});
    EXPECT_EQ(none.exit, 1);
    EXPECT_TRUE(none.out.isEmpty()) << none.out.toStdString();
    EXPECT_TRUE(none.err.contains("no station answered")) << none.err.toStdString();
}

} // namespace
