// kt40ctl linetest in virtual time: its exit status for each way a line test ends, the result
// file (checked before anything is sent, written whole, also after a stop), and --json's one
// object per station and rate.

#include "FakeSerialLibrary.h"
#include "ReplyFrames.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/Session.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Runs the linetest command from argument parsing to exit status, against a fake serial port and a
// simulated line on a virtual clock. A test sets the fault fields, then calls run(), which parses
// the arguments, builds a session on the shared link and returns its exit status. The simulated
// line counts the requests and decides from those fields whether to answer, damage the reply or
// drop the port. The tests then compare that count with the printed text, the JSON lines or the
// result file.
constexpr int Port = 1;

// Declaration order matters here: line is built from clock and serial, and link from all three, so
// they must stay in this sequence. The fault fields persist between runs within one test, while
// out, err and written start afresh in run().
class LineTestCommandTest : public ::testing::Test
{
protected:
    VirtualClock clock{0};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    QTemporaryDir folder;
    QString out;
    QString err;
    int written = 0;
    // The stations that answer, and the request (from 1) after which the adapter is pulled.
    std::set<int> answering{1, 2};
    // Numbers of the requests, counted from 1 over the whole run and not per station, whose reply
    // gets a wrong CRC.
    std::set<int> badCrcAt;
    int lostAfter = 0;
    // The number of written requests at which the session is told to stop; 0 means it never is.
    int stopAfter = 0;

    void SetUp() override
    {
        serial.setOpenable({Port});
        // The fault fields are read when a request arrives, not when the callback is installed, so
        // a test may change them between runs without installing it again.
        line.answerWith([this](const ByteArray &request) {
            ++written;
            // Uses >= so that the port is reported lost again on any further write; the request
            // that triggers the loss is already counted in written.
            if (lostAfter > 0 && written >= lostAfter)
                serial.setLost(Port);
            if (!answering.count(request[0]))
                return std::vector<VirtualLine::Piece>{};
            // Station, function 03, a byte count of 8 and four registers holding 1 to 4; with the
            // two CRC bytes the reply is 13 bytes long.
            ByteArray reply =
                ReplyFrames::withCrc({request[0], 0x03, 0x08, 0, 1, 0, 2, 0, 3, 0, 4});
            // Flipping one bit of the last CRC byte leaves length and data intact, so only the CRC
            // check can reject the reply.
            if (badCrcAt.count(written))
                reply.back() ^= 0x01;
            return std::vector<VirtualLine::Piece>{{30, reply}};
        });
    }

    QString path(const char *name) const { return folder.filePath(QLatin1String(name)); }

    int run(const QStringList &arguments)
    {
        out.clear();
        err.clear();
        written = 0;
        const Ctl::ParsedCommandLine parsed = Ctl::parseCommandLine(
            QStringList{"--port", "COM1", "--timeout", "100", "linetest"} + arguments);
        EXPECT_TRUE(parsed.invocation) << parsed.error.toStdString();
        // EXPECT_TRUE records the failure but goes on, so this return keeps the empty invocation
        // from being dereferenced below.
        if (!parsed.invocation)
            return -1;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        Ctl::Session session(*parsed.invocation, link, clock, Port, "COM1", outStream, errStream);
        session.stopRequested = [this] { return stopAfter > 0 && written >= stopAfter; };
        return session.run();
    }

    // If the file can't be opened the test is marked failed and an empty object comes back, so
    // later lookups yield 0 or false instead of crashing.
    QJsonObject resultFile(const char *name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(LineTestCommandTest, ItsExitStatusSaysHowTheTestEnded)
{
    struct Case {
        const char *what;
        QStringList arguments;
        std::set<int> badCrcAt;
        int lostAfter;
        int stopAfter;
        int exit;
        bool incomplete;
    } const cases[] = {
        {"every request answered",
         {"--address", "1,2", "--count", "5"},
         {},
         0,
         0,
         Ctl::Done,
         false},
        {"one wrong CRC", {"--address", "1,2", "--count", "5"}, {7}, 0, 0, 5, false},
        {"a station that never answers",
         {"--address", "1,3", "--count", "5"},
         {},
         0,
         0,
         Ctl::NoReply,
         false},
        {"the adapter pulled",
         {"--address", "1,2", "--count", "5"},
         {},
         4,
         0,
         Ctl::PortFailed,
         true},
        {"stopped by Ctrl-C", {"--address", "1,2", "--count", "5"}, {}, 0, 6, 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        badCrcAt = c.badCrcAt;
        lostAfter = c.lostAfter;
        stopAfter = c.stopAfter;
        // Plugs the adapter back in; without it, the case after "the adapter pulled" would start
        // with a lost port.
        serial.setLost(Port, false);
        // Each case needs its own file name, because a result file that already exists is refused
        // without --force.
        const QString name = QString::fromLatin1(c.what).replace(' ', '-') + ".json";
        EXPECT_EQ(run(c.arguments + QStringList{"--result", folder.filePath(name)}), c.exit)
            << err.toStdString();
        const QJsonObject result = resultFile(name.toLatin1().constData());
        EXPECT_EQ(result["exit"].toInt(), c.exit);
        EXPECT_EQ(result["incomplete"].toBool(), c.incomplete);
        int sent = 0;
        for (const QJsonValue &station : result["stations"].toArray())
            for (const QJsonValue &rate : station.toObject()["rates"].toArray())
                sent += rate.toObject()["sent"].toInt();
        // The last request of an interrupted run has no known outcome. Pulled at the 4th write,
        // the file must count 3 sent; stopped at the 6th, it must count 5.
        EXPECT_EQ(sent, c.incomplete ? written - 1 : written)
            << "every request whose outcome is known, and no other";
    }
}

// A rate at which a station gives no byte to its first requests is given up: the table says the
// rest were not sent, and why; a station that answers is tested to its count.
TEST_F(LineTestCommandTest, TheTableSaysWhichRequestsWereNotSentAndWhy)
{
    EXPECT_EQ(run({"--address", "1,3", "--count", "20"}), Ctl::NoReply) << err.toStdString();
    EXPECT_EQ(written, 20 + 5);
    const QString givenUp = "at 9600 not a byte came for the first 5 requests: the station does "
                            "not answer at this rate, its other 15 were not sent\n";
    // Exactly one such line: station 3 is given up, while station 1, which answered, must not get
    // one.
    EXPECT_EQ(out.count(givenUp), 1) << out.toStdString();
    EXPECT_GT(out.indexOf(givenUp), out.indexOf("station 3\n")) << out.toStdString();
}

// A reply 30 ms after the write: on a serial port 8 ms after the request's end on the wire
// (its 8.3 ms and the reply's 13.5 ms at 9600 off); through a gateway, which hides the wire, the
// 30 ms round trip, and the table says so.
TEST_F(LineTestCommandTest, TheTableSaysWhatItsTurnaroundMeasures)
{
    const QString caption = "ms: the round trip through the gateway, from the request's write to "
                            "the reply's first bytes read\n";
    for (const bool gateway : {false, true}) {
        SCOPED_TRACE(gateway ? "gateway" : "serial port");
        // The set is replaced as a whole, so the empty one makes the port a plain serial port.
        serial.setGateways(gateway ? std::set<int>{Port} : std::set<int>{});
        EXPECT_EQ(run({"--address", "1", "--count", "3"}), Ctl::Done) << err.toStdString();
        EXPECT_TRUE(out.contains(gateway ? "30/30/30/30" : "8/8/8/8")) << out.toStdString();
        EXPECT_EQ(out.contains(caption), gateway) << out.toStdString();
    }
}

TEST_F(LineTestCommandTest, AResultFileThatCannotBeWrittenIsRefusedBeforeAnythingIsSent)
{
    QFile existing(path("old.json"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("{}");
    existing.close();
    EXPECT_EQ(run({"--result", path("old.json")}), Ctl::BadInput);
    // Must be checked before the next run(), which sets written back to 0.
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(err.contains("--force")) << err.toStdString();
    EXPECT_EQ(run({"--result", path("old.json"), "--force", "--count", "2"}), Ctl::Done);
    // The old content was an empty object, so a count of 2 proves that --force replaced it.
    EXPECT_EQ(resultFile("old.json")["count"].toInt(), 2);
}

TEST_F(LineTestCommandTest, JsonIsOneObjectPerStationAndRateThenTheResult)
{
    // Station 2 is now silent at both rates. With 3 requests per rate it stays below the 5 silent
    // ones that give a rate up, so no_reply reaches the full 3.
    answering = {1};
    EXPECT_EQ(run({"--address", "1,2", "--rates", "9600,19200", "--count", "3", "--json"}),
              Ctl::NoReply);
    QStringList objects = out.split('\n', Qt::SkipEmptyParts);
    // Two stations at two rates give four rows, and the summary is the fifth line.
    ASSERT_EQ(objects.size(), 5);
    const std::pair<int, int> order[] = {{1, 9600}, {1, 19200}, {2, 9600}, {2, 19200}};
    for (int k = 0; k < 4; ++k) {
        const QJsonObject row = QJsonDocument::fromJson(objects[k].toUtf8()).object();
        EXPECT_EQ(row["station"].toInt(), order[k].first);
        EXPECT_EQ(row["rate"].toInt(), order[k].second);
        EXPECT_EQ(row["answered"].toInt(), order[k].first == 1 ? 3 : 0);
        EXPECT_EQ(row["no_reply"].toInt(), order[k].first == 1 ? 0 : 3);
    }
    const QJsonObject summary = QJsonDocument::fromJson(objects[4].toUtf8()).object();
    EXPECT_EQ(summary["command"].toString(), "linetest");
    EXPECT_EQ(summary["exit"].toInt(), Ctl::NoReply);
}

// --scan probes the addresses of --from and --to, and tests what answered there.
TEST_F(LineTestCommandTest, AScanTestsTheStationsItFindsInItsRange)
{
    // Station 1 would answer too but lies below --from, so finding only station 2 shows that the
    // range is kept. The silent addresses 3 to 5 don't turn the exit status into NoReply.
    EXPECT_EQ(run({"--scan", "--from", "2", "--to", "5", "--count", "2", "--result",
                   path("scan.json")}),
              Ctl::Done)
        << err.toStdString();
    const QJsonObject result = resultFile("scan.json");
    EXPECT_EQ(result["asked"].toArray(), QJsonArray{2});
    EXPECT_TRUE(result["scanned"].toBool());
}

} // namespace
