// The bus scan against kt40sim with several modules on one pseudo-terminal: kt40ctl scan, the
// real program, and the scan window of the real main window, which must find the same.

#include "BenchPlatform.h"
#include "CsvReading.h"
#include "CtlProgram.h"
#include "OpenPort.h"
#include "RunUntil.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/ScanWindow.h"
#include "app/frmMain.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace
{

// Used for the simulator, for kt40ctl's --port and for the entry picked in the window, so that
// they all meet on the same line.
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

// What one run of kt40ctl left behind. An exit of -1 means that it did not end normally, which
// keeps a crash apart from the program's own codes 0, 1 and 2.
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
        // The end of the log is enough to see the last exchanges; a full scan of 247 addresses
        // would flood the output.
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().right(4000).toStdString();
    }

    // Starts kt40ctl on COM<port> and goes on.
    static void startCtl(QProcess &process, int port, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        process.setProcessEnvironment(environment);
        process.start(ctlProgram(),
                      QStringList{"--port", QStringLiteral("COM%1").arg(port)} + arguments);
    }

    static CtlRun finishCtl(QProcess &process, const QStringList &arguments)
    {
        // Ended meanwhile, in the event loop, or now.
        EXPECT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(100000))
            << arguments.join(' ').toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static CtlRun ctl(const QStringList &arguments)
    {
        QProcess process;
        startCtl(process, Port, arguments);
        return finishCtl(process, arguments);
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
        EXPECT_EQ(s["station"], address);
        EXPECT_EQ(s["rate"], rate);
        EXPECT_EQ(s["result"], "found");
        EXPECT_EQ(s["id"], id);
        EXPECT_EQ(s["settings"]["baud"], rate);
        EXPECT_EQ(s["settings"]["stop"], 1.0);
        EXPECT_EQ(s["settings"]["parity"], settings[0]);
        for (int ch = 1; ch <= 4; ++ch)
            EXPECT_EQ(s["settings"][QStringLiteral("type.ch%1").arg(ch)], settings[ch]) << ch;
    };
    found(0, 1, 9600, 4660, {"NONE", "4~20mA", "0~10V", "2~10V", "0~20mA"});
    const QJsonObject pair = stations[1].toObject();
    EXPECT_EQ(pair["station"], 9);
    EXPECT_EQ(pair["rate"], 9600);
    EXPECT_EQ(pair["result"], "garbled");
    EXPECT_EQ(pair["problem"], "wrong CRC");
    found(2, 200, 9600, 512, {"EVEN", "2~10V", "4~20mA", "2~10V", "4~20mA"});
    found(3, 7, 19200, 22136, {"NONE", "0~10V", "0~10V", "0~20mA", "0~20mA"});
}

TEST_F(ScanE2eTest, TableHasOneRowPerStation)
{
    ASSERT_TRUE(sim.start(LineOfModules)) << sim.errorText().toStdString();
    // The range leaves out module 1. Module 7 lies inside it but listens at 19200, and without
    // --rates the scan stays at 9600, so 9 and 200 remain: a head line and two rows.
    const CtlRun run = ctl({"scan", "--from", "5", "--to", "200", "--wait", "40"});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines[0], "address rate    id     baud    stop  parity  type.ch1  type.ch2  "
                        "type.ch3  type.ch4");
    // Only the beginning is compared. The reply starts with address 9, function 03 and byte count
    // 0A, ten data bytes; what follows depends on how the two answers mix.
    EXPECT_TRUE(lines[1].startsWith("9       9600    garbled: wrong CRC: 09 03 0A"))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], "200     9600    512    9600    1.0   EVEN    2~10V     4~20mA    "
                        "2~10V     4~20mA");

    // No module in the list is set to 115200. An empty scan is told by exit code 1 and a message
    // on the error output, and standard output stays empty for a caller that reads it.
    const CtlRun none = ctl({"scan", "--from", "2", "--to", "6", "--rates", "115200"});
    EXPECT_EQ(none.exit, 1);
    EXPECT_TRUE(none.out.isEmpty()) << none.out.toStdString();
    EXPECT_TRUE(none.err.contains("no station answered")) << none.err.toStdString();
}

// A module slower than the wait at the end of the range is found late in the scan's last wait,
// and its answer never reaches the next scan, run at once.
TEST_F(ScanE2eTest, ASlowModuleAtTheEndOfTheRangeIsFoundLateAndNothingOfItReachesTheNextScan)
{
    ASSERT_TRUE(sim.start({"--still", "--frame-end", "length", "--module", "12:turnaround=400"}))
        << sim.errorText().toStdString();
    const CtlRun run = ctl({"--json", "scan", "--from", "12", "--to", "12"});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    const QJsonArray stations = QJsonDocument::fromJson(run.out.toUtf8())["stations"].toArray();
    ASSERT_EQ(stations.size(), 1) << run.out.toStdString();
    EXPECT_EQ(stations[0]["station"], 12);
    EXPECT_EQ(stations[0]["result"], "late");

    const CtlRun next = ctl({"scan", "--from", "4", "--to", "11", "--wait", "40"});
    EXPECT_EQ(next.exit, 1) << next.out.toStdString();
    EXPECT_TRUE(next.err.contains("no station answered")) << next.err.toStdString();
}

// The CSV record: the header row first, a row per station with every column and the scan's
// port, local start with its offset, range, rates and completeness; an existing file is refused
// unless --force; "-" puts it on standard output.
TEST_F(ScanE2eTest, CsvRecordsTheStationsAndRefusesToOverwrite)
{
    ASSERT_TRUE(sim.start(LineOfModules)) << sim.errorText().toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath("line.csv");
    const CtlRun run = [&] {
        const LocalZone zone("CST-8"); // the start is local time, with its offset
        return ctl({"scan", "--from", "5", "--to", "200", "--wait", "40", "--csv", path});
    }();
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split('\n', Qt::SkipEmptyParts).size(), 3) << "the table still printed";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "address,rate,result,id,baud,stop,parity,type.ch1,type.ch2,type.ch3,"
                        "type.ch4,detail,port,started,addresses,rates,complete");
    const QString scan =
        QStringLiteral(",COM%1,[-\\d]{10}T[:\\d]{8}\\+08:00,5-200,9600,yes$").arg(Port);
    EXPECT_TRUE(QRegularExpression("^9,9600,garbled,,,,,,,,,wrong CRC: 09 03 0A.*" + scan)
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(
        QRegularExpression("^200,9600,found,512,9600,1.0,EVEN,2~10V,4~20mA,2~10V,4~20mA," + scan)
            .match(lines[2])
            .hasMatch())
        << lines[2].toStdString();

    const CtlRun again = ctl({"scan", "--from", "199", "--to", "200", "--csv", path});
    EXPECT_EQ(again.exit, 2);
    EXPECT_TRUE(again.err.contains("exists; give --force to replace it"))
        << again.err.toStdString();
    const CtlRun forced =
        ctl({"scan", "--from", "199", "--to", "200", "--csv", path, "--force"});
    EXPECT_EQ(forced.exit, 0) << forced.err.toStdString();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(",199-200,9600,yes\r\n"));

    const CtlRun out = ctl({"scan", "--from", "1", "--to", "2", "--csv", "-"});
    EXPECT_EQ(out.exit, 0) << out.err.toStdString();
    const QStringList printed = out.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(printed.size(), 2) << out.out.toStdString();
    EXPECT_EQ(printed[0], lines[0]);
    EXPECT_TRUE(printed[1].startsWith("1,9600,found,4660,9600,1.0,NONE,"))
        << printed[1].toStdString();
    EXPECT_EQ(printed[1].count(','), printed[0].count(','));
}

// Behind a gateway the rate is the gateway's: one pass, whatever --rates says, and no rate named
// (kt40ctl's --baud is not the line's) in its JSON, table or CSV. Its line runs at the first
// module's settings, so module 7 (19200) is not there.
TEST_F(ScanE2eTest, AGatewayIsScannedOnceAndNoRateIsNamed)
{
    ASSERT_TRUE(sim.startServer("--tcp", LineOfModules)) << sim.errorText().toStdString();
    QTemporaryDir dir;
    const QString csv = dir.filePath("gw.csv");
    const CtlRun run = ctl({"--json", "scan", "--to", "10", "--rates", "9600,19200", "--csv", csv});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("is a gateway: scanned once, at the rate the gateway sets its "
                                 "line to"))
        << run.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(object["probes"].toInt(), 10);
    EXPECT_EQ(object["rates"], QJsonValue());
    EXPECT_EQ(object["line"], QJsonValue());
    EXPECT_EQ(object["line_by_gateway"], true);
    const QJsonArray stations = object["stations"].toArray();
    ASSERT_EQ(stations.size(), 2) << run.out.toStdString();
    EXPECT_EQ(stations[0]["station"], 1);
    EXPECT_EQ(stations[0]["result"], "found");
    EXPECT_EQ(stations[1]["station"], 9);
    EXPECT_EQ(stations[1]["result"], "garbled");
    for (const QJsonValue &station : stations)
        EXPECT_EQ(station["rate"], QJsonValue()) << run.out.toStdString();

    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[1].startsWith("1,gateway,found,4660,9600,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("9,gateway,garbled,")) << lines[2].toStdString();
    for (const QString &line : lines.mid(1))
        EXPECT_TRUE(line.endsWith(",1-10,gateway,yes")) << line.toStdString();

    // The table a person reads says so too.
    const CtlRun table = ctl({"scan", "--to", "1"});
    ASSERT_EQ(table.exit, 0) << table.err.toStdString();
    const QStringList rows = table.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << table.out.toStdString();
    EXPECT_TRUE(rows[1].startsWith("1       gateway 4660")) << rows[1].toStdString();
}

// The window and kt40ctl scan addresses 1-200 at 9600 and 19200 and find the same stations, in
// about the same time: the window reads the replies as they arrive, as kt40ctl does. Each scans a
// line of the same modules of its own, at the same time.
TEST_F(ScanE2eTest, TheScanWindowFindsWhatKt40ctlFinds)
{
    constexpr int CtlPort = Port + 1;
    SimProcess ctlSim{CtlPort};
    // One seed: the pair at one address garbles its replies alike on both lines.
    const QStringList sameModules = LineOfModules + QStringList{"--seed", "7"};
    ASSERT_TRUE(sim.start(sameModules)) << sim.errorText().toStdString();
    ASSERT_TRUE(ctlSim.start(sameModules)) << ctlSim.errorText().toStdString();
    QTemporaryDir dir;
    const QStringList ctlArguments{"--json", "scan",  "--to",  "200",
                                   "--rates", "9600,19200", "--csv", dir.filePath("ctl.csv")};
    QProcess ctlProcess;
    QElapsedTimer ctlTime;
    qint64 ctlMs = -1;
    QObject::connect(&ctlProcess, &QProcess::finished, [&] { ctlMs = ctlTime.elapsed(); });

    BenchPlatform bench;
    Platform platform = bench.platform();
    installLookAndFeel();
    frmMain window(platform);
    ASSERT_TRUE(openPortAt(window, Port));
    ScanWindow *scan = window.openBusScan();
    scan->findChild<QSpinBox *>("to")->setValue(200);
    scan->findChild<QLineEdit *>("rates")->setText("9600,19200");
    bool done = false;
    QObject::connect(scan, &ScanWindow::finished, [&done] { done = true; });
    // kt40ctl starts once the window has listed its ports: listing tries to open each one, and
    // kt40ctl's port open at that moment would be refused as held by another program.
    ctlTime.start();
    startCtl(ctlProcess, CtlPort, ctlArguments);
    QElapsedTimer windowTime;
    windowTime.start();
    scan->findChild<QPushButton *>("start")->click();
    ASSERT_TRUE(scan->scanning());
    ASSERT_TRUE(runUntil([&] { return done; }, 200000));
    const qint64 windowMs = windowTime.elapsed();

    const CtlRun run = finishCtl(ctlProcess, ctlArguments);
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    if (ctlMs < 0)
        ctlMs = ctlTime.elapsed();
    // About 400 probes of 108 ms each side; reading on the serial object's 50 ms poll took 1.9
    // times as long. The margin is for a loaded machine.
    EXPECT_LE(windowMs, ctlMs * 13 / 10) << "window " << windowMs << " ms, kt40ctl " << ctlMs << " ms";
    QStringList byCtl;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(run.out.toUtf8())["stations"].toArray()) {
        const QJsonObject s = value.toObject();
        QStringList row{QString::number(s["station"].toInt()), QString::number(s["rate"].toInt())};
        if (s["result"] == "found") {
            const QJsonObject settings = s["settings"].toObject();
            row << QString::number(s["id"].toInt()) << QString::number(settings["baud"].toInt())
                << QString::number(settings["stop"].toDouble(), 'f', 1)
                << settings["parity"].toString();
            for (int ch = 1; ch <= 4; ++ch)
                row << settings[QStringLiteral("type.ch%1").arg(ch)].toString();
        } else {
            row << s["result"].toString();
        }
        byCtl << row.join(' ');
    }
    ASSERT_EQ(byCtl.size(), 4);

    QStringList byWindow;
    auto *table = scan->findChild<QTableWidget *>("stations");
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < ScanWindow::ColumnCount; ++c)
            if (table->item(r, c))
                row << table->item(r, c)->text();
        if (row.size() == 3) // a garbled or refusing address: its status in one cell
            row.back() = row.back().startsWith("回复错乱") ? "garbled" : "exception";
        byWindow << row.join(' ');
    }
    EXPECT_EQ(byWindow, byCtl);

    // What the window exports is what kt40ctl wrote, but for each one's own port and start;
    // Ctrl+C's text is the export, column for column.
    const auto csvOf = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return csvRecords(QString::fromUtf8(file.readAll()));
    };
    ASSERT_TRUE(scan->exportCsv(dir.filePath("window.csv")));
    const QList<QStringList> exported = csvOf(dir.filePath("window.csv"));
    QList<QStringList> byCtlCsv = csvOf(dir.filePath("ctl.csv"));
    ASSERT_EQ(exported.size(), 5);
    ASSERT_EQ(byCtlCsv.size(), exported.size());
    const qsizetype port = exported[0].indexOf("port");
    ASSERT_EQ(exported[0].indexOf("started"), port + 1);
    for (qsizetype r = 1; r < exported.size(); ++r) {
        EXPECT_EQ(exported[r][port], QStringLiteral("COM%1").arg(Port));
        EXPECT_EQ(byCtlCsv[r][port], QStringLiteral("COM%1").arg(CtlPort));
        byCtlCsv[r][port] = exported[r][port];
        byCtlCsv[r][port + 1] = exported[r][port + 1];
    }
    EXPECT_EQ(exported, byCtlCsv);
    QString asCopied;
    for (const QStringList &record : exported)
        asCopied += record.join('\t') + '\n';
    EXPECT_EQ(scan->tableText().toStdString(), asCopied.toStdString());
    EXPECT_TRUE(window.monitorText().contains("总线扫描结束: 扫描了 200 个地址, 波特率 9600 和 "
                                              "19200, 找到 3 个站: 1、200 (9600); 7 (19200), 1 "
                                              "个地址回复错乱"))
        << window.monitorText().right(2000).toStdString();
    EXPECT_EQ(window.oComm->Rate(), 9600) << "the port kept the scan's last rate";
}

} // namespace
