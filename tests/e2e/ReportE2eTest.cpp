// kt40ctl report against kt40sim: the PDF read back with pdftotext shows what the modules answered
// and what its JSON twin holds; the exit status says what happened.

#include "BenchPlatform.h"
#include "CtlProgram.h"
#include "OpenPort.h"
#include "RunUntil.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/ReportWindow.h"
#include "app/frmMain.h"
#include "commission/CommissionResult.h"
#include "linetest/LineTestResult.h"
#include "loopcheck/LoopCheckResult.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace
{

// Starts kt40sim on one simulated line, writes input files into a temporary folder, runs the built
// kt40ctl as a child process and reads back the PDF text, the JSON, the exit status and the
// output. Two tests drive the report window inside this process instead. The simulator's log is
// the witness for traffic: its count of " rx " before and after a run shows whether a request went
// out. Port has to agree with the COM9 written out in the argument lists and in the made-up result
// files.
constexpr int Port = 9;

// The exit of -1 stands for a program that did not end by itself, a crash for example. No test
// expects -1, so such a run cannot pass for one of the program's own statuses.
struct ProgramRun {
    int exit = -1;
    QString out;
    QString err;
};

// Runs a program to its end and hands back what it left. The caller is blocked meanwhile, so tests
// that must act during a run, by killing the simulator or sending a signal, start their own
// QProcess instead. A timeout is a non-fatal failure: the test goes on with whatever was
// collected.
ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sanitizer options are separated by colons and a later one wins, so appending keeps what the
    // caller's environment set and turns off only the leak check. A leak report at exit would
    // change the exit status and add to the error output, and the tests check both.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    // As under a service or su: no runtime folder of the user's own.
    environment.remove("XDG_RUNTIME_DIR");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    ProgramRun run;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1
    // rather than to whatever exitCode() holds.
    run.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The two streams are kept apart: with --json the standard output has to parse as one
    // document, while messages are looked for in the error output.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ProgramRun kt40ctl(const QStringList &arguments)
{
    return runProgram(ctlProgram(), arguments);
}

// The PDF's text as pdftotext lays it out.
QString pdfText(const QString &pdf)
{
    // -layout keeps the cells of a table row side by side, which hasRow relies on, and "-" sends
    // the text to standard output. pdftotext ends each page with a form feed, so the tests count
    // "\f" to get the number of pages.
    const ProgramRun run = runProgram(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    return run.out;
}

// A file that is missing or holds no JSON object gives an empty object. The missing file also
// fails the test, but text that does not parse passes silently here, so a caller must check for a
// key it expects.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A row of cells in the PDF's text: the cells in order, apart by blanks.
bool hasRow(const QString &text, const QStringList &cells)
{
    // Cells are escaped because many hold characters with a meaning in a pattern, such as "(", "."
    // or "+". {"1", "4711"} becomes 1\s+4711.
    QStringList quoted;
    for (const QString &cell : cells)
        quoted << QRegularExpression::escape(cell);
    // The match is not anchored, so a first cell "1" also matches the end of "11"; rows need
    // enough cells to be unmistakable. \s+ also takes line breaks, so a cell that wrapped onto the
    // next line is still found.
    return QRegularExpression(quoted.join(QStringLiteral("\\s+"))).match(text).hasMatch();
}

// Formats a JSON number as the PDF prints it, with a dash for null. A key that is absent from a
// const object is undefined, not null, and comes out as zero, for instance "0.0".
QString decimal(const QJsonValue &value, int decimals)
{
    return value.isNull() ? QStringLiteral("—") : QString::number(value.toDouble(), 'f', decimals);
}

// A loop check of one 4~20mA channel of station, as kt40ctl loopcheck writes it: every point
// within 0.5 % of span unless fail is given.
LoopCheck::Result loopCheckOf(int station, const QString &id, bool fail = false)
{
    LoopCheck::Result r;
    // Dated a day back, so that the check is plainly one done before the report that takes it in.
    r.at = QDateTime::currentDateTime().addDays(-1);
    r.tool = QStringLiteral("kt40ctl 1.0.0");
    r.port = QStringLiteral("COM9");
    r.line = QStringLiteral("9600 8N1");
    r.station = station;
    r.identifier = id;
    r.reference = {QStringLiteral("FLUKE-7421"), QStringLiteral("CAL-118"), std::nullopt, 0.1};
    LoopCheck::Channel ch;
    ch.type = QStringLiteral("4~20mA");
    // The points below treat the range as 0 to 100, so a reading in the channel's units, its
    // percent and its error in percent of span are the same numbers. With another upper limit,
    // expected and errorPctSpan would have to be scaled.
    ch.upper = 100;
    for (const double percent : {0.0, 50.0, 100.0}) {
        LoopCheck::Point p;
        p.percent = percent;
        // The 16 mA between 4 and 20 spread over 100 %: 0 % gives 4 mA, 50 % gives 12 mA, 100 %
        // gives 20 mA.
        p.applied = 4 + 0.16 * percent;
        p.unit = QStringLiteral("mA");
        p.expected = percent;
        // Each point reads 0.1 high, within the limit of 0.5. With fail, the 100 % point alone
        // reads 100.9 and is out by 0.9, so one bad point has to be enough to fail the check.
        p.reading = percent + (fail && percent == 100.0 ? 0.9 : 0.1);
        // The cast cuts the fraction off: 50 % gives 2047.5 and so 2047, the count the PDF row is
        // later expected to show.
        p.raw = static_cast<int>(40.95 * percent);
        p.rawSignal = p.applied;
        p.error = *p.reading - percent;
        p.errorPctSpan = p.error;
        p.result =
            std::abs(*p.error) <= 0.5 ? LoopCheck::PointResult::Pass : LoopCheck::PointResult::Fail;
        ch.asFound.push_back(p);
    }
    r.channels.push_back(ch);
    // Set last, from the result itself, so that the stored status agrees with the channel and
    // points just added.
    r.exit = r.exitCode();
    return r;
}

// Gives each test a running simulator and an empty folder that is removed afterwards. A test that
// needs another line stops sim and starts it again with its own modules, still on the same port.
// Files are named through path(), so nothing is left in the working folder.
class ReportE2eTest : public ::testing::Test
{
protected:
    SimProcess sim{Port};
    QTemporaryDir dir;

    void SetUp() override
    {
        // Stations 1 and 3 exist and 2 does not, so the range 1-3 has a silent address in the
        // middle. The ids 4711 and 33 and the 4~20mA type of station 3's first channel are
        // expected by name in the tests. Values must hold still, because readings of separate runs
        // are compared for equality. If the start fails, the assertion here keeps the test body
        // from running.
        ASSERT_TRUE(sim.start({"--still", "--seed", "7", "--module", "1:id=4711", "--module",
                               "3:id=33,types=4~20mA/0~10V/0~10V/0~10V"}))
            << sim.errorText().toStdString();
    }
    void TearDown() override
    {
        // The log holds the whole traffic, so it is printed just for a test that failed.
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().toStdString();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString writeLoopCheck(const QString &name, const LoopCheck::Result &result) const
    {
        return writeJson(name, result.toJson());
    }
    // Returns the full path, so that a call can stand directly in an argument list. The file is
    // closed when the function returns, before the program that reads it is started. It uses
    // EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    QString writeJson(const QString &name, const QJsonObject &json) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(json).toJson());
        return path(name);
    }
    void writeFile(const QString &name, const QByteArray &text) const
    {
        QFile file(path(name));
        // ASSERT leaves this helper, not the test that called it; the test goes on without the
        // file but is marked as failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Every value as `kt40ctl --json read` gives it, read apart from the report.
    QJsonObject readValues(int station)
    {
        const ProgramRun run =
            kt40ctl({"--port", "COM9", "--address", QString::number(station), "--json", "read"});
        return QJsonDocument::fromJson(run.out.toUtf8())
            .object()[QStringLiteral("values")]
            .toObject();
    }
    // Every value as the table of `kt40ctl read` shows it, by name.
    std::map<QString, QString> readTable(int station)
    {
        const ProgramRun run =
            kt40ctl({"--port", "COM9", "--address", QString::number(station), "read"});
        std::map<QString, QString> table;
        // The name ends at the first blank. Trimming removes the padding of the column, while
        // blanks inside the value stay. A name that came twice would keep its last value.
        for (const QString &line : run.out.split('\n', Qt::SkipEmptyParts))
            table[line.section(' ', 0, 0)] = line.section(' ', 1).trimmed();
        return table;
    }
};

TEST_F(ReportE2eTest, ThePdfShowsWhatTheModulesAnsweredAndEqualsItsJson)
{
    // One expectation that station 3 misses and one that it meets, so its row has to read 1/2 and
    // FAIL. Station 1 has no section and so nothing to be checked against.
    writeFile("expect.ini", "[3]\nexpect.ch2 = -500 +- 0.5\ntype.ch1 = 4~20mA\n");
    const QDateTime started = QDateTime::currentDateTime();
    const ProgramRun run =
        kt40ctl({"--port", "COM9", "--address", "1-3", "report", path("line.pdf"), "--seconds", "2",
                 "--expect", path("expect.ini"), "--by", "张工 " + QString(80, 'W'), "--site",
                 "三号泵站 Plant 3"});
    const QDateTime ended = QDateTime::currentDateTime();
    // Station 3 fails its check in the same run, which alone would give 5. That 1 comes out shows
    // that a station without an answer outranks a failed check, and the JSON's verdict below
    // follows the same order.
    EXPECT_EQ(run.exit, 1) << run.err.toStdString(); // station 2 does not answer
    const QString text = pdfText(path("line.pdf"));
    const QJsonObject json = readJson(path("line.json"));
    ASSERT_FALSE(text.isEmpty());

    // The header, on every page, a long operator's name shortened; the verdicts first. The
    // summary and a page a station that answered: station 2 has its line in the summary.
    const qsizetype pages = text.count(QStringLiteral("\f"));
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(text.count(QStringLiteral("操作员 Operator 张工 WW")), pages) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("现场 Site 三号泵站 Plant 3")), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of %1").arg(pages)));
    // Two samples answered of two sent, and no checks. A station without expectations is called
    // NOT CHECKED rather than PASS, even though it answered everything.
    EXPECT_TRUE(hasRow(text, {"1", "4711", "2/2", "0/0", "未检查 NOT CHECKED"}))
        << text.toStdString();
    EXPECT_TRUE(hasRow(
        text, {"2", "—", "0/0", "0/0", "无应答 NO ANSWER", "no reply from station 2 to id"}));
    EXPECT_TRUE(hasRow(text, {"3", "33", "2/2", "1/2", "不合格 FAIL"}));
    // The blank after the number matters, as does the capital S: the summary's "no reply from
    // station 2" may be there, while a page heading for station 2 may not.
    EXPECT_FALSE(text.contains("Station 2 "));
    EXPECT_TRUE(text.contains("2 samples, every 1 s asked"));
    EXPECT_TRUE(hasRow(text, {"type.ch1", "4~20mA", "4~20mA", "合格 PASS"}));
    EXPECT_EQ(json["verdict"].toString(), "NO ANSWER");

    // Every font is embedded: the PDF prints and reads the same anywhere.
    const ProgramRun fonts = runProgram(QStringLiteral("pdffonts"), {path("line.pdf")});
    ASSERT_EQ(fonts.exit, 0) << fonts.err.toStdString();
    // pdffonts prints a line of column names and a line of dashes before the fonts.
    const QStringList rows = fonts.out.trimmed().split('\n').mid(2);
    EXPECT_FALSE(rows.isEmpty());
    for (const QString &row : rows) { // ..., emb, sub, uni, object, ID (a type may hold a blank)
        const QStringList fields = row.split(' ', Qt::SkipEmptyParts);
        // Counted from the end, because a font's type may hold a blank and shift the columns
        // before it. The object ID is two fields, number and generation, so from the right come
        // generation, number, uni, sub and, fifth, emb. value() gives an empty string for a row
        // that is too short, which fails without going out of range.
        EXPECT_EQ(fields.value(fields.size() - 5), "yes") << row.toStdString();
    }

    const QJsonArray stations = json["stations"].toArray();
    ASSERT_EQ(stations.size(), 3);
    for (const QJsonValue &value : stations) {
        const QJsonObject station = value.toObject();
        const int number = station["station"].toInt();
        SCOPED_TRACE(number);
        if (number == 2) {
            EXPECT_EQ(station["verdict"].toString(), "NO ANSWER");
            continue;
        }
        // The station's time: when its first request went out, within the run.
        const QRegularExpressionMatch time =
            QRegularExpression(
                QStringLiteral("站 %1 Station %1(?:.|\\n)*?时间 Time (\\S+)").arg(number))
                .match(text);
        // The pattern is lazy, so it takes the first time after this station's heading and not one
        // on a later page. The assertion is fatal because the captured text is used next.
        ASSERT_TRUE(time.hasMatch());
        const QDateTime at = QDateTime::fromString(time.captured(1), Qt::ISODate);
        // Without an offset Qt would read the text as local time and the comparisons below would
        // still pass, so the offset is checked in the text itself.
        EXPECT_TRUE(time.captured(1).contains(QRegularExpression("(Z|[+-]\\d\\d:\\d\\d)$")));
        // The PDF's time has no fraction: a run started at 10:00:00.7 may print 10:00:00, which is
        // before started. The second taken off allows for that.
        EXPECT_GE(at, started.addSecs(-1)); // to the second
        EXPECT_LE(at, ended);
        // The JSON has the same time, to the millisecond.
        const QDateTime jsonAt =
            QDateTime::fromString(station["time"].toString(), Qt::ISODateWithMs);
        EXPECT_TRUE(station["time"].toString().contains(
            QRegularExpression("\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$")))
            << station["time"].toString().toStdString();
        // Compared in whole seconds, since the JSON's time has milliseconds and the PDF's does
        // not: 12.345 and 12 are the same moment here.
        EXPECT_EQ(jsonAt.toSecsSinceEpoch(), at.toSecsSinceEpoch());
        // Both are fresh runs of kt40ctl after the report, so they are a second opinion on what
        // the module holds and not the report's own data read again.
        const QJsonObject values = readValues(number);
        const std::map<QString, QString> shown = readTable(number);
        // The module temperature, read once in the station's reading.
        const QRegularExpressionMatch temperature =
            QRegularExpression(QStringLiteral("站 %1 Station %1(?:.|\\n)*?模块温度 Module "
                                              "temperature (\\S+) °C")
                                   .arg(number))
                .match(text);
        ASSERT_TRUE(temperature.hasMatch());
        // Compared as numbers, so that the PDF may print trailing zeros that JSON leaves out.
        EXPECT_EQ(temperature.captured(1).toDouble(), values["temp"].toDouble());
        EXPECT_EQ(station["temp"], values["temp"]);
        // The JSON's values are the PDF's, each reading beside its channel's input type and in
        // one number format.
        const QJsonObject settings = station["settings"].toObject();
        for (const QJsonValue &c : station["channels"].toArray()) {
            const QJsonObject channel = c.toObject();
            const QString ch = QStringLiteral("CH%1").arg(channel["channel"].toInt());
            const QString type = QStringLiteral("type.") + ch.toLower();
            // The whole row is asked for at once, so a reading printed beside the wrong channel or
            // the wrong input type does not match. Last, min and max have one decimal, the mean
            // has two.
            EXPECT_TRUE(hasRow(text, {ch, settings[type].toString(), decimal(channel["last"], 1),
                                      decimal(channel["min"], 1), decimal(channel["max"], 1),
                                      decimal(channel["mean"], 2),
                                      QString::number(channel["errors"].toInt()), "0"}))
                << ch.toStdString();
        }
        // The list below names only some of the settings; the count catches one that is dropped or
        // added. A new setting in the report means changing this number.
        EXPECT_EQ(settings.size(), 25);
        // Settings by the window's captions; an enable in both languages.
        const struct {
            const char *key;
            QString shown;
        } shownSettings[] = {
            {"type.ch1", "模拟量输入类型 Analog input type CH1"},
            {"upper.ch2", "物理量上限 Range max CH2"},
            {"lower.ch3", "物理量下限 Range min CH3"},
            {"cal.ch4", "满量程校准 Full-scale cal. CH4"},
            {"address", "站地址 Station address"},
            {"baud", "波特率 Baud rate"},
            {"stop", "停止位 Stop bits"},
            {"parity", "校验 Parity"},
            {"sensor", "传感器输入类型 Sensor type"},
        };
        // Shown as the window shows them; in JSON as read gives them, numbers as numbers.
        for (const auto &setting : shownSettings) {
            // at() throws for a name the table of kt40ctl read does not have, which fails the test
            // instead of comparing with an empty text.
            EXPECT_TRUE(hasRow(text, {setting.shown, shown.at(setting.key)})) << setting.key;
            EXPECT_EQ(settings[setting.key], values[setting.key]) << setting.key;
        }
        EXPECT_EQ(settings["enable.ch1"].toString(), "开启");
        EXPECT_TRUE(hasRow(text, {"模拟量输入使能 Analog input CH1", "开启 on"}));
        // The key type.ch1 may stand in the table of checks, where a type follows it twice.
        // Followed by upper.ch1 it would be the settings listed by key instead of by caption.
        EXPECT_FALSE(hasRow(text, {"type.ch1", "4~20mA", "upper.ch1"}));
        // And they are what the module holds and reads.
        EXPECT_EQ(station["id"], values["id"]);
        EXPECT_EQ(settings["type.ch1"], values["type.ch1"]);
        EXPECT_EQ(settings["upper.ch2"], values["upper.ch2"]);
        const QJsonObject ch1 = station["channels"].toArray()[0].toObject();
        EXPECT_EQ(ch1["last"], values["ch1"]);
        // One trend entry for each sample: 2 seconds at the default interval of 1 second.
        EXPECT_EQ(ch1["trend"].toArray().size(), 2);
    }
    const QJsonObject three = stations[2].toObject();
    ASSERT_EQ(three["checks"].toArray().size(), 2);
    // Checks keep the order seen here: the reading of channel 2 first and missed, the input type
    // second and met.
    EXPECT_FALSE(three["checks"].toArray()[0].toObject()["pass"].toBool());
    EXPECT_TRUE(three["checks"].toArray()[1].toObject()["pass"].toBool());
}

TEST_F(ReportE2eTest, ExitStatusSaysWhatHappenedAndWhenAFileIsWritten)
{
    // The band of 6000 is wide enough for whatever channel 1 reads, so this file passes without
    // depending on the simulated value. The band of 0.1 around -3000 in the next one fails in the
    // same way.
    writeFile("pass.ini", "expect.ch1 = 0 +- 6000\n");
    writeFile("fail.ini", "expect.ch1 = -3000 +- 0.1\n");
    writeFile("bad.ini", "expect.ch1 = twelve\n");
    writeFile("empty.ini", "# nothing expected yet\n");
    writeFile("five.ini", "[5]\nexpect.ch1 = 0 +- 6000\n");
    writeFile("oneandfive.ini", "[1]\nexpect.ch1 = 0 +- 6000\n[5]\nexpect.ch1 = 0 +- 6000\n");
    struct Case {
        QStringList arguments;
        int exit;
        bool written;
    };
    // Three samples, 0.1 s apart, to keep a run short.
    const QStringList fast{"--seconds", "0.3", "--interval", "0.1"};
    // The statuses expected are 0 for a report with nothing against it, 5 for a missed check, 1
    // for a station that did not answer or was not found, 4 for a port that cannot be opened and 2
    // for a request that is refused. Files are written with 0, 1 and 5: a bad verdict is still a
    // report. With 2 and 4 nothing was measured, and no file may appear.
    const Case cases[] = {
        {QStringList{"--port", "COM9", "report", "a.pdf"} + fast, 0, true},
        {QStringList{"--port", "COM9", "report", "b.pdf", "--expect", path("pass.ini")} + fast, 0,
         true},
        {QStringList{"--port", "COM9", "report", "c.pdf", "--expect", path("fail.ini")} + fast, 5,
         true},
        {QStringList{"--port", "COM9", "--address", "2", "report", "d.pdf"} + fast, 1, true},
        {QStringList{"--port", "/nonexistent/tty", "report", "e.pdf"} + fast, 4, false},
        {QStringList{"--port", "COM9", "report", "f.pdf", "--expect", path("bad.ini")} + fast, 2,
         false},
        {QStringList{"--port", "COM9", "report", "g.txt"}, 2, false},
        {QStringList{"--port", "COM9", "report", "h.pdf", "--count", "3"}, 2, false},
        // Any module answers a read of station 0: nothing it says is that station's.
        {QStringList{"--port", "COM9", "--address", "1,0", "report", "i.pdf"} + fast, 2, false},
        // A file that checks nothing of the stations reported is refused before anything is sent;
        // a section of a station not reported is a station expected and not found.
        {QStringList{"--port", "COM9", "report", "j.pdf", "--expect", path("empty.ini")} + fast, 2,
         false},
        {QStringList{"--port", "COM9", "--address", "1,3", "report", "k.pdf", "--expect",
                     path("five.ini")} +
             fast,
         2, false},
        {QStringList{"--port", "COM9", "--address", "1,3", "report", "l.pdf", "--expect",
                     path("oneandfive.ini")} +
             fast,
         1, true},
        {QStringList{"--port", "COM9", "report", "m.pdf", "--scan", "--to", "3", "--expect",
                     path("empty.ini")} +
             fast,
         2, false},
    };
    for (const Case &c : cases) {
        QStringList arguments = c.arguments;
        // The cases give bare names such as a.pdf, and the full path in the test's folder is put
        // in here. Expectation files already carry their path and do not match the anchored
        // pattern, so just the report's name is replaced.
        const qsizetype file = arguments.indexOf(QRegularExpression("^[a-m]\\.(pdf|txt)$"));
        ASSERT_GE(file, 0);
        const QString pdf = path(arguments[file]);
        arguments[file] = pdf;
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // The simulator runs on through the whole list and its log keeps growing, so each case
        // compares with the count just before it and not with zero.
        const qsizetype before = sim.log().count(QStringLiteral(" rx "));
        const ProgramRun run = kt40ctl(arguments);
        EXPECT_EQ(run.exit, c.exit) << run.err.toStdString();
        // runProgram takes this variable away from the child. Qt warns on the error output when it
        // is missing and a program asks for the runtime folder, and that warning must not reach
        // the user.
        EXPECT_FALSE(run.err.contains("XDG_RUNTIME_DIR")) << run.err.toStdString();
        EXPECT_EQ(QFile::exists(pdf), c.written);
        // Swaps the last four characters, ".pdf" or ".txt", for ".json": a.pdf has its twin in
        // a.json.
        EXPECT_EQ(QFile::exists(pdf.left(pdf.size() - 4) + ".json"), c.written);
        if (c.exit == 2) { // nothing sent
            EXPECT_EQ(sim.log().count(QStringLiteral(" rx ")), before);
        }
    }
}

// A loop check done earlier stands for its station's readings: that station's identity and
// settings are read, its channels are not sampled, and the report holds the check's result.
TEST_F(ReportE2eTest, ALoopCheckDoneEarlierStandsForItsStationsReadings)
{
    const QString three = writeLoopCheck("three.json", loopCheckOf(3, "33"));
    const ProgramRun run = kt40ctl({"--port", "COM9", "--address", "1,3", "report", path("lc.pdf"),
                                    "--loopcheck", three, "--seconds", "0.3", "--interval", "0.1"});
    // Status 0 needs the id in the made-up check, 33, to be the one the simulated station 3
    // answers with; the two are written in separate places and have to stay the same.
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(sim.log().count(QStringLiteral("rx 03 03 00 28 00 04")), 0)
        << sim.log().toStdString();
    // A sample is a Modbus read: station, function 03, start register 0x0028, four registers.
    // Station 1 is asked for it three times, for 0.3 s at 0.1 s, which also proves that the count
    // of zero for station 3 above looks for the right text.
    EXPECT_EQ(sim.log().count(QStringLiteral("rx 01 03 00 28 00 04")), 3);
    const QJsonArray stations = readJson(path("lc.json"))["stations"].toArray();
    ASSERT_EQ(stations.size(), 2);
    EXPECT_TRUE(stations[0].toObject()["loop_check"].isNull());
    const QJsonObject station3 = stations[1].toObject();
    EXPECT_EQ(station3["verdict"].toString(), "PASS");
    EXPECT_EQ(station3["id"], 33);
    EXPECT_EQ(station3["samples_sent"].toInt(), 0);
    QJsonObject check = station3["loop_check"].toObject();
    // The report adds the file's name, without its folder, to the check it takes in. With that key
    // taken out, what is left has to equal the original file completely.
    EXPECT_EQ(check.take("file").toString(), "three.json");
    EXPECT_EQ(check, readJson(three));
    const QString text = pdfText(path("lc.pdf"));
    // The words "loop check" stand where other stations have their samples. The next figure counts
    // failed checks first: 0/1 is one check with none failed, the comparison of ids looked for
    // further down.
    EXPECT_TRUE(hasRow(text, {"3", "33", "回路校验 loop check", "0/1", "合格 PASS"}))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Loop check: three.json")) << text.toStdString();
    // The 50 % point in full: 4 + 0.16 × 50 = 12 mA applied, 50 expected, 50.1 read, so an error
    // of 0.1 both in units and in percent of span.
    EXPECT_TRUE(hasRow(text, {"50", "12.000", "mA", "50.000", "50.100", "2047 (12.000)", "0.100",
                              "0.100", "合格 PASS"}));
    EXPECT_TRUE(hasRow(text, {"loopcheck.id", "33", "33", "合格 PASS"}));

    // A failed check fails its station; a check of another module in its place is no proof.
    const ProgramRun failed =
        kt40ctl({"--port", "COM9", "--address", "3", "report", path("failed.pdf"), "--loopcheck",
                 writeLoopCheck("check-failed.json", loopCheckOf(3, "33", true))});
    EXPECT_EQ(failed.exit, 5) << failed.err.toStdString();
    EXPECT_EQ(readJson(path("failed.json"))["verdict"], QJsonValue("FAIL"));
    const ProgramRun other =
        kt40ctl({"--port", "COM9", "--address", "1", "report", path("other.pdf"), "--loopcheck",
                 writeLoopCheck("check-other.json", loopCheckOf(1, "999"))});
    // The points of this check are all good, but it names module 999 while station 1 answers 4711.
    // The mismatch is a failed check, so the status is 5, and the files are still written.
    EXPECT_EQ(other.exit, 5) << other.err.toStdString();
    const QJsonObject one = readJson(path("other.json"))["stations"].toArray()[0].toObject();
    EXPECT_EQ(one["checks"].toArray()[0].toObject()["why"].toString(),
              "the loop check is of module 999");

    // Refused before anything is sent, no file written.
    writeFile("expect3.ini", "[3]\nexpect.ch1 = 50 +- 1\n");
    writeFile("notjson.json", "{ nothing");
    // Each entry breaks one rule, and its text must name the culprit. lc.json is valid JSON but a
    // report, so it tests the kind of file and not the parsing. The expectation on station 3's
    // reading cannot be judged, because a loop check takes the place of its samples. A scan does
    // not know its stations beforehand, so a check cannot be matched to one.
    const struct {
        QStringList arguments;
        QString why;
    } refusals[] = {
        {{"--address", "1", "--loopcheck", three},
         "is the loop check of station 3, which is not reported"},
        {{"--address", "3", "--loopcheck", three, "--loopcheck", three},
         "are both loop checks of station 3"},
        {{"--address", "1", "--loopcheck", path("lc.json")}, "lc.json: not a loop check's result"},
        {{"--address", "1", "--loopcheck", path("notjson.json")}, "not a loop check's JSON"},
        {{"--address", "1", "--loopcheck", path("missing.json")}, "missing.json"},
        {{"--address", "3", "--loopcheck", three, "--expect", path("expect3.ini")},
         "line 2 of the expectations expects a reading of station 3"},
        {{"--scan", "--loopcheck", three}, "--loopcheck needs the stations of --address"},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.arguments.join(' ').toStdString());
        const qsizetype before = sim.log().count(QStringLiteral(" rx "));
        const ProgramRun refused = kt40ctl(
            QStringList{"--port", "COM9", "report", path("refused.pdf")} + refusal.arguments);
        EXPECT_EQ(refused.exit, 2);
        EXPECT_TRUE(refused.err.contains(refusal.why)) << refused.err.toStdString();
        EXPECT_EQ(sim.log().count(QStringLiteral(" rx ")), before);
        // The cases share one file name, so a file written by one of them would also show up in
        // those after it.
        EXPECT_FALSE(QFile::exists(path("refused.pdf")));
    }
}

// A line test of stations on port at 9600: each answered 100 read-alls but failed ones, none at
// all when silent.
LineTest::Result lineTestOf(const std::vector<int> &stations, int failed = 0, bool silent = false,
                            const QString &port = QStringLiteral("COM9"))
{
    LineTest::Result r;
    r.started = QDateTime::currentDateTime().addSecs(-600);
    r.tool = QStringLiteral("kt40ctl 1.0.0");
    r.port = port;
    r.line = QStringLiteral("8N1");
    r.rates = {9600};
    r.asked = stations;
    for (const int station : stations) {
        LineTest::RateResult rate;
        rate.rate = 9600;
        rate.sent = 100;
        rate.answered = silent ? 0 : 100 - failed;
        // The failures are all counted as missing replies: with failed = 4, 100 sent leave 96
        // answered and 4 without a reply. The counts always add up to what was sent.
        rate.noReply = rate.sent - rate.answered;
        // The bins have to exist before one is filled by index below. The answers all go into the
        // bin for 3 ms.
        rate.histogram.assign(LineTest::histogramEdgesMs().size(), 0);
        rate.histogram[LineTest::histogramBin(3)] = rate.answered;
        // A silent station has no times, so its turnaround stays unset. The four figures are
        // distinct so that the PDF's "2/3/4/5" also shows their order.
        if (rate.answered > 0)
            rate.turnaround = {2, 3, 4, 5};
        // The last member holds 9600 only when each of the 100 requests was answered; one failure
        // or a silent station leaves it empty.
        r.stations.push_back(
            {station, {rate}, failed || silent ? std::nullopt : std::optional(9600)});
    }
    return r;
}

// A bring-up of stations 1 and 3 on COM9, both already done; station 3 failed when fail is
// given.
Commission::Result bringUpOf(bool fail = false)
{
    Commission::Result c;
    c.at = QDateTime::currentDateTime().addSecs(-900);
    c.tool = QStringLiteral("kt40ctl 1.0.0");
    c.port = QStringLiteral("COM9");
    c.planFile = QStringLiteral("line7.ini");
    for (const int station : {1, 3}) {
        Commission::StationRow row;
        row.station = station;
        row.outcome =
            fail && station == 3 ? Commission::Outcome::Failed : Commission::Outcome::AlreadyDone;
        row.reason = fail && station == 3
                         ? QStringLiteral("no module answers at the factory address")
                         : QString();
        // Kept in step with the outcome: a station that failed because no module answered is not
        // among those the scan at the end found.
        row.foundAtEnd = !(fail && station == 3);
        c.stations.push_back(row);
    }
    c.scanned = true;
    c.scanRates = {9600};
    return c;
}

// A line test and a bring-up done earlier go into the report: their sections, the plan's tags
// beside the channels, and the report's exit status counts them. A file of another port or of a
// station not reported is refused before anything is sent.
TEST_F(ReportE2eTest, ALineTestAndABringUpDoneEarlierGoIntoTheReport)
{
    const QString lineTest = writeJson("lt.json", lineTestOf({1, 3}).toJson());
    const QString bringUp = writeJson("bu.json", bringUpOf().toJson());
    const QStringList report{"--port", "COM9", "--address", "1,3", "report"};
    const QStringList quick{"--seconds", "0.2", "--interval", "0.1"};
    // The files name COM9 and stations 1 and 3, just what this run reports, so both are accepted.
    // The refusals at the end change one of these at a time.
    const ProgramRun run = kt40ctl(
        report + QStringList{path("r.pdf"), "--linetest", lineTest, "--commission", bringUp} +
        quick);
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("line test lt.json: PASS")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("bring-up bu.json: PASS"));
    const QString text = pdfText(path("r.pdf"));
    // The caption is given word by word because the layout may set more than one blank between
    // words, and hasRow allows for that between cells but not inside one.
    EXPECT_TRUE(hasRow(text, {"线路", "Line", "test", "lt.json:", "合格", "PASS"}))
        << text.toStdString();
    EXPECT_TRUE(hasRow(text, {"9600", "100", "100", "0", "0", "0", "0", "0", "2/3/4/5"}));
    // Each station's turnaround histogram: the bins from 0 to 7 ms, labelled by their edges.
    for (const int station : {1, 3})
        EXPECT_TRUE(hasRow(text, {"站", QString::number(station), "应答时间分布", "Turnaround",
                                  "histogram,", "station", QString::number(station)}));
    // The labels of the histogram's axis, each once and in order on a line of their own, found
    // once for each of the two stations.
    EXPECT_EQ(text.count(QRegularExpression("\\n\\s*0\\s+1\\s+2\\s+3\\s+4\\s+5\\s+6\\s+7\\n")), 2)
        << text.toStdString();
    EXPECT_TRUE(hasRow(text, {"1", "9600", "—", "—", "已完成", "already", "done"}));
    const QJsonObject json = readJson(path("r.json"));
    EXPECT_EQ(json["line_test"].toObject()["file"].toString(), "lt.json");
    EXPECT_EQ(json["bring_up"].toObject()["file"].toString(), "bu.json");

    // What they found counts: errors fail the report, a station that never answered is no answer.
    const struct {
        QString option;
        QJsonObject file;
        int exit;
    } counted[] = {
        {"--linetest", lineTestOf({1, 3}, 4).toJson(), 5},
        {"--linetest", lineTestOf({1}, 0, true).toJson(), 1},
        {"--commission", bringUpOf(true).toJson(), 5},
    };
    // Both files are written anew for each case, so from the second case on c.pdf exists already
    // and --force is needed to replace it.
    for (const auto &c : counted) {
        SCOPED_TRACE(c.exit);
        const ProgramRun counts = kt40ctl(
            report +
            QStringList{path("c.pdf"), c.option, writeJson("counted.json", c.file), "--force"} +
            quick);
        // Four lost replies of 100 and a failed bring-up are faults, so 5. A station that answered
        // none of its 100 requests counts as no answer, so 1, although the station answers the
        // report itself.
        EXPECT_EQ(counts.exit, c.exit) << counts.err.toStdString();
    }

    const struct {
        QStringList arguments;
        QString why;
    } refusals[] = {
        {{"--linetest", writeJson("com3.json", lineTestOf({1}, 0, false, "COM3").toJson())},
         "com3.json is a line test on COM3, this report is on COM9"},
        {{"--linetest", writeJson("five.json", lineTestOf({1, 5}).toJson())},
         "five.json tested station 5, which is not reported"},
        {{"--commission", lineTest}, "lt.json: not a bring-up's result: not a bring-up's record"},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.why.toStdString());
        const qsizetype before = sim.log().count(QStringLiteral(" rx "));
        const ProgramRun refused =
            kt40ctl(report + QStringList{path("refused.pdf")} + refusal.arguments);
        EXPECT_EQ(refused.exit, 2);
        EXPECT_TRUE(refused.err.contains(refusal.why + "; nothing was sent"))
            << refused.err.toStdString();
        EXPECT_EQ(sim.log().count(QStringLiteral(" rx ")), before);
        EXPECT_FALSE(QFile::exists(path("refused.pdf")));
    }
}

// A line brought up from a plan, then its report with the bring-up's result: the plan's tags
// stand beside the channels the module answered for, its note with the station.
TEST_F(ReportE2eTest, TheReportOfALineJustBroughtUpHasThePlansTagsBesideItsChannels)
{
    // Station 3 is in place; the module at the factory address 1 becomes station 5.
    writeFile("plan.ini", "[3]\ntag.ch2 = FT-302\n[5]\ntag.ch1 = PT-301\nnote = 泵 P-301 出口\n");
    const ProgramRun bringUp =
        kt40ctl({"--port", "COM9", "commission", path("plan.ini"), "--yes", "--to", "6",
                 "--timeout", "200", "--result", path("bringup.json")});
    // Fatal, because the report below asks for station 5, which exists only once the bring-up has
    // moved the module there.
    ASSERT_EQ(bringUp.exit, 0) << bringUp.out.toStdString() << bringUp.err.toStdString();
    const ProgramRun run =
        kt40ctl({"--port", "COM9", "--address", "3,5", "report", path("r.pdf"), "--commission",
                 path("bringup.json"), "--seconds", "0.2", "--interval", "0.1"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QString text = pdfText(path("r.pdf"));
    EXPECT_TRUE(hasRow(text, {"批量调试", "Bring-up", "bringup.json:", "合格", "PASS"}))
        << text.toStdString();
    // The module with id 4711, set up by the fixture as station 1, now stands in station 5's row
    // as found at 1 and 9600. The next row shows its address going from 1 to 5.
    EXPECT_TRUE(hasRow(text, {"5", "9600", "4711", "1", "@", "9600", "完成", "done"}));
    EXPECT_TRUE(hasRow(text, {"站地址", "Station", "address", "1", "5", "5", "ok"}));
    const QJsonObject json = readJson(path("r.json"));
    const QJsonArray stations = json["stations"].toArray();
    ASSERT_EQ(stations.size(), 2);
    for (const auto &[station, channel, tag] :
         {std::tuple{0, 2, "FT-302"}, std::tuple{1, 1, "PT-301"}}) {
        // The first number of the tuple is a position in the list and not an address: 0 is station
        // 3 and 1 is station 5. Channels are counted from 1 and array elements from 0, hence
        // channel - 1: FT-302 on channel 2 is element 1.
        const QJsonObject reading =
            stations[station].toObject()["channels"].toArray()[channel - 1].toObject();
        EXPECT_EQ(reading["tag"], QJsonValue(tag));
        // Beside the channel's input type and last reading, as the module answered them.
        EXPECT_TRUE(hasRow(text, {QStringLiteral("CH%1").arg(channel), tag,
                                  stations[station]
                                      .toObject()["settings"]
                                      .toObject()[QStringLiteral("type.ch%1").arg(channel)]
                                      .toString(),
                                  decimal(reading["last"], 1)}))
            << tag;
    }
    // The plan gives a note to station 5 alone, so station 3 must not have taken it over.
    EXPECT_TRUE(stations[0].toObject()["note"].isNull());
    EXPECT_EQ(stations[1].toObject()["note"], QJsonValue("泵 P-301 出口"));
    EXPECT_TRUE(hasRow(text, {"备注", "Note:", "泵", "P-301", "出口"}));
}

// A loop check of kt40sim as a calibrator's target (a converter error of 0.8 % of span at full
// scale), then the report of that station with it: the certificate and the report's page show
// every point its JSON holds.
TEST_F(ReportE2eTest, ALoopChecksPointsReadBackFromItsCertificateAndTheReport)
{
    // The fixture's simulator has no control input, so it is replaced by one on the same port that
    // has.
    sim.stop();
    ASSERT_TRUE(sim.start({"--still", "--control", path("cal"), "--settle", "100", "--error-at",
                           "1:0.8", "--module", "3:id=33,types=4~20mA/0~10V/0~10V/0~10V"}))
        << sim.errorText().toStdString();
    QFile script(path("source.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The loop check calls this script for each signal with station, channel, value and unit. The
    // last three go to the simulator as a line such as "ch1 12.000mA". The station is left out, as
    // there is a single module on this line.
    script.write(("#!/bin/sh\nprintf 'ch%s %s%s\\n' \"$2\" \"$3\" \"$4\" > '" + path("cal") + "'\n")
                     .toUtf8());
    // Closed before it is run: the text has to be on disk, and Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ProgramRun check =
        kt40ctl({"--port", "COM9", "--address", "3", "loopcheck", path("check.pdf"), "--points",
                 "0,50,100", "--interval", "0.1", "--source", path("source.sh")});
    // The simulated error grows with the signal: nothing at 0 %, about 0.4 % of span at 50 %, 0.8
    // % at 100 %. Against a limit of 0.5 % one point fails and two pass, so both kinds of row are
    // there to be read back.
    ASSERT_EQ(check.exit, 5) << check.err.toStdString(); // 0.8 % of span high at 100 %
    const ProgramRun report = kt40ctl({"--port", "COM9", "--address", "3", "report",
                                       path("report.pdf"), "--loopcheck", path("check.json")});
    EXPECT_EQ(report.exit, 5) << report.err.toStdString();
    const QJsonObject json = readJson(path("check.json"));
    const QJsonArray points = json["channels"].toArray()[0].toObject()["as_found"].toArray();
    ASSERT_EQ(points.size(), 3);
    for (const QString &pdf : {path("check.pdf"), path("report.pdf")}) {
        SCOPED_TRACE(pdf.toStdString());
        const QString text = pdfText(pdf);
        for (const QJsonValue &value : points) {
            const QJsonObject p = value.toObject();
            const bool pass = p["result"].toString() == "pass";
            QStringList cells{
                pass ? QString() : QStringLiteral("×"),
                QString::number(p["percent"].toDouble()),
                decimal(p["applied"], 3),
                p["unit"].toString(),
                decimal(p["expected"], 3),
                decimal(p["reading"], 3),
                QStringLiteral("%1 (%2)").arg(p["raw"].toInt()).arg(decimal(p["raw_signal"], 3)),
                decimal(p["error"], 3),
                decimal(p["error_pct_span"], 3),
                pass ? QStringLiteral("合格 PASS") : QStringLiteral("不合格 FAIL")};
            // A passing row carries no mark. Left in, the empty cell would put a demand for blanks
            // at the front of the pattern.
            if (pass)
                cells.removeFirst();
            EXPECT_TRUE(hasRow(text, cells)) << cells.join(' ').toStdString() << "\n"
                                             << text.toStdString();
        }
        EXPECT_TRUE(hasRow(text, {"CH1", "4~20mA", "0.0 … 100.0", "不合格 FAIL"}));
    }
    QJsonObject inReport =
        readJson(path("report.json"))["stations"].toArray()[0].toObject()["loop_check"].toObject();
    // The name of the file is what the report adds; everything else must be the check's own
    // record, unchanged.
    inReport.remove("file");
    EXPECT_EQ(inReport, json);
}

// Station 5 of the expectations is not on the line: the report says so, beside what it read.
TEST_F(ReportE2eTest, AStationExpectedAndNotReportedIsAFail)
{
    writeFile("expect.ini", "[1]\nexpect.ch1 = 0 +- 6000\n[5]\nexpect.ch1 = 0 +- 6000\n");
    const ProgramRun run =
        kt40ctl({"--port", "COM9", "--address", "1,3", "report", path("r.pdf"), "--expect",
                 path("expect.ini"), "--seconds", "0.2", "--interval", "0.1"});
    // Stations 1 and 3 answer and meet what is asked of them, so the status comes from station 5
    // alone. It is 1, as for a station without an answer, while the verdict in the files is FAIL.
    EXPECT_EQ(run.exit, 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("FAIL: expected, not found")) << run.out.toStdString();
    const QJsonObject json = readJson(path("r.json"));
    EXPECT_EQ(json["verdict"].toString(), "FAIL");
    EXPECT_EQ(json["expected_not_found"].toArray(), (QJsonArray{5}));
    const QString text = pdfText(path("r.pdf"));
    EXPECT_TRUE(
        hasRow(text, {"站 5", "Station 5:", "期望但未找到", "expected, not found", "不合格 FAIL"}))
        << text.toStdString();
}

// The gateway goes during station 3 of 1-3: stations 1 and 2 are written whole, station 3 as far
// as it went, and the report says where it ended.
TEST_F(ReportE2eTest, ALostConnectionWritesWhatWasMeasured)
{
    sim.stop();
    // The simulator now serves the line over TCP, so that killing it breaks a connection. The
    // command still says COM9.
    ASSERT_TRUE(
        sim.startServer("--tcp", {"--still", "--module", "1:id=4711", "--module", "3:id=33"}))
        << sim.errorText().toStdString();
    QProcess process;
    // Started directly, since runProgram would wait for the end and leave no moment to kill the
    // simulator. The leak check is turned off here too, for the same reason as there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.start(ctlProgram(),
                  {"--port", "COM9", "--address", "1-3", "--timeout", "200", "report",
                   path("lost.pdf"), "--seconds", "3", "--interval", "0.2", "--json"});
    // Killed once station 3 has been asked for its second sample.
    const QString sampleOfThree = QStringLiteral("rx 03 03 00 28 00 04");
    QElapsedTimer clock;
    clock.start();
    // Waits 20 ms between looks at the log, well under the 200 ms between samples, so the second
    // request is seen before a third goes out. The limit of 30 s ends the wait if it never comes.
    while (sim.log().count(sampleOfThree) < 2 && clock.elapsed() < 30000)
        process.waitForFinished(20);
    // Exactly two: the connection is to be cut early in station 3's reading, after one sample was
    // answered and long before all 15 were sent.
    ASSERT_EQ(sim.log().count(sampleOfThree), 2);
    sim.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    // The same status as for a port that could not be opened, but here the files must exist,
    // because stations had already been read.
    EXPECT_EQ(process.exitCode(), 4);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains("connection lost at station 3")) << err.toStdString();

    const QJsonObject json = readJson(path("lost.json"));
    EXPECT_EQ(json["verdict"].toString(), "INCOMPLETE");
    EXPECT_EQ(json["incomplete"].toString(), "connection lost at station 3");
    const QJsonArray stations = json["stations"].toArray();
    ASSERT_EQ(stations.size(), 3);
    // 3 s at 0.2 s give 15 samples. Station 1 was finished before the cut, so its count is full
    // and its verdict is not touched by the loss.
    EXPECT_EQ(stations[0].toObject()["samples_answered"].toInt(), 15);
    EXPECT_EQ(stations[0].toObject()["verdict"].toString(), "NOT CHECKED");
    EXPECT_EQ(stations[1].toObject()["verdict"].toString(), "NO ANSWER");
    const QJsonObject three = stations[2].toObject();
    EXPECT_EQ(three["verdict"].toString(), "INCOMPLETE");
    EXPECT_EQ(three["id"], 33);
    // The second request goes out after the first was answered, so at least one answer is certain.
    // How many more were sent before the loss was noticed depends on timing, so only the bounds
    // are checked.
    EXPECT_GE(three["samples_answered"].toInt(), 1);
    EXPECT_LT(three["samples_sent"].toInt(), 15);
    const QString text = pdfText(path("lost.pdf"));
    EXPECT_TRUE(hasRow(text, {"未完成 INCOMPLETE:", "connection lost at station 3"}))
        << text.toStdString();
    EXPECT_TRUE(hasRow(text, {"3", "33",
                              QStringLiteral("%1/%2")
                                  .arg(three["samples_answered"].toInt())
                                  .arg(three["samples_sent"].toInt()),
                              "0/0", "未完成 INCOMPLETE"}));
}

// Ctrl-C ends the report as a shell says of a program it stopped, not as a station that did not
// answer; nothing is written.
TEST_F(ReportE2eTest, CtrlCExitsWith130)
{
    QProcess process;
    process.start(ctlProgram(), {"--port", "COM9", "report", path("stopped.pdf")});
    const QString sample = QStringLiteral("rx 01 03 00 28 00 04");
    QElapsedTimer clock;
    clock.start();
    // The signal is sent once the first sample is on the line. Sent right after the start, it
    // could arrive before the program has set up its handling of it and end the process the
    // default way.
    while (!sim.log().contains(sample) && clock.elapsed() < 20000)
        process.waitForFinished(20);
    ASSERT_TRUE(sim.log().contains(sample));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    // A process killed by the signal would be reported as CrashExit. A normal exit shows that the
    // program caught it and left by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // 128 plus 2, the number of SIGINT, as shells report it.
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_FALSE(QFile::exists(path("stopped.pdf")));
    EXPECT_FALSE(QFile::exists(path("stopped.json")));
}

// What the scan found and the report did not read: two modules at 4 (garbled) and one that
// answers after the scan's wait (late) are named in the report's line section, never a PASS.
TEST_F(ReportE2eTest, TheScansFindingsAreNamedInTheLineSection)
{
    sim.stop();
    // Two modules at address 4 answer at the same time and spoil each other's reply. The module at
    // 6 takes 250 ms, longer than the scan's wait of 100 ms. Station 1 alone is found in the
    // regular way and gets reported.
    ASSERT_TRUE(sim.start({"--still", "--module", "1", "--module", "4:id=1", "--module", "4:id=2",
                           "--module", "6:turnaround=250"}))
        << sim.errorText().toStdString();
    const ProgramRun run =
        kt40ctl({"--port", "COM9", "report", path("scan.pdf"), "--scan", "--to", "9", "--wait",
                 "100", "--seconds", "0.2", "--interval", "0.1", "--json"});
    // Station 1 by itself would give 0. The two findings make it 1, with the verdict FAIL.
    EXPECT_EQ(run.exit, 1) << run.err.toStdString();
    const QJsonObject json = readJson(path("scan.json"));
    EXPECT_EQ(json["verdict"].toString(), "FAIL");
    QStringList findings;
    for (const QJsonValue &finding : json["line"].toArray())
        findings << QStringLiteral("%1 %2")
                        .arg(finding.toObject()["station"].toInt())
                        .arg(finding.toObject()["finding"].toString());
    // Station 1 was reported, so it must not be listed here; the section is for what the scan
    // heard and the report left out.
    EXPECT_EQ(findings.size(), 2) << findings.join('\n').toStdString();
    EXPECT_TRUE(findings.value(0).startsWith("4 garbled: ")) << findings.join('\n').toStdString();
    EXPECT_EQ(findings.value(1), "6 late: answered after the wait");
    const QString text = pdfText(path("scan.pdf"));
    EXPECT_TRUE(hasRow(text, {"线路", "Line: what the scan found and this report did not check"}))
        << text.toStdString();
    EXPECT_TRUE(hasRow(text, {"6", "9600", "late: answered after the wait"})) << text.toStdString();

    // No station found, but something answered: that is named.
    const ProgramRun none = kt40ctl({"--port", "COM9", "report", path("none.pdf"), "--scan",
                                     "--from", "4", "--to", "5", "--wait", "100"});
    // Addresses 4 and 5 hold no readable station, so there is nothing to report on and no file.
    // The message still has to name what was heard at 4, or the line would look empty.
    EXPECT_EQ(none.exit, 1);
    EXPECT_TRUE(none.err.contains(
        "no station answered the scan of 4-5 on COM9 (4 garbled: wrong CRC); no report written"))
        << none.err.toStdString();
}

// At 9600 a sample's exchange alone (8 bytes out, 13 back) takes longer than 0.02 s: the document
// says the interval asked was not achieved, and what was. Its time is ISO 8601 with the offset,
// in the PDF as in the JSON.
TEST_F(ReportE2eTest, AnIntervalTheLineCannotKeepIsStatedWithTheOneAchieved)
{
    // An optional, because a TZ that is unset and one that is set but empty are different states,
    // and each has to be put back as it was.
    const std::optional<QByteArray> zone =
        qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
    // In this notation the sign is turned round: -8 means east of Greenwich, so the files must
    // show +08:00. The child gets it because runProgram copies this process's environment when it
    // is called.
    qputenv("TZ", "CST-8"); // eight hours ahead of UTC, without the zone files
    const ProgramRun run = kt40ctl(
        {"--port", "COM9", "report", path("fast.pdf"), "--seconds", "0.2", "--interval", "0.02"});
    // Put back right after the run and before any check, so the zone does not leak into a later
    // test of this process.
    if (zone)
        qputenv("TZ", *zone);
    else
        qunsetenv("TZ");
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QString text = pdfText(path("fast.pdf"));
    const QString time = readJson(path("fast.json"))["report"].toObject()["time"].toString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+08:00$")
                    .match(time)
                    .hasMatch())
        << time.toStdString();
    // On each page's header and as the date.
    const QString pageHeader =
        QStringLiteral("Commissioning report\\s+") + QRegularExpression::escape(time);
    // As many matches as form feeds means that the time stands in the header of each page.
    EXPECT_EQ(text.count(QRegularExpression(pageHeader)), text.count(QStringLiteral("\f")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("日期 Date: ") + time));
    // 0.2 s at 0.02 s are 10 samples. The number asked for is kept and the run takes longer,
    // rather than samples being dropped.
    EXPECT_TRUE(text.contains("10 samples sent, 10 answered, every 0.02 s asked"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Interval not as asked: achieved min 0.0")) << text.toStdString();
    const QJsonObject station = readJson(path("fast.json"))["stations"].toArray()[0].toObject();
    EXPECT_EQ(station["interval_as_asked"], false);
    const QJsonObject achieved = station["interval_achieved_s"].toObject();
    // 21 bytes of 10 bits at 9600 bits a second take 21.9 ms, so no two samples can be closer than
    // 0.022 s, however fast the computer is.
    EXPECT_GE(achieved["min"].toDouble(), 0.022);
    EXPECT_LE(achieved["min"].toDouble(), achieved["median"].toDouble());
    EXPECT_LE(achieved["median"].toDouble(), achieved["max"].toDouble());
    EXPECT_TRUE(
        text.contains(QStringLiteral("median %1 s").arg(achieved["median"].toDouble(), 0, 'f', 3)))
        << text.toStdString();
}

TEST_F(ReportE2eTest, ScanReportsEveryStationFound)
{
    const ProgramRun run = kt40ctl({"--port", "COM9", "report", path("scan.pdf"), "--scan", "--to",
                                    "6", "--seconds", "0.1", "--interval", "0.1", "--json"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QString text = pdfText(path("scan.pdf"));
    EXPECT_TRUE(text.contains("1 sample, every 0.1 s asked")) << text.toStdString();
    // Found twice, once for each station, with the singular in "1 sample".
    EXPECT_EQ(text.count("读数 Readings: 1 sample sent, 1 answered"), 2);
    const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QList<int> found;
    for (const QJsonValue &station : out["stations"].toArray())
        found << station.toObject()["station"].toInt();
    // Ascending, as scanned. The other four addresses were silent and are left out, unlike a
    // silent station that was asked for by name.
    EXPECT_EQ(found, (QList<int>{1, 3}));
    EXPECT_EQ(readJson(path("scan.json"))["stations"], out["stations"]);
}

// A gateway sets its line itself: the line kt40ctl was given is not the line's, in no record.
TEST_F(ReportE2eTest, AGatewaysLineIsSaidToBeSetByTheGateway)
{
    // One run against a gateway and where its record is found. rateFree is false for the plain
    // report, because that one lists the module's own baud setting, which may rightly be 9600.
    struct Case {
        const char *name;
        QStringList arguments;
        const char *header; // the JSON's object that holds the line; empty: the whole
        bool pdf;
        bool rateFree; // no rate in its records: a 9600 would be kt40ctl's --baud
        // The gateway's line: its modules; one at 19200 leaves 9600 to no one but kt40ctl.
        QStringList modules = {};
        bool printed = false; // the record is kt40ctl's --json output, not gw.json
    } cases[] = {
        {"report",
         {"report", path("gw.pdf"), "--seconds", "0.1", "--interval", "0.1"},
         "report",
         true,
         false},
        {"loopcheck",
         {"loopcheck", path("gw.pdf"), "--points", "50", "--samples", "2", "--interval", "0.05",
          "--settle-timeout", "1", "--source", "true"},
         "",
         true,
         true},
        {"linetest", {"linetest", "--count", "3", "--result", path("gw.json")}, "", false, true},
        {"report --scan",
         {"report", path("gw.pdf"), "--scan", "--to", "5", "--seconds", "0.1", "--interval", "0.1"},
         "report",
         true,
         true,
         {"--module", "1:baud=19200", "--module", "4:baud=19200", "--module", "4:baud=19200"}},
        {"scan",
         {"--json", "scan", "--to", "5", "--rates", "9600,19200", "--csv", path("gw.csv")},
         "",
         false,
         true,
         {"--module", "1:baud=19200", "--module", "4:baud=19200", "--module", "4:baud=19200"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess gateway;
        ASSERT_TRUE(
            gateway.startServer(QStringLiteral("--tcp"), QStringList{"--still"} + c.modules))
            << gateway.errorText().toStdString();
        // The cases share these names, so leftovers of the case before have to go. Otherwise the
        // check that a file exists would prove nothing.
        for (const char *file : {"gw.pdf", "gw.json", "gw.csv"})
            QFile::remove(path(file));
        const ProgramRun run = kt40ctl(QStringList{"--port", gateway.address()} + c.arguments);
        // The exit status is not checked, as the subject is how the line is recorded. The loop
        // check, for one, has a source that applies no signal. It is only needed that a record was
        // made.
        ASSERT_TRUE(c.printed || QFile::exists(path("gw.json"))) << run.err.toStdString();
        if (c.pdf) {
            const QString text = pdfText(path("gw.pdf"));
            EXPECT_TRUE(text.contains("线路 Line: 由网关设定 set by the gateway"))
                << text.toStdString();
            // Without the colon this is the header's wording, expected once a page. The line
            // above, with the colon, is the wording in the body.
            EXPECT_EQ(text.count("线路 Line 由网关设定 set by the gateway"), text.count('\f'));
            EXPECT_FALSE(text.contains("8N1"));
        }
        // And so does its JSON: no line settings of the PC's.
        const QJsonObject json = c.printed ? QJsonDocument::fromJson(run.out.toUtf8()).object()
                                           : readJson(path("gw.json"));
        const QJsonObject header = *c.header ? json[c.header].toObject() : json;
        // The key must be there and be null. From this const object a missing key comes back as
        // undefined, which is not equal to a default QJsonValue, so leaving the key out fails as
        // well.
        EXPECT_EQ(header["line"], QJsonValue()) << header["line"].toString().toStdString();
        EXPECT_EQ(header["line_by_gateway"], true);
        // Nor a rate of the PC's (kt40ctl's --baud is 9600).
        if (c.rateFree) {
            // A search of the whole text finds the rate under any key. 19200, the modules' own
            // rate, does not contain 9600 and cannot trip it.
            EXPECT_FALSE(QJsonDocument(json).toJson().contains("9600"))
                << QJsonDocument(json).toJson().toStdString();
            EXPECT_FALSE(run.out.contains("9600")) << run.out.toStdString();
            if (c.pdf) {
                EXPECT_FALSE(pdfText(path("gw.pdf")).contains("9600"));
            }
            // The scan is the one case that asks for this file. For the others it was removed
            // above and does not open, so the check is skipped.
            if (QFile csv(path("gw.csv")); csv.open(QIODevice::ReadOnly)) {
                EXPECT_FALSE(csv.readAll().contains("9600"));
            }
        }
    }
}

// The window's report of the same line: the verdicts in its table, the monitor box's log, the
// files, and the same values as kt40ctl's report of the modules.
TEST_F(ReportE2eTest, TheReportWindowReportsWhatKt40ctlReports)
{
    writeFile("expect.ini", "[3]\nexpect.ch2 = -500 +- 0.5\n");
    // Run to its end first, so that kt40ctl is done with the port before the window opens it.
    const ProgramRun run = kt40ctl({"--port", "COM9", "--address", "1-3", "report", path("ctl.pdf"),
                                    "--seconds", "2", "--expect", path("expect.ini")});
    ASSERT_EQ(run.exit, 1) << run.err.toStdString();

    BenchPlatform bench;
    Platform platform = bench.platform();
    installLookAndFeel();
    frmMain window(platform);
    ASSERT_TRUE(openPortAt(window, Port));
    ReportWindow *report = window.openReport();
    EXPECT_EQ(report->windowTitle(), "调试报告");
    report->findChild<QComboBox *>("source")->setCurrentIndex(ReportWindow::List);
    report->findChild<QLineEdit *>("stations")->setText("1-3");
    // The interval stays at its default, as in the command above, so that both take the same
    // samples.
    report->findChild<QDoubleSpinBox *>("seconds")->setValue(2);
    report->findChild<QLineEdit *>("expect")->setText(path("expect.ini"));
    report->findChild<QLineEdit *>("operator")->setText("李工");
    report->findChild<QLineEdit *>("output")->setText(path("window.pdf"));

    // A bad expectation file is refused with its line before anything is sent.
    writeFile("bad.ini", "type.ch1 = 4~20mA\nexpect.ch1 = twelve\n");
    report->findChild<QLineEdit *>("expect")->setText(path("bad.ini"));
    const qsizetype before = sim.log().count(QStringLiteral(" rx "));
    report->findChild<QPushButton *>("start")->click();
    EXPECT_FALSE(report->running());
    const QString refusal = report->findChild<QLabel *>("status")->text();
    EXPECT_TRUE(refusal.contains(path("bad.ini") + ":2: expect.ch1")) << refusal.toStdString();
    // Lets the window's events run for a while. A request that was queued instead of sent at once
    // would otherwise go unnoticed by the count that follows.
    runFor(300);
    EXPECT_EQ(sim.log().count(QStringLiteral(" rx ")), before);
    report->findChild<QLineEdit *>("expect")->setText(path("expect.ini"));
    bool done = false;
    // Connected before the click, so that the signal cannot be missed.
    QObject::connect(report, &ReportWindow::finished, [&done] { done = true; });
    report->findChild<QPushButton *>("start")->click();
    ASSERT_TRUE(report->running());
    ASSERT_TRUE(runUntil([&] { return done; }, 60000));
    ASSERT_EQ(report->writtenPdf(), path("window.pdf"));

    auto *table = report->findChild<QTableWidget *>("verdicts");
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, ReportWindow::Verdict)->text(), "未检查 NOT CHECKED");
    EXPECT_EQ(table->item(1, ReportWindow::Verdict)->text(), "无应答 NO ANSWER");
    EXPECT_EQ(table->item(2, ReportWindow::Verdict)->text(), "不合格 FAIL");
    EXPECT_EQ(table->item(2, ReportWindow::Id)->text(), "33");

    const QString log = window.monitorText();
    // The log is looked through for each text by itself, so the order of the lines is not checked.
    for (const char *text : {"调试报告开始: 站 1, 2, 3", "调试报告: 站 1: 未检查 NOT CHECKED",
                             "调试报告: 站 2: 无应答 NO ANSWER (站 2 (id) 没有回复)",
                             "调试报告: 站 3: 不合格 FAIL", "调试报告结束: 无应答 NO ANSWER"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(text))) << text << "\n" << log.toStdString();

    // The same modules, the same values, whoever asked.
    const QJsonArray byCtl = readJson(path("ctl.json"))["stations"].toArray();
    const QJsonArray byWindow = readJson(path("window.json"))["stations"].toArray();
    ASSERT_EQ(byWindow.size(), byCtl.size());
    // Compares what has to be equal in two runs at different times: settings, verdict, number of
    // checks and the first channel's last reading. Times differ and are left out.
    for (qsizetype i = 0; i < byCtl.size(); ++i) {
        QJsonObject a = byCtl[i].toObject();
        QJsonObject b = byWindow[i].toObject();
        EXPECT_EQ(a["settings"], b["settings"]) << i;
        EXPECT_EQ(a["verdict"], b["verdict"]) << i;
        EXPECT_EQ(a["checks"].toArray().size(), b["checks"].toArray().size()) << i;
        EXPECT_EQ(a["channels"].toArray()[0].toObject()["last"],
                  b["channels"].toArray()[0].toObject()["last"])
            << i;
    }
    const QString text = pdfText(path("window.pdf"));
    EXPECT_TRUE(text.contains("操作员 Operator 李工")) << text.toStdString();
    EXPECT_TRUE(text.contains("kt40tool 1."));

    report->findChild<QPushButton *>("openPdf")->click();
    ASSERT_EQ(bench.shell.opened.size(), 1u);
    // The bench's shell records what the window asks it to open, so the test can see the request.
    EXPECT_EQ(bench.shell.opened[0].target, path("window.pdf"));

    // "停止" ends a report under way: no file, and the log says so.
    report->findChild<QLineEdit *>("output")->setText(path("stopped.pdf"));
    bool ended = false;
    // Starts as true, so that the false expected later can only have come from the signal.
    bool wrote = true;
    QObject::connect(report, &ReportWindow::finished, [&](bool saved) {
        ended = true;
        wrote = saved;
    });
    report->findChild<QPushButton *>("start")->click();
    ASSERT_TRUE(report->running());
    // Long enough for requests to go out and too short for the report: the two samples of station
    // 1 are already a second apart, and stations 2 and 3 come after it.
    runFor(1500);
    report->findChild<QPushButton *>("stop")->click();
    ASSERT_TRUE(runUntil([&] { return ended; }, 5000));
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(report->running());
    EXPECT_FALSE(QFile::exists(path("stopped.pdf")));
    EXPECT_FALSE(QFile::exists(path("stopped.json")));
    EXPECT_TRUE(window.monitorText().contains("调试报告已停止; 未保存报告"));
    // Nor does "打开PDF" open the report before it.
    EXPECT_TRUE(report->writtenPdf().isEmpty());
    // The earlier window.pdf still exists on disk, but the stopped run must not leave a button
    // that opens it as if it were its own result.
    EXPECT_FALSE(report->findChild<QPushButton *>("openPdf")->isEnabled());
}

// Each report a name of its own in the documents folder; a file the user names that exists is
// replaced only when the user says so, asked before anything is sent.
TEST_F(ReportE2eTest, TheWindowNamesEachReportAndAsksBeforeReplacingAFile)
{
    const QByteArray home = qgetenv("HOME");
    // The proposed names lie in Documents under HOME, so pointing HOME at the test's folder keeps
    // the reports out of the real one.
    qputenv("HOME", dir.path().toLocal8Bit());
    // Puts HOME back on each way out, a failed ASSERT included. Declared before the window, it
    // runs after the window is gone, so the window sees one HOME for its whole life.
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", home); });
    BenchPlatform bench;
    Platform platform = bench.platform();
    frmMain window(platform);
    ASSERT_TRUE(openPortAt(window, Port));
    ReportWindow *report = window.openReport();
    report->findChild<QComboBox *>("source")->setCurrentIndex(ReportWindow::List);
    report->findChild<QLineEdit *>("stations")->setText("1,3");
    report->findChild<QDoubleSpinBox *>("seconds")->setValue(0.2);
    report->findChild<QDoubleSpinBox *>("interval")->setValue(0.1);
    auto *output = report->findChild<QLineEdit *>("output");
    auto *start = report->findChild<QPushButton *>("start");
    auto *status = report->findChild<QLabel *>("status");
    bool done = false;
    QObject::connect(report, &ReportWindow::finished, [&done] { done = true; });
    // False both when the start is refused and when the report does not finish in time. done is
    // cleared first, or the signal of the run before would end the wait at once.
    const auto runReport = [&] {
        done = false;
        start->click();
        return report->running() && runUntil([&] { return done; }, 30000);
    };

    const QRegularExpression proposal(QRegularExpression::escape(path("Documents/")) +
                                      R"(kt40-report-\d{4}-\d\d-\d\d-\d{4}-st1_3(-2)?\.pdf)");
    QStringList names;
    // The second run usually falls in the same minute as the first, and the name has no seconds,
    // so it needs the -2 the pattern allows. If the minute has turned, the time alone makes the
    // names differ.
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(runReport());
        EXPECT_TRUE(proposal.match(output->text()).hasMatch()) << output->text().toStdString();
        EXPECT_EQ(report->writtenPdf(), output->text());
        EXPECT_TRUE(QFile::exists(output->text()));
        names << output->text();
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_TRUE(bench.messages.shown.empty());

    // The user's own name: its JSON exists. No: nothing is sent, nothing replaced.
    output->setText(path("mine.pdf"));
    // Only the JSON is there and mine.pdf is not, so the question has to come for the twin as well
    // as for the PDF.
    writeFile("mine.json", "kept");
    const qsizetype sent = sim.log().count(QStringLiteral(" rx "));
    start->click();
    EXPECT_FALSE(report->running());
    ASSERT_EQ(bench.messages.shown.size(), 1u);
    EXPECT_TRUE(bench.messages.shown[0].text.contains(path("mine.json")));
    EXPECT_TRUE(status->text().contains("未替换")) << status->text().toStdString();
    runFor(200);
    EXPECT_EQ(sim.log().count(QStringLiteral(" rx ")), sent);
    // "kept" is not JSON and reads as an empty object; a report written over it would have keys.
    EXPECT_EQ(readJson(path("mine.json")), QJsonObject());
    bench.messages.answer = true;
    ASSERT_TRUE(runReport());
    EXPECT_EQ(readJson(path("mine.json"))["stations"].toArray().size(), 2);
    // The name typed by the user stays after the run, where a proposed one gives way to the next
    // proposal.
    EXPECT_EQ(output->text(), path("mine.pdf"));

    // A link to a FIFO is refused with its reason, without a question.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    // The name ends in .pdf, so the refusal cannot come from the extension. Opening a FIFO for
    // writing blocks until someone reads it, which would freeze the window.
    ASSERT_TRUE(QFile::link(path("fifo"), path("fifo.pdf")));
    output->setText(path("fifo.pdf"));
    start->click();
    EXPECT_FALSE(report->running());
    // Still two, from the No and the Yes above: a target that cannot be replaced must not bring up
    // the question whether to replace it.
    EXPECT_EQ(bench.messages.shown.size(), 2u);
    EXPECT_TRUE(status->text().contains(path("fifo"))) << status->text().toStdString();
}

} // namespace
