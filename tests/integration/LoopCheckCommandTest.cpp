// kt40ctl loopcheck against a module behind a calibrator, in virtual time: the terminal's
// Enter, s and q, the files it writes, its exit status, and what it refuses before sending.

#include "CalibratedModule.h"
#include "FakeSerialLibrary.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/Session.h"
#include "config/ModuleBackup.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

namespace
{

// The number the fake library knows the port by; the command line calls the same port COM1.
constexpr int Port = 1;

// Runs whole command lines through a real Session, with one simulated module on the line and a
// scripted engineer at the terminal. A test sets up the module and fills typed, calls run(), then
// looks at the exit status, the two output texts, the files in the folder and what the module was
// sent.
class LoopCheckCommandTest : public ::testing::Test
{
protected:
    // The order of these members matters: the line, the link and the module are built from the
    // ones declared above them.
    VirtualClock clock{0};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    // Station 3, the address that run() puts on each command line.
    CalibratedModule module{clock, line, 3};
    QTemporaryDir folder;
    QString out;
    // More than a record for the tests: run() finds the prompts in this text and takes the channel
    // and current to apply from them.
    QString err;
    // What the engineer types at each prompt: "" applies the signal first, "s" skips, "q" stops;
    // "lost" pulls the adapter instead, "end" ends the input.
    std::deque<QString> typed;

    // Needed before run(), as the session uses this port through the fake library.
    void SetUp() override { serial.setOpenable({Port}); }
    // Backups go to the program's own folder and not to the temporary one. They are removed after
    // each test, failed or not, because the adjusting test expects to find exactly one.
    void TearDown() override { QDir(Config::backupFolder()).removeRecursively(); }

    QString path(const char *name) const { return folder.filePath(QLatin1String(name)); }

    // Runs one command and returns its exit status, or -1 when the command line itself was not
    // accepted. Output of an earlier run is cleared, but answers left in typed are not, so a test
    // with several runs has to set them anew.
    int run(QStringList arguments)
    {
        out.clear();
        err.clear();
        // The defaults come first, so a test that needs another address can add its own after
        // them.
        const Ctl::ParsedCommandLine parsed =
            Ctl::parseCommandLine(QStringList{"--port", "COM1", "--address", "3"} + arguments);
        EXPECT_TRUE(parsed.invocation) << parsed.error.toStdString();
        // The ASSERT macros need a function returning void, so the failure is noted above and the
        // function left here, before the invocation is used.
        if (!parsed.invocation)
            return -1;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        Ctl::Session session(*parsed.invocation, link, clock, Port, "COM1", outStream, errStream);
        // Prompts answered so far, compared with those found in err to tell whether a new one is
        // waiting.
        int prompts = 0;
        bool ended = false;
        session.inputEnded = [&] { return ended; };
        // Stands in for the keyboard. No value means that nothing has been typed yet, and the
        // session carries on with its work.
        session.typedLine = [&]() -> std::optional<QString> {
            // One answer per prompt shown.
            errStream.flush();
            const int shown = static_cast<int>(err.count("then press Enter"));
            // Without a new prompt the answer is held back; otherwise the whole script would be
            // used up at the first point.
            if (shown == prompts || typed.empty())
                return std::nullopt;
            ++prompts;
            const QString answer = typed.front();
            typed.pop_front();
            // The prompt counts as answered although no line is returned; what the session notices
            // next is the lost port.
            if (answer == QLatin1String("lost")) {
                serial.setLost(Port);
                return std::nullopt;
            }
            // The end is reported through inputEnded, which the session asks separately from the
            // typed line.
            if (answer == QLatin1String("end")) {
                ended = true;
                return std::nullopt;
            }
            // The signal is put on the module before the Enter is handed over, so it is there when
            // the check begins to read.
            if (answer.isEmpty()) {
                static const QRegularExpression prompt("CH(\\d): apply ([0-9.]+) mA");
                QRegularExpressionMatch last;
                // err holds the prompts of the whole run, so the last match is the one being
                // answered.
                for (auto it = prompt.globalMatch(err); it.hasNext();)
                    last = it.next();
                // From milliamperes to the fraction of the span that the module takes: 12.000 mA
                // gives (12 - 4) / 16 = 0.5.
                module.apply(last.captured(1).toInt(), (last.captured(2).toDouble() - 4) / 16);
            }
            return answer;
        };
        const int exit = session.run();
        // The streams may still hold text, and the tests read the strings behind them.
        outStream.flush();
        errStream.flush();
        return exit;
    }

    // Reads back a record the command wrote. A missing file is noted as a failure and gives an
    // empty object, so the checks that follow fail too without a crash.
    QJsonObject json(const char *name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(LoopCheckCommandTest, TheTerminalAppliesSkipsAndTheFilesSayWhatWasDone)
{
    module.channels[1].hiddenError = 8; // CH2 0.8 % of span high at full scale
    // Ten answers, five points for each of two channels. The "s" falls on the second point of CH1,
    // at 8.000 mA.
    typed = {"", "s", "", "", "", "", "", "", "", ""};
    // The skipped point and the failed one each keep the check from passing, hence Differs.
    EXPECT_EQ(run({"loopcheck", path("c.pdf"), "--channels", "1,2", "--ref-uncertainty", "0.2",
                   "--by", "Li"}),
              Ctl::Differs);
    EXPECT_TRUE(err.contains("station 3 CH1: apply 8.000 mA, then press Enter"));
    QFile pdf(path("c.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    const QJsonObject j = json("c.json");
    EXPECT_EQ(j["command"], "loopcheck");
    EXPECT_EQ(j["station"], 3);
    EXPECT_EQ(j["exit"], 5);
    EXPECT_EQ(j["operator"], "Li");
    // The default tolerance of 0.5 % of span over the uncertainty of 0.2 given above.
    EXPECT_EQ(j["reference"]["ratio"], 2.5);
    EXPECT_EQ(j["reference"]["warnings"][0], "test uncertainty ratio 2.5:1 is below 4:1");
    const QJsonArray ch1 = j["channels"][0]["as_found"].toArray();
    ASSERT_EQ(ch1.size(), 5);
    EXPECT_EQ(ch1[0]["result"], "pass");
    EXPECT_EQ(ch1[1]["result"], "skipped");
    // A default QJsonValue is null: the skipped point keeps its reading key, with no number in it.
    EXPECT_EQ(ch1[1]["reading"], QJsonValue());
    EXPECT_EQ(ch1[4]["applied"], 20);
    EXPECT_EQ(ch1[4]["raw"], 4000);
    const QJsonArray ch2 = j["channels"][1]["as_found"].toArray();
    // The hidden error counts in tenths of a percent at full scale, so 8 turns 100 into 100.8.
    EXPECT_EQ(ch2[4]["reading"], 100.8);
    EXPECT_EQ(ch2[4]["error_pct_span"], 0.8);
    EXPECT_EQ(ch2[4]["result"], "fail");
    EXPECT_EQ(j["channels"][1]["verdict"], "FAIL");
    EXPECT_TRUE(out.contains("loop check written to"));
    // Without --adjust the check must leave the module's calibration alone, even where a point
    // fails.
    EXPECT_TRUE(module.calibrationWrites.empty());
}

// q stops the check; so does an input that ends (a script's closed pipe), which the record names.
TEST_F(LoopCheckCommandTest, QOrTheInputsEndStopsAndTheRestIsSkipped)
{
    for (const auto &[answer, problem] :
         {std::pair{"q", "stopped"}, std::pair{"end", "standard input ended"}}) {
        SCOPED_TRACE(answer);
        // The first point is applied and the second prompt gets the answer that ends the check.
        typed = {"", answer};
        // Both turns of the loop write the same file, and the second would be refused without
        // --force.
        EXPECT_EQ(run({"loopcheck", path("q.pdf"), "--force"}), Ctl::Differs);
        const QJsonObject j = json("q.json");
        EXPECT_EQ(j["stopped"], true);
        EXPECT_EQ(j["problem"], problem);
        // The summary may go to either stream; the test asks that it name the reason.
        EXPECT_TRUE(err.contains(QStringLiteral("station 3: FAIL: ") + problem) ||
                    out.contains(QStringLiteral("station 3: FAIL: ") + problem))
            << out.toStdString() << err.toStdString();
        const QJsonArray points = j["channels"][0]["as_found"].toArray();
        // A stopped check still lists all its points: the one being prompted and those after it
        // are recorded as skipped.
        ASSERT_EQ(points.size(), 5);
        EXPECT_EQ(points[0]["result"], "pass");
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(points[i]["result"], "skipped") << i;
    }
}

TEST_F(LoopCheckCommandTest, AdjustedAfterABackupThenAsLeft)
{
    module.channels[0].hiddenError = 8;
    // The five points as found and the five as left take ten of these answers.
    typed = std::deque<QString>(11, "");
    // Judged on the points as left: the failure found at full scale no longer counts against the
    // exit status.
    EXPECT_EQ(run({"loopcheck", path("a.pdf"), "--adjust"}), Ctl::Done);
    const QStringList backups = QDir(Config::backupFolder()).entryList({"*-station3-*.ini"});
    EXPECT_EQ(backups.size(), 1);
    const QJsonObject j = json("a.json");
    const QJsonObject ch = j["channels"][0].toObject();
    EXPECT_EQ(ch["calibration"]["before"], 0);
    EXPECT_EQ(ch["calibration"]["after"], -8);
    EXPECT_EQ(ch["as_found"][4]["result"], "fail");
    EXPECT_EQ(ch["as_left"].toArray().size(), 5);
    EXPECT_EQ(ch["as_left"][4]["result"], "pass");
    EXPECT_EQ(ch["adjustment"][0]["confirmed"], "echo");
    EXPECT_EQ(j["backup"], QDir(Config::backupFolder()).filePath(backups.value(0)));
    // The trial write goes ten steps against the error. It moves the error from 0.8 % to -0.2 %,
    // so 0.1 % a step, and -10 + 2 = -8 brings it to zero.
    EXPECT_EQ(module.calibrationWrites, (std::vector<int>{-10, -8}));
}

TEST_F(LoopCheckCommandTest, AStationThatDoesNotAnswerIsExitOneWithItsRecord)
{
    // The number of requests the module will still reply to; with none, not even its settings can
    // be read, so the record has no channels.
    module.answers = 0;
    EXPECT_EQ(run({"loopcheck", path("n.pdf")}), Ctl::NoReply);
    const QJsonObject j = json("n.json");
    EXPECT_EQ(j["verdict"], "NO ANSWER");
    EXPECT_TRUE(j["problem"].toString().startsWith("no reply from station 3"));
    EXPECT_EQ(j["channels"].toArray().size(), 0);
}

TEST_F(LoopCheckCommandTest, AConnectionLostWritesTheIncompleteRecord)
{
    // Two points are measured, then the adapter goes at the third prompt.
    typed = {"", "", "lost"};
    EXPECT_EQ(run({"loopcheck", path("l.pdf")}), Ctl::PortFailed);
    const QJsonObject j = json("l.json");
    EXPECT_EQ(j["connection_lost"], true);
    EXPECT_EQ(j["verdict"], "INCOMPLETE");
    EXPECT_EQ(j["exit"], 4);
    const QJsonArray points = j["channels"][0]["as_found"].toArray();
    // Unlike a stop, a lost connection does not fill up the list: it holds the two points that
    // were measured and no skipped ones.
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[1]["result"], "pass");
    EXPECT_EQ(j["channels"][0]["verdict"], "INCOMPLETE");
}

TEST_F(LoopCheckCommandTest, RefusedBeforeAnythingIsSent)
{
    // Just the JSON exists, not the PDF: either file in the way is enough to refuse the command,
    // so an older record is not overwritten.
    QFile existing(path("e.json"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    struct Case {
        QStringList arguments;
        const char *says;
    };
    const std::vector<Case> cases{
        {{"loopcheck", path("e.pdf")}, "exists"},
        {{"loopcheck", path("s.pdf"), "--source", path("missing")}, "is no program"},
        {{"--address", "0", "loopcheck", path("z.pdf")}, "broadcast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(run(c.arguments), Ctl::BadInput);
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
    }
    // Counted over all the cases: a refusal has to come before the first request, as the signal
    // and the module are real equipment in use.
    EXPECT_EQ(module.requests, 0);
    EXPECT_FALSE(QFile::exists(path("e.pdf")));
}

// Parsing alone, with no session or module. A refused line is recognised by a part of its message,
// so the rest of the wording may change.
TEST(LoopCheckCommandLine, OptionsOfLoopcheckOnlyAndTheirValues)
{
    struct Case {
        QStringList arguments;
        const char *error; // empty: accepted
    };
    const std::vector<Case> cases{
        {{"loopcheck", "x.pdf", "--points", "0,50,100", "--channels", "2,4"}, ""},
        {{"loopcheck", "x.pdf", "--points", "0,120"}, "--points: \"0,120\" is not accepted"},
        {{"loopcheck", "x.pdf", "--channels", "5"}, "--channels: \"5\" is not accepted"},
        {{"loopcheck", "x.pdf", "--guard-band"}, "--guard-band needs --ref-uncertainty"},
        {{"loopcheck", "x.pdf", "--ref-due", "30.6.2027"}, "--ref-due"},
        {{"loopcheck", "x.pdf", "--address", "1,2"},
         "--address takes a list for save, report and linetest"},
        {{"loopcheck", "x.txt"}, "no PDF file name"},
        {{"read", "--adjust"}, "--adjust belongs to loopcheck"},
        {{"report", "x.pdf", "--tolerance", "1"}, "--tolerance belongs to loopcheck"},
    };
    for (const Case &c : cases) {
        const Ctl::ParsedCommandLine parsed =
            Ctl::parseCommandLine(QStringList{"--port", "COM1"} + c.arguments);
        if (QLatin1String(c.error).isEmpty())
            EXPECT_TRUE(parsed.invocation) << parsed.error.toStdString();
        else
            EXPECT_TRUE(parsed.error.contains(QLatin1String(c.error)))
                << c.arguments.join(' ').toStdString() << ": " << parsed.error.toStdString();
    }
    const Ctl::ParsedCommandLine parsed = Ctl::parseCommandLine(
        {"--port", "COM1", "--address", "3", "--timeout", "300", "loopcheck", "x.pdf", "--interval",
         "0.5", "--samples", "7", "--settle-timeout", "12"});
    // The invocation is used below and has to exist.
    ASSERT_TRUE(parsed.invocation);
    const LoopCheck::Options &o = parsed.invocation->loopCheck.options;
    EXPECT_EQ(o.station, 3);
    // --timeout is in milliseconds and kept as given, while --interval and --settle-timeout are in
    // seconds: 0.5 becomes 500 and 12 becomes 12000.
    EXPECT_EQ(o.waitMs, 300);
    EXPECT_EQ(o.sampleIntervalMs, 500);
    EXPECT_EQ(o.samples, 7);
    EXPECT_EQ(o.settleTimeoutMs, 12000);
}

} // namespace
