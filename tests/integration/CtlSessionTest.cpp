// kt40ctl's commands against a scripted module in virtual time: output, exit status, and what
// goes on the line.

#include "FakeSerialLibrary.h"
#include "ReplyFrames.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/MasterLink.h"
#include "cli/Session.h"
#include "config/ModuleBackup.h"
#include "config/SettingTable.h"
#include "frames/FrameCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <deque>
#include <gtest/gtest.h>
#include <map>

namespace
{

constexpr int Port = 1;

using ReplyFrames::withCrc;

// A module at station 1 that answers 03 and 06 from its registers, 5 ms after a request (or
// later, or in two halves, or altered, as a test arranges).
struct ScriptedModule {
    std::map<int, std::uint16_t> registers{
        {0x28, 253}, {0x29, 0xF800}, {0x2A, 0xFFFB}, {0x2B, 1000}, // 25.3 错误 -0.5 100
        {0xC8, 3},   {0x3C, 1000},   {0x1F, 5},      {0x00, 2000}, // 4~20mA 100 9600 raw
    };
    bool silent = false;
    bool keepsWrites = true;
    int exception = 0;
    int badCrcReplies = 0;
    int delayMs = 5;
    std::deque<int> nextDelays; // delays of the next replies; then delayMs
    int splitMs = 0;            // the reply in two halves this far apart
    std::function<void(ByteArray &)> alter;
    std::function<void(int request)> beforeAnswer; // request: 1 for the first
    int lostReply = 0; // this request is carried out, and its reply is lost on the way
    int requests = 0;

    std::vector<VirtualLine::Piece> answer(const ByteArray &request)
    {
        ++requests;
        if (beforeAnswer)
            beforeAnswer(requests);
        if (silent || request.size() < 8 || (request[0] != 1 && request[0] != 0))
            return {};
        const int reg = request[2] * 256 + request[3];
        ByteArray reply;
        if (exception != 0) {
            reply = withCrc({1, static_cast<std::uint8_t>(request[1] | 0x80),
                             static_cast<std::uint8_t>(exception)});
        } else if (request[1] == 0x03) {
            const int count = request[4] * 256 + request[5];
            reply = {1, 3, static_cast<std::uint8_t>(2 * count)};
            for (int i = 0; i < count; ++i) {
                const std::uint16_t v = registers[reg + i];
                reply.push_back(static_cast<std::uint8_t>(v >> 8));
                reply.push_back(static_cast<std::uint8_t>(v & 0xFF));
            }
            reply = withCrc(reply);
        } else if (request[1] == 0x06) {
            if (keepsWrites)
                registers[reg] = static_cast<std::uint16_t>(request[4] * 256 + request[5]);
            reply = ByteArray(request.begin(), request.end());
        } else if (request[1] == 0x10) {
            const int count = request[4] * 256 + request[5];
            for (int i = 0; keepsWrites && i < count && 8 + 2 * i < int(request.size()); ++i)
                registers[reg + i] =
                    static_cast<std::uint16_t>(request[7 + 2 * i] * 256 + request[8 + 2 * i]);
            reply = withCrc(ByteArray(request.begin(), request.begin() + 6));
        }
        if (badCrcReplies > 0) {
            --badCrcReplies;
            reply.back() ^= 0xFF;
        }
        if (alter)
            alter(reply);
        if (requests == lostReply)
            return {};
        int delay = delayMs;
        if (!nextDelays.empty()) {
            delay = nextDelays.front();
            nextDelays.pop_front();
        }
        if (splitMs == 0)
            return {{delay, reply}};
        const auto half = reply.begin() + static_cast<std::ptrdiff_t>(reply.size() / 2);
        return {{delay, ByteArray(reply.begin(), half)},
                {delay + splitMs, ByteArray(half, reply.end())}};
    }
};

class SessionTest : public ::testing::Test
{
protected:
    VirtualClock clock{0};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    ScriptedModule module;
    QString out;
    QString err;
    std::function<bool()> stopRequested; // handed to the session when set
    // The wall clock follows the virtual one.
    const QDateTime WallStart{QDate(2026, 12, 14), QTime(9, 0), QTimeZone(3600)};
    static constexpr const char *StampForm = "hh:mm:ss.zzz";

    void SetUp() override
    {
        serial.setOpenable({Port});
        line.answerWith([this](const ByteArray &request) { return module.answer(request); });
    }

    int run(const QStringList &arguments)
    {
        out.clear();
        err.clear();
        const Ctl::ParsedCommandLine parsed = Ctl::parseCommandLine(
            QStringList{QStringLiteral("--port"), QStringLiteral("COM1")} + arguments);
        EXPECT_TRUE(parsed.invocation) << parsed.error.toStdString();
        if (!parsed.invocation)
            return -1;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        Ctl::Session session(*parsed.invocation, link, clock, Port, QStringLiteral("COM1"),
                             outStream, errStream);
        if (stopRequested)
            session.stopRequested = stopRequested;
        session.wallClock = [this] { return WallStart.addMSecs(clock.now()); };
        const int exit = session.run();
        outStream.flush();
        errStream.flush();
        return exit;
    }

    std::vector<ByteArray> written() { return serial.port(Port).written; }

    // Time for every late reply of a run to arrive; its bytes wait in the port's input.
    void letTheLineRest() { line.sleepFor(5000); }
};

TEST_F(SessionTest, ReadShowsTheWindowsTextsAndChannelValuesComeInOneRequest)
{
    EXPECT_EQ(run({"read", "ch1", "ch2", "ch3", "ch4", "type.ch1", "upper.ch1", "baud"}),
              Ctl::Done);
    EXPECT_EQ(out, "ch1         25.3\nch2         error\nch3         -0.5\nch4         100\n"
                   "type.ch1    4~20mA\nupper.ch1   100\nbaud        9600\n");
    ASSERT_EQ(written().size(), 4u);
    EXPECT_EQ(written()[0], withCrc({1, 3, 0x00, 0x28, 0x00, 0x04}));

    // JSON: numbers as numbers, list entries as their text, the error value null with its status.
    EXPECT_EQ(run({"--json", "read", "ch2", "ch3", "upper.ch1", "type.ch1", "baud"}), Ctl::Done);
    EXPECT_EQ(out, "{\"command\":\"read\",\"exit\":0,\"station\":1,"
                   "\"status\":{\"ch2\":\"error value\"},"
                   "\"values\":{\"baud\":9600,\"ch2\":null,\"ch3\":-0.5,\"type.ch1\":\"4~20mA\","
                   "\"upper.ch1\":100}}\n");
}

TEST_F(SessionTest, WriteSendsTheWindowsFrameReadsBackAndRawUsesTheChannelsInputType)
{
    EXPECT_EQ(run({"write", "upper.ch2", "-12.5"}), Ctl::Done);
    // Exactly at the register's resolution: -125 tenths, FF83 at 003D; then 003D is read back.
    ASSERT_EQ(written().size(), 2u);
    EXPECT_EQ(written()[0], withCrc({1, 6, 0x00, 0x3D, 0xFF, 0x83}));
    EXPECT_EQ(written()[1], withCrc({1, 3, 0x00, 0x3D, 0x00, 0x01}));
    EXPECT_EQ(out, "upper.ch2   -12.5\n");

    EXPECT_EQ(run({"raw", "1"}), Ctl::Done);
    EXPECT_EQ(out, "raw.ch1     2000\ntype.ch1    4~20mA\nreading.ch1 12.00mA\n");

    // The converter's fault codes in English, and in JSON null with their status.
    module.registers[0x00] = 4094;
    EXPECT_EQ(run({"raw", "1"}), Ctl::Done);
    EXPECT_EQ(out, "raw.ch1     4094\ntype.ch1    4~20mA\nreading.ch1 open circuit\n");
    module.registers[0x00] = 4095;
    EXPECT_EQ(run({"--json", "raw", "1"}), Ctl::Done);
    EXPECT_EQ(out, "{\"command\":\"raw\",\"exit\":0,\"station\":1,"
                   "\"status\":{\"reading.ch1\":\"over range\"},\"values\":{\"raw.ch1\":4095,"
                   "\"reading.ch1\":null,\"type.ch1\":\"4~20mA\",\"unit.ch1\":\"mA\"}}\n");
}

TEST_F(SessionTest, ExitStatusOfEveryOutcome)
{
    struct Case {
        const char *what;
        std::function<void(ScriptedModule &, FakeSerialLibrary &)> arrange;
        QStringList arguments;
        int exit;
        const char *message;
    };
    const Case cases[] = {
        {"answered", [](ScriptedModule &, FakeSerialLibrary &) {}, {"read", "id"}, Ctl::Done, ""},
        {"silent",
         [](ScriptedModule &m, FakeSerialLibrary &) { m.silent = true; },
         {"read", "id"},
         Ctl::NoReply,
         "no reply from station 1 on COM1 within 1000 ms"},
        {"wrong CRC",
         [](ScriptedModule &m, FakeSerialLibrary &) { m.badCrcReplies = 1; },
         {"read", "id"},
         Ctl::NoReply,
         "reply with a wrong CRC"},
        {"wrong CRC, retried",
         [](ScriptedModule &m, FakeSerialLibrary &) { m.badCrcReplies = 1; },
         {"--retries", "1", "read", "id"},
         Ctl::Done,
         ""},
        {"exception",
         [](ScriptedModule &m, FakeSerialLibrary &) { m.exception = 2; },
         {"read", "temp"},
         Ctl::Exception,
         "station 1 answered with exception 02 (illegal data address)"},
        {"port",
         [](ScriptedModule &, FakeSerialLibrary &s) { s.setOpenable({}); },
         {"read", "id"},
         Ctl::PortFailed,
         "port COM1 cannot be opened"},
        {"reset refused",
         [](ScriptedModule &m, FakeSerialLibrary &) { m.exception = 3; },
         {"reset"},
         Ctl::Exception,
         "within 2 s of its power-up"},
    };
    for (const Case &c : cases) {
        module = ScriptedModule{};
        serial.setOpenable({Port});
        c.arrange(module, serial);
        EXPECT_EQ(run(c.arguments), c.exit) << c.what;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message)))
            << c.what << ": " << err.toStdString();
    }
}

TEST_F(SessionTest, SilentModuleEndsAfterTheTimeOutOfEveryTryAndTheQuietBeforeEachRetry)
{
    module.silent = true;
    const std::int64_t start = clock.now();
    EXPECT_EQ(run({"--timeout", "300", "--retries", "2", "read", "ch1"}), Ctl::NoReply);
    EXPECT_EQ(clock.now() - start, 3 * 300 + 2 * 300);
}

TEST_F(SessionTest, RetryNeverTakesALateReplyAndNoValueLandsUnderTheNextName)
{
    // 1200 baud, time-out 400 ms, the module 450 ms late: a late reply may only be dropped.
    const QStringList arguments{"--baud", "1200", "--timeout", "400", "--retries",
                                "1",      "read", "upper.ch1", "ch1"};
    struct Case {
        const char *what;
        std::deque<int> delays; // of the module's replies, in order; then 5 ms
        int exit;
        const char *out;
    };
    const Case cases[] = {
        {"every reply late", {450, 450, 450, 450}, Ctl::NoReply, ""},
        {"the first reply late", {450}, Ctl::Done, "upper.ch1   100\nch1         25.3\n"},
        {"the second name's first reply late",
         {5, 450},
         Ctl::Done,
         "upper.ch1   100\nch1         25.3\n"},
    };
    // upper.ch1 holds 100 and ch1 25.3: a reply taken under the wrong name shows.
    for (const Case &c : cases) {
        module = ScriptedModule{};
        module.nextDelays = c.delays;
        EXPECT_EQ(run(arguments), c.exit) << c.what << ": " << err.toStdString();
        EXPECT_EQ(out.toStdString(), c.out) << c.what;
        letTheLineRest();
    }
}

TEST_F(SessionTest, WatchShowsALateReplyAsNoReplyNeverInTheNextRow)
{
    // Sample n reads CH1 = n.n; odd samples are answered 450 ms late, after the 400 ms time-out
    // and after the next sample is due.
    module.beforeAnswer = [this](int n) {
        module.registers[0x28] = static_cast<std::uint16_t>(11 * n);
        module.nextDelays = {n % 2 == 1 ? 450 : 5};
    };
    EXPECT_EQ(run({"--timeout", "400", "watch", "--interval", "0.2", "--count", "4"}),
              Ctl::NoReply);
    const QStringList rows = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 6) << out.toStdString(); // heading, four samples, summary
    const char *ch1[] = {"", "2.2", "", "4.4"};
    // A sample goes out once the line has been quiet for 400 ms after a late reply, and the next
    // one an interval after it, never at once to catch up.
    const char *sentAt[] = {"0.000", "0.850", "1.050", "1.900"};
    for (int i = 0; i < 4; ++i) {
        const QStringList fields = rows[i + 1].split(' ', Qt::SkipEmptyParts);
        EXPECT_EQ(fields.value(0), sentAt[i]) << rows[i + 1].toStdString();
        if (*ch1[i] == 0)
            EXPECT_TRUE(rows[i + 1].endsWith("no reply")) << rows[i + 1].toStdString();
        else
            EXPECT_EQ(fields.value(1), ch1[i]) << rows[i + 1].toStdString();
    }
    EXPECT_EQ(rows[5], "summary: sent 4, answered 2, missing 2, late 2");
    EXPECT_TRUE(err.contains("2 of 4 samples missing")) << err.toStdString();

    module = ScriptedModule{};
    EXPECT_EQ(run({"--json", "watch", "--interval", "0.2", "--count", "2"}), Ctl::Done);
    EXPECT_TRUE(out.endsWith("{\"answered\":2,\"command\":\"watch\",\"exit\":0,\"late\":0,"
                             "\"missing\":0,\"sent\":2,\"station\":1}\n"))
        << out.toStdString();

    // Every sample refused: the module is there, so exit 3 rather than 1.
    module.exception = 2;
    EXPECT_EQ(run({"watch", "--interval", "0.2", "--count", "2"}), Ctl::Exception);
    EXPECT_TRUE(out.endsWith("summary: sent 2, answered 0, missing 2, late 0\n"))
        << out.toStdString();

    // Refused once and silent once: not every missing sample was refused, so exit 1.
    module = ScriptedModule{};
    module.beforeAnswer = [this](int n) {
        module.exception = n == 2 ? 2 : 0;
        module.silent = n == 3;
    };
    EXPECT_EQ(run({"--timeout", "300", "watch", "--interval", "0.2", "--count", "4"}), Ctl::NoReply);
    EXPECT_TRUE(out.endsWith("summary: sent 4, answered 2, missing 2, late 0\n"))
        << out.toStdString();
    EXPECT_TRUE(err.contains("2 of 4 samples missing")) << err.toStdString();
}

// The previous run's late answer (a one-register read) comes just before sample 1's time-out:
// the module was still busy with it, so its answer to sample 1 comes a turnaround later, after
// the time-out and the settling that follows. It must be dropped, never taken by sample 2.
TEST_F(SessionTest, WatchNeverTakesTheAnswerOfASampleThatWasBehindAnotherRequest)
{
    module.nextDelays = {294 + 350, 450, 450, 450};
    line.arriveAt(clock.now() + 294, Port, withCrc({0x01, 0x03, 0x02, 0x00, 0xEA}));
    EXPECT_EQ(run({"--timeout", "300", "--trace", "watch", "--interval", "0.35", "--count", "4"}),
              Ctl::NoReply);
    const QStringList rows = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 6) << out.toStdString();
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(rows[i].endsWith(" ok")) << "a late reply in row " << i << ": "
                                               << rows[i].toStdString();
    EXPECT_TRUE(rows[5].startsWith("summary: sent 4, answered 0, missing 4")) << rows[5].toStdString();
    EXPECT_TRUE(err.contains("dropped: 01 03 02 00 EA")) << err.toStdString();
}

// The port goes mid-way (a gateway closes, an adapter is pulled): the command ends at once, exit
// 4, with "connection lost" and what it did so far; never an empty line or a plain no-reply.
TEST_F(SessionTest, ALostConnectionEndsTheCommandAtOnceWithWhatItDid)
{
    const struct {
        QStringList arguments;
        int lostAt; // the request during which the port goes, 1 for the first
        const char *says;
        const char *shows; // of what was done before
    } cases[] = {
        {{"--json", "scan", "--to", "20"},
         5, // the probe of address 4: 1 answered and its types were read
         "connection lost on COM1 after 3 of 20 addresses",
         "\"station\":1}"},
        {{"scan", "--to", "20"}, 5, "connection lost on COM1 after 3 of 20 addresses", "1 "},
        {{"watch", "--interval", "0.2", "--count", "5"},
         3,
         "connection lost on COM1; watch stopped",
         "summary: sent 2, answered 2"},
        {{"--retries", "3", "read", "id"}, 1, "connection lost on COM1", ""},
    };
    for (const auto &c : cases) {
        module = ScriptedModule{};
        module.beforeAnswer = [this, &c](int n) {
            if (n == c.lostAt)
                serial.setLost(Port);
        };
        const std::int64_t start = clock.now();
        EXPECT_EQ(run(c.arguments), Ctl::PortFailed) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.shows))) << out.toStdString();
        EXPECT_EQ(module.requests, c.lostAt) << "a request went out after the port went";
        EXPECT_LT(clock.now() - start, 2000) << c.arguments.join(' ').toStdString();
        if (c.arguments.contains("--json")) {
            EXPECT_TRUE(out.contains("\"reason\":\"connection lost\"")) << out.toStdString();
        }
    }
}

TEST_F(SessionTest, WatchStoppedDuringAPauseEndsAtOnceWithItsSummary)
{
    // Asked to stop (SIGINT, SIGTERM) 30 s into the minute between two samples.
    const std::int64_t start = clock.now();
    stopRequested = [&] { return clock.now() - start >= 90'000; };
    EXPECT_EQ(run({"watch", "--interval", "60"}), Ctl::Done);
    EXPECT_EQ(written().size(), 2u);
    EXPECT_LT(clock.now() - start, 90'000 + 200);
    EXPECT_TRUE(out.endsWith("summary: sent 2, answered 2, missing 0, late 0\n"))
        << out.toStdString();
}

TEST_F(SessionTest, ReplyThatDoesNotFitItsRequestShowsNothingAndFails)
{
    struct Case {
        const char *what;
        ByteArray reply; // in place of the module's own
        QStringList arguments;
        const char *message;
    };
    const Case cases[] = {
        {"station 2", withCrc({2, 3, 2, 0x01, 0x06}), {"read", "id"}, "reply with a wrong station"},
        {"function 04 to a 03 read",
         withCrc({1, 4, 2, 0x01, 0x06}),
         {"read", "id"},
         "reply with a wrong function"},
        {"byte count 8 in a one-register reply",
         withCrc({1, 3, 8, 0x01, 0x06}),
         {"read", "id"},
         "reply with a wrong length"},
        // Only the 7 bytes of a one-register reply are read, never a longer frame's rest.
        {"06 echo to a read",
         withCrc({1, 6, 0x00, 0x00, 0x01, 0x06}),
         {"read", "id"},
         "reply with a wrong CRC: 01 06 00 00 01 06"},
        {"read-all reply to a write",
         ReplyFrames::readAllReply(50),
         {"write", "upper.ch1", "5"},
         "reply with a wrong CRC"},
        {"exception of another function",
         withCrc({1, 0x86, 2}),
         {"read", "temp"},
         "reply with a wrong function"},
    };
    for (const Case &c : cases) {
        module = ScriptedModule{};
        module.alter = [&c](ByteArray &reply) { reply = c.reply; };
        EXPECT_EQ(run(c.arguments), Ctl::NoReply) << c.what;
        EXPECT_EQ(out.toStdString(), "") << c.what;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message)))
            << c.what << ": " << err.toStdString();
        letTheLineRest();
    }
}

TEST_F(SessionTest, WhatIsNotTheModulesConfirmedAnswerIsAFailure)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QStringList arguments;
        int exit;
        const char *out;
        const char *message;
    };
    const auto lateReadAllBefore = [this] {
        module.delayMs = 1100; // the run before gave up on it at 1000 ms
        EXPECT_EQ(run({"read", "ch1", "ch2", "ch3", "ch4"}), Ctl::NoReply);
    };
    const Case cases[] = {
        {"a list position the list does not have",
         [this] { module.registers[0xC8] = 4; },
         {"read", "type.ch1"},
         Ctl::NoReply,
         "",
         "reply to type.ch1 cannot be decoded"},
        {"a write that the module forgets",
         [this] { module.keepsWrites = false; },
         {"write", "upper.ch2", "77"},
         Ctl::Differs,
         "upper.ch2   0\n",
         "upper.ch2 reads back 0, not 77"},
        {"a reset echo without the key",
         [this] {
             module.alter = [](ByteArray &reply) {
                 reply = withCrc({reply[0], reply[1], reply[2], reply[3], 0, 0});
             };
         },
         {"--address", "0", "reset"},
         Ctl::NoReply,
         "",
         "reset not confirmed"},
        {"a read after a run whose read-all came late",
         lateReadAllBefore,
         {"read", "id"},
         Ctl::NoReply,
         "",
         "reply with a wrong CRC"},
        {"a write after a run whose read-all came late",
         lateReadAllBefore,
         {"write", "upper.ch1", "5"},
         Ctl::NoReply,
         "",
         "reply with a wrong CRC"},
        {"a CSV that is a device",
         [] {},
         {"watch", "--count", "3", "--csv", "/dev/full"},
         Ctl::BadInput,
         nullptr,
         "--csv: /dev/full is not a regular file"},
    };
    for (const Case &c : cases) {
        module = ScriptedModule{};
        c.arrange();
        EXPECT_EQ(run(c.arguments), c.exit) << c.what << ": " << err.toStdString();
        if (c.out) {
            EXPECT_EQ(out.toStdString(), c.out) << c.what;
        }
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message)))
            << c.what << ": " << err.toStdString();
        letTheLineRest();
    }
}

TEST_F(SessionTest, ReplyInPiecesAFewMsApartIsOneReply)
{
    // 9600 baud: 3.5 characters are 4 ms; the halves come 5 ms apart.
    module.splitMs = 5;
    EXPECT_EQ(run({"read", "ch1", "ch2", "ch3", "ch4", "upper.ch1"}), Ctl::Done)
        << err.toStdString();
    EXPECT_EQ(out, "ch1         25.3\nch2         error\nch3         -0.5\nch4         100\n"
                   "upper.ch1   100\n");
}

TEST_F(SessionTest, ResetWaitSendsAgainUntilThePoweredUpModuleAcceptsIt)
{
    // The module is off until `on`, then refuses (exception 03) or stays silent as arranged.
    struct Case {
        const char *what;
        QStringList arguments;
        std::int64_t on;        // ms; -1: never
        std::int64_t refuseFor; // after `on`: exception 03 this long, then the reset is accepted
        int exit;
        int tries;
        std::int64_t endsAt; // ms after the start
    };
    // At 9600 baud a try waits 100 ms for its reply (the search's rule) and the line settles for
    // 100 ms after it: a try every 200 ms while the module is off.
    const Case cases[] = {
        // Tries at 0, 200, ... 1400 unanswered; the ninth, at 1600, answered 5 ms later.
        {"powered up at 1.5 s", {"reset", "--wait", "5"}, 1500, 0, Ctl::Done, 9, 1605},
        // Six tries unanswered, refused at 1200 and 1300, accepted at 1400.
        {"powered up at 1.1 s, refusing for 0.3 s",
         {"reset", "--wait", "5"},
         1100,
         300,
         Ctl::Done,
         9,
         1405},
        // No try goes out at the end of the wait or later.
        {"never", {"reset", "--wait", "1"}, -1, 0, Ctl::NoReply, 5, 1000},
        {"always refusing", {"reset", "--wait", "0.5"}, 0, 1'000'000, Ctl::Exception, 5, 500},
        {"without --wait: one try", {"reset"}, 1500, 0, Ctl::NoReply, 1, 1000},
    };
    for (const Case &c : cases) {
        module = ScriptedModule{};
        const std::int64_t start = clock.now();
        std::vector<std::int64_t> sentAt;
        module.beforeAnswer = [&](int) {
            const std::int64_t t = clock.now() - start;
            sentAt.push_back(t);
            module.silent = c.on < 0 || t < c.on;
            module.exception = !module.silent && t < c.on + c.refuseFor ? 3 : 0;
        };
        EXPECT_EQ(run(c.arguments), c.exit) << c.what << ": " << err.toStdString();
        EXPECT_EQ(static_cast<int>(sentAt.size()), c.tries) << c.what;
        // Every try is the reset key to the broadcast address, as the module's procedure says.
        for (const ByteArray &frame : written())
            EXPECT_EQ(frame, withCrc({0, 6, 0x00, 0x24, 0x5A, 0xA5})) << c.what;
        // A refusing module is asked at most every 100 ms.
        for (std::size_t i = 1; i < sentAt.size(); ++i)
            EXPECT_GE(sentAt[i] - sentAt[i - 1], 100) << c.what << " try " << i;
        if (c.exit == Ctl::Done) {
            EXPECT_GE(sentAt.back(), c.on + c.refuseFor) << c.what;
            EXPECT_TRUE(out.startsWith("reset       accepted\ntries       " +
                                       QString::number(c.tries) + "\nnote: "))
                << out.toStdString();
        } else if (c.tries > 1) {
            EXPECT_TRUE(err.contains(QStringLiteral("the reset was not accepted within %1 s (%2 "
                                                    "tries)")
                                         .arg(c.arguments[2], QString::number(c.tries))))
                << err.toStdString();
        }
        EXPECT_EQ(clock.now() - start, c.endsAt) << c.what;
        serial.port(Port).written.clear();
        letTheLineRest();
    }
}

TEST_F(SessionTest, TraceShowsEveryFrameSentReceivedAndDroppedInHex)
{
    // The first reply comes after the time-out: the retry's quiet time drops it.
    module.nextDelays = {150};
    const std::int64_t started = clock.now();
    EXPECT_EQ(run({"--trace", "--timeout", "100", "--retries", "1", "read", "id"}), Ctl::Done);
    const QString request =
        GetHEXString(Config::readRequest(*Config::findSetting("id"), 1).frame);
    const QString reply = GetHEXString(withCrc({1, 3, 2, 0x00, 0x00}));
    // Each line starts with the wall clock's time of day when it was written.
    QStringList frames;
    std::vector<std::int64_t> times;
    for (const QString &line : err.split('\n', Qt::SkipEmptyParts)) {
        frames << line.mid(13);
        times.push_back(WallStart.time().msecsTo(QTime::fromString(line.left(12), StampForm)));
    }
    EXPECT_EQ(frames, (QStringList{"sent: " + request, "dropped: " + reply, "sent: " + request,
                                   "received: " + reply}))
        << err.toStdString();
    ASSERT_EQ(times.size(), 4u) << err.toStdString();
    EXPECT_EQ(times[0], started);
    // The late reply is dropped once it has come, before the retry goes out.
    EXPECT_GE(times[1], started + 150);
    EXPECT_GE(times[2], times[1]);
    EXPECT_GT(times[3], times[2]);

    // A flood is shown by its first 64 bytes and its length.
    module = ScriptedModule{};
    module.alter = [](ByteArray &bytes) { bytes = ByteArray(5000, 0xAA); };
    EXPECT_EQ(run({"--trace", "--timeout", "100", "--retries", "1", "read", "id"}), Ctl::NoReply);
    const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << err.toStdString();
    // Read as far as a reply's length allows, the rest dropped before the retry goes out.
    const auto received = lines[1].count(QStringLiteral("AA"));
    EXPECT_EQ(lines[1].mid(13), "received: " + GetHEXString(ByteArray(received, 0xAA)));
    EXPECT_EQ(lines[2].mid(13), QStringLiteral("dropped: %1 ... (%2 bytes)")
                                    .arg(GetHEXString(ByteArray(64, 0xAA)))
                                    .arg(5000 - received));
    EXPECT_TRUE(lines[3].mid(13).startsWith("sent: ")) << err.toStdString();
    // The failure message quotes the bytes read for the request only.
    EXPECT_LT(err.size(), 1200) << err.toStdString();

    // Without --trace, nothing of it.
    module = ScriptedModule{};
    letTheLineRest();
    EXPECT_EQ(run({"read", "id"}), Ctl::Done);
    EXPECT_EQ(err, "");
}

TEST_F(SessionTest, PortThatCannotBeOpenedSaysWhy)
{
    using Reason = PortOpenFailure::Reason;
    struct Case {
        PortOpenFailure failure;
        const char *reason; // in the JSON
        const char *message;
    };
    const Case cases[] = {
        {{Reason::NotMapped, {}, {}, {}},
         "not mapped",
         "port COM1 cannot be opened: it is not mapped to a device; map it in the [Ports] "
         "section of $XDG_CONFIG_HOME/kt40tool/kt40tool.ini, e.g. COM1=/dev/ttyUSB0"},
        {{Reason::NoDevice, "/dev/ttyUSB0", {}, "No such file or directory"},
         "no such device",
         "port COM1 cannot be opened: /dev/ttyUSB0 does not exist (is the adapter plugged in?)"},
        {{Reason::Permission, "/dev/ttyUSB0", "dialout", "Permission denied"},
         "permission",
         "port COM1 cannot be opened: no permission to use /dev/ttyUSB0 (group dialout); add your "
         "user to group dialout (sudo usermod -aG dialout $USER) and log in again"},
        {{Reason::Permission, "/dev/ttyS0", "uucp", "Permission denied"},
         "permission",
         "(group uucp); add your user to group uucp"},
        {{Reason::InUse, "/dev/ttyUSB0", {}, "Permission error while locking the device"},
         "in use",
         "port COM1 cannot be opened: /dev/ttyUSB0 is held by another program"},
        {{Reason::Other, "/dev/ttyUSB0", {}, "Inappropriate ioctl for device"},
         "other",
         "port COM1 cannot be opened: /dev/ttyUSB0: Inappropriate ioctl for device"},
        {{Reason::Refused, "127.0.0.1:5020", {}, "Connection refused"},
         "refused",
         "port COM1 cannot be opened: the gateway 127.0.0.1:5020 refused the connection"},
        {{Reason::NoHost, "gw7:502", {}, "Name or service not known"},
         "no such host",
         "port COM1 cannot be opened: no host gw7:502 is known (Name or service not known)"},
        {{Reason::NoAnswer, "10.0.0.7:502", {}, "Connection timed out"},
         "no answer",
         "port COM1 cannot be opened: the gateway 10.0.0.7:502 did not answer within the connect "
         "wait (2000 ms)"},
    };
    serial.setOpenable({});
    for (const Case &c : cases) {
        serial.setOpenFailure(Port, c.failure);
        EXPECT_EQ(run({"--json", "read", "id"}), Ctl::PortFailed);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message)))
            << c.reason << ": " << err.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("\"reason\":\"%1\"").arg(c.reason)))
            << out.toStdString();
    }
    EXPECT_TRUE(written().empty());
}

class ApplyTest : public SessionTest
{
protected:
    QTemporaryDir dir;
    QString file(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }
};

// The frames of a run with the given function code, in order.
std::vector<ByteArray> withFunction(const std::vector<ByteArray> &frames, std::uint8_t function)
{
    std::vector<ByteArray> found;
    for (const ByteArray &frame : frames)
        if (frame.size() > 1 && frame[1] == function)
            found.push_back(frame);
    return found;
}

TEST_F(ApplyTest, KeepsABackupThenWritesWhatDiffersAndShowsBeforeWrittenAndReadBack)
{
    module.registers[0x21] = 4711; // id
    const QString path =
        file("# line 3\n[1]\ntype.ch2 = 0~20mA\nupper.ch2 = 80.4\nstop = 2\nupper.ch1 = 100\n");
    EXPECT_EQ(run({"apply", path}), Ctl::Done) << err.toStdString();
    // The backup's 26 reads, then the three writes that change something, then their reads.
    ASSERT_EQ(written().size(), 26u + 3u + 3u);
    for (std::size_t n = 0; n < 26; ++n)
        EXPECT_EQ(written()[n][1], 3) << n;
    EXPECT_EQ(written()[26], withCrc({1, 6, 0x00, 0xC9, 0x00, 0x02}));
    EXPECT_EQ(written()[29], withCrc({1, 3, 0x00, 0xC9, 0x00, 0x01}));
    EXPECT_EQ(withFunction(written(), 6).size(), 3u) << "upper.ch1 holds 100 already";
    EXPECT_TRUE(out.contains("station  name        before    written   read      result\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("upper.ch2   0         80.4      80.4      ok")) << out.toStdString();
    EXPECT_TRUE(out.contains("stop        1.0       2.0       2.0       ok")) << out.toStdString();
    EXPECT_TRUE(out.contains("upper.ch1   100       -         -         unchanged"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("3 setting(s) changed: type.ch2, upper.ch2, stop")) << out.toStdString();

    // The backup holds what the module held, and applying it undoes the write.
    const QStringList backups = QDir(Config::backupFolder()).entryList({"*station1-id4711.ini"});
    ASSERT_EQ(backups.size(), 1) << out.toStdString();
    const QString backup = QDir(Config::backupFolder()).filePath(backups.front());
    EXPECT_TRUE(out.contains("backup of station 1: " + backup)) << out.toStdString();
    EXPECT_EQ(run({"apply", backup}), Ctl::Done) << err.toStdString();
    EXPECT_EQ(module.registers[0xC9], 0);
    EXPECT_EQ(module.registers[0x3D], 0);
    EXPECT_TRUE(out.contains("2 setting(s) changed: type.ch2, upper.ch2")) << out.toStdString();
    QDir(Config::backupFolder()).removeRecursively();

    // --all writes every setting of the file, equal or not.
    const std::size_t before = written().size();
    EXPECT_EQ(run({"--all", "apply", path}), Ctl::Done) << err.toStdString();
    const std::vector<ByteArray> all = written();
    EXPECT_EQ(withFunction({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}, 6).size(),
              4u);
    QDir(Config::backupFolder()).removeRecursively();
}

TEST_F(ApplyTest, ValueThatDoesNotStickIsReportedAndExitsFive)
{
    module.keepsWrites = false;
    const QString path = file("upper.ch1 = 100\nlower.ch1 = -5\n");
    EXPECT_EQ(run({"--json", "apply", path}), Ctl::Differs);
    // upper.ch1 holds 100 already; lower.ch1 stays 0.
    EXPECT_TRUE(out.contains("\"differences\":1")) << out.toStdString();
    EXPECT_TRUE(out.contains("{\"before\":0,\"file\":-5,\"line\":2,\"name\":\"lower.ch1\",\"read\":0,"
                             "\"result\":\"DIFFERS\",\"same\":false,\"station\":1,\"written\":-5}"))
        << out.toStdString();
    QDir(Config::backupFolder()).removeRecursively();
}

// The module stops answering, or the gateway goes, in the middle of the writes: the result says
// which settings changed, which were not sent, and the backup; never "nothing written".
TEST_F(ApplyTest, APartialWriteSaysWhatChangedAndWhatWasNotSent)
{
    const QString path = file("[1]\nupper.ch1 = 50\nupper.ch2 = 60\nupper.ch3 = 70\n");
    const struct {
        bool lost;
        int exit;
    } cases[] = {{false, Ctl::NoReply}, {true, Ctl::PortFailed}};
    for (const auto &c : cases) {
        module = ScriptedModule{};
        // The backup's 26 reads and the first write are answered; then the module is silent,
        // or the port goes.
        module.beforeAnswer = [this, &c](int n) {
            if (n == 28) {
                if (c.lost)
                    serial.setLost(Port);
                else
                    module.silent = true;
            }
        };
        EXPECT_EQ(run({"--json", "--timeout", "100", "apply", path}), c.exit) << c.lost;
        EXPECT_TRUE(err.contains("partial write: 1 setting(s) changed: upper.ch1"))
            << err.toStdString();
        EXPECT_TRUE(err.contains(c.lost ? "connection lost" : "no reply from station 1 to upper.ch2"))
            << err.toStdString();
        const QJsonObject result = QJsonDocument::fromJson(out.toUtf8()).object();
        EXPECT_TRUE(result["partial"].toBool()) << out.toStdString();
        EXPECT_EQ(result["changed"].toArray(), QJsonArray({"upper.ch1"}));
        EXPECT_EQ(result["backups"].toArray().size(), 1);
        const QJsonArray rows = result["results"].toArray();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].toObject()["result"].toString(), "not read back");
        // Sent, and neither its echo nor its read-back came: the module may or may not hold it.
        EXPECT_EQ(rows[1].toObject()["result"].toString(), "unknown: may have changed");
        EXPECT_EQ(result["unknown"].toArray(), QJsonArray({"upper.ch2"}));
        EXPECT_EQ(rows[2].toObject()["result"].toString(), "not sent");
        EXPECT_EQ(module.registers[0x3C], 500);
        QDir(Config::backupFolder()).removeRecursively();
    }
}

// A write whose echo does not come is read back once the line has settled: the row says what
// the module holds, and only a read-back that fails too leaves it "may have changed".
TEST_F(ApplyTest, AWriteWithoutItsEchoIsReadBackAndSaysWhatTheModuleHolds)
{
    const QString path = file("[1]\nupper.ch1 = 50\nupper.ch2 = 60\n");
    enum class Fault { EchoLost, WriteLost, ReadBackFails, Exception };
    const struct {
        Fault fault;
        int exit;
        const char *first;  // the result of upper.ch1, written by request 27
        const char *second; // of upper.ch2
        bool partial;
        QStringList changed;
        QStringList unknown;
    } cases[] = {
        {Fault::EchoLost,
         Ctl::Done,
         "changed (read back)",
         "ok",
         false,
         {"upper.ch1", "upper.ch2"},
         {}},
        {Fault::WriteLost, Ctl::Differs, "unchanged (read back)", "ok", false, {"upper.ch2"}, {}},
        {Fault::ReadBackFails,
         Ctl::NoReply,
         "unknown: may have changed",
         "not sent",
         true,
         {},
         {"upper.ch1"}},
        {Fault::Exception, Ctl::Exception, "refused by the module", "not sent", false, {}, {}},
    };
    for (const auto &c : cases) {
        module = ScriptedModule{};
        const int since = static_cast<int>(written().size());
        module.beforeAnswer = [this, &c](int n) {
            module.silent = (c.fault == Fault::WriteLost && n == 27) ||
                            (c.fault == Fault::ReadBackFails && n > 27);
            module.exception = c.fault == Fault::Exception && n == 27 ? 4 : 0;
        };
        if (c.fault == Fault::EchoLost || c.fault == Fault::ReadBackFails)
            module.lostReply = 27;
        const std::string name = std::to_string(static_cast<int>(c.fault));
        EXPECT_EQ(run({"--json", "--timeout", "100", "apply", path}), c.exit)
            << name << err.toStdString();
        const QJsonObject result = QJsonDocument::fromJson(out.toUtf8()).object();
        const QJsonArray rows = result["results"].toArray();
        ASSERT_EQ(rows.size(), 2) << name;
        EXPECT_EQ(rows[0].toObject()["result"].toString(), c.first) << name;
        EXPECT_EQ(rows[1].toObject()["result"].toString(), c.second) << name;
        EXPECT_EQ(result["partial"].toBool(), c.partial) << name;
        EXPECT_EQ(result["changed"].toArray(), QJsonArray::fromStringList(c.changed)) << name;
        EXPECT_EQ(result["unknown"].toArray(), QJsonArray::fromStringList(c.unknown)) << name;
        if (c.partial) {
            EXPECT_TRUE(err.contains("partial write: 1 setting(s) may have changed: upper.ch1"))
                << err.toStdString();
        }
        // The read-back right after the write that got no echo.
        if (c.fault != Fault::Exception) {
            ASSERT_GT(written().size(), static_cast<std::size_t>(since + 27)) << name;
            EXPECT_EQ(written()[static_cast<std::size_t>(since + 27)],
                      withCrc({1, 3, 0x00, 0x3C, 0x00, 0x01}))
                << name;
        }
        QDir(Config::backupFolder()).removeRecursively();
    }
}

// A backup that cannot be written stops the job before anything is written.
TEST_F(ApplyTest, NoBackupNoWrite)
{
    const QString tool = QFileInfo(Config::backupFolder()).path();
    QDir(tool).removeRecursively();
    QDir().mkpath(QFileInfo(tool).path());
    QFile blocker(tool);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would go
    blocker.close();
    EXPECT_EQ(run({"apply", file("[1]\nupper.ch1 = 50\n")}), Ctl::NoReply);
    EXPECT_TRUE(err.contains("could not be backed up")) << err.toStdString();
    EXPECT_TRUE(withFunction(written(), 6).empty());
    QFile::remove(blocker.fileName());
}

TEST_F(ApplyTest, FileWithoutASettingIsNothingToApply)
{
    for (const QByteArray &text : {QByteArray(), QByteArray("# cabinet 7\n; none yet\n\n"),
                                   QByteArray("[1]\n"), QByteArray("[1]\n[station 2]\n")}) {
        EXPECT_EQ(run({"apply", file(text)}), Ctl::BadInput) << text.toStdString();
        EXPECT_TRUE(err.contains("nothing to apply")) << err.toStdString();
    }
    EXPECT_TRUE(serial.callsNamed("sio_open").empty());
}

TEST_F(ApplyTest, FileWithABadLineSendsNothingAndNamesEveryBadLine)
{
    const QString path = file("type.ch1 = 4~20mA\nupper.ch9 = 1\n[station 2]\ncal.ch1 = 200\n"
                              "upper.ch2 = 12.34\n");
    for (const char *command : {"apply", "verify"}) {
        EXPECT_EQ(run({command, path}), Ctl::BadInput);
        EXPECT_TRUE(serial.callsNamed("sio_open").empty());
        EXPECT_TRUE(written().empty());
        EXPECT_TRUE(err.contains(path + ":2: unknown setting \"upper.ch9\"")) << err.toStdString();
        EXPECT_TRUE(err.contains(path + ":4: cal.ch1: \"200\" is out of range; accepts a whole "
                                        "number from -128 to 127"))
            << err.toStdString();
        EXPECT_TRUE(err.contains(path + ":5: upper.ch2: \"12.34\" is not a number with at most "
                                        "one decimal"))
            << err.toStdString();
    }
}

TEST_F(ApplyTest, AllChannelsIsTheWindowsBlockWriteReadBackChannelByChannel)
{
    EXPECT_EQ(run({"write", "type.all", "0~20ma"}), Ctl::Done) << err.toStdString();
    ASSERT_EQ(written().size(), 5u);
    EXPECT_EQ(written()[0], withCrc({1, 0x10, 0x00, 0xC8, 0x00, 0x04, 0x08, 0, 2, 0, 2, 0, 2, 0, 2}));
    EXPECT_EQ(written()[4], withCrc({1, 3, 0x00, 0xCB, 0x00, 0x01}));
    EXPECT_EQ(out, "type.ch1    0~20mA\ntype.ch2    0~20mA\ntype.ch3    0~20mA\n"
                   "type.ch4    0~20mA\n");

    // The window's button writes eight enable registers; a channel that does not take it differs.
    module.alter = [&](ByteArray &) { module.registers[0x25A] = 0; };
    const QString path = file("[1]\nenable.all = on\n");
    EXPECT_EQ(run({"apply", path}), Ctl::Differs);
    EXPECT_EQ(withFunction(written(), 0x10).back(),
              withCrc({1, 0x10, 0x02, 0x58, 0x00, 0x08, 0x10, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
                       1, 0, 1}));
    EXPECT_TRUE(out.contains("enable.ch2  关闭      开启      开启      ok")) << out.toStdString();
    EXPECT_TRUE(out.contains("enable.ch3  关闭      开启      关闭      DIFFERS")) << out.toStdString();
    QDir(Config::backupFolder()).removeRecursively();
    EXPECT_EQ(run({"verify", path}), Ctl::Differs);
    EXPECT_TRUE(out.contains("enable.ch3  开启      关闭      DIFFERS")) << out.toStdString();
}

TEST_F(ApplyTest, SaveWritesEverySettingAndVerifyComparesAtTheRegistersResolution)
{
    module.registers[0x1E] = 1;      // address
    module.registers[0x21] = 4711;   // id
    module.registers[0x3E] = 123;    // upper.ch3 12.3
    module.registers[0x51] = 0xFFFB; // lower.ch2 -0.5
    module.registers[0xB7] = 0xFFF6; // cal.ch4 -10
    const QString saved = dir.filePath(QStringLiteral("saved.ini"));
    EXPECT_EQ(run({"save", saved}), Ctl::Done) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("station  id      settings\n1        4711    25\nsaved to %1\n")
                       .arg(saved));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    EXPECT_TRUE(lines[1].startsWith("# saved 20")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "# port COM1 at 9600 baud");
    EXPECT_EQ(lines[3], "# station 1: id 4711");
    for (const char *line : {"[1]", "type.ch1 = 4~20mA", "upper.ch1 = 100", "upper.ch3 = 12.3",
                             "lower.ch2 = -0.5", "cal.ch4 = -10", "enable.ch1 = 关闭",
                             "sensor = PT100", "# address = 1", "# baud = 9600",
                             "# stop = 1.0", "# parity = NONE"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // One read per exchange: the id and 25 settings, nothing written.
    EXPECT_EQ(written().size(), 26u);
    for (const ByteArray &frame : written())
        EXPECT_EQ(frame[1], 3);

    EXPECT_EQ(run({"verify", saved}), Ctl::Done) << err.toStdString();
    EXPECT_EQ(out.count(" same\n"), 21) << out.toStdString();
    EXPECT_EQ(written().size(), 26u + 21u);

    // 12.3 against 12.4 is a difference in tenths, which rounding to whole numbers would hide.
    module.registers[0x3E] = 124;
    EXPECT_EQ(run({"--json", "verify", saved}), Ctl::Differs);
    EXPECT_TRUE(out.contains("{\"file\":12.3,\"line\":20,\"module\":12.4,\"name\":\"upper.ch3\","
                             "\"same\":false,\"station\":1}"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("\"differences\":1")) << out.toStdString();
    EXPECT_TRUE(err.contains("1 setting(s) differ")) << err.toStdString();

    // An existing file is replaced only with --force.
    const std::size_t sent = written().size();
    EXPECT_EQ(run({"save", saved, "--line-settings"}), Ctl::BadInput);
    EXPECT_TRUE(err.contains("exists; give --force to replace it")) << err.toStdString();
    EXPECT_EQ(written().size(), sent);
    // With --line-settings they are settings of the file, written back by apply.
    EXPECT_EQ(run({"save", saved, "--line-settings", "--force"}), Ctl::Done);
    QFile again(saved);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(again.readAll());
    EXPECT_TRUE(text.contains("\naddress = 1\nbaud = 9600\nstop = 1.0\nparity = NONE\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("are comments"));
}

// Every one-register read has the same reply shape: a retry that goes out before a late reply
// has come would take it, and every later setting the value of the one before.
TEST_F(ApplyTest, ALateReplyNeverLandsUnderAnotherSettingsName)
{
    module.registers[0x21] = 4711; // id
    module.registers[0x3E] = 123;  // upper.ch3
    module.registers[0x51] = 7;    // lower.ch2
    const QString reference = dir.filePath(QStringLiteral("reference.ini"));
    ASSERT_EQ(run({"save", reference}), Ctl::Done) << err.toStdString();
    letTheLineRest();
    // The module answers the first read 450 ms late, after the 300 ms time-out, then every
    // read 50 ms after it.
    module.delayMs = 50;
    module.nextDelays = {450};
    const QString saved = dir.filePath(QStringLiteral("saved.ini"));
    EXPECT_EQ(run({"--timeout", "300", "--retries", "1", "save", saved}), Ctl::Done)
        << err.toStdString();
    const auto settings = [](const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        lines.removeIf([](const QString &line) { return line.startsWith("# saved "); });
        return lines;
    };
    EXPECT_EQ(settings(saved), settings(reference));
    EXPECT_EQ(link.lateReplies(), 1);
}

// A write to station 0 reaches every module on the line, and any of them may answer its
// read-back: it is refused unless asked for, and then never reported as confirmed.
TEST_F(ApplyTest, StationZeroIsWrittenOnlyWhenAskedForAndNeverReportedConfirmed)
{
    const QString zero = file("[0]\nupper.ch1 = 80\nlower.ch1 = -5\n");
    const struct {
        QStringList arguments;
        int exit;
        std::size_t frames;
        const char *says;
    } cases[] = {
        {{"--address", "0", "write", "upper.ch1", "80"}, Ctl::BadInput, 0, "broadcast address"},
        {{"apply", zero}, Ctl::BadInput, 0, "broadcast address"},
        {{"--address", "0", "verify", zero}, Ctl::BadInput, 0, "cannot be verified"},
        {{"--broadcast", "verify", zero}, Ctl::BadInput, 0, "--broadcast belongs to"},
        {{"--address", "0", "--broadcast", "write", "upper.ch1", "80"},
         Ctl::Done,
         1,
         "sent, not confirmed"},
        {{"--broadcast", "apply", zero}, Ctl::Done, 2, "sent, not confirmed"},
    };
    for (const auto &c : cases) {
        const std::size_t before = written().size();
        out.clear();
        err.clear();
        const Ctl::ParsedCommandLine parsed = Ctl::parseCommandLine(
            QStringList{QStringLiteral("--port"), QStringLiteral("COM1")} + c.arguments);
        const int exit = parsed.invocation ? run(c.arguments) : Ctl::BadInput;
        const QString said = out + err + parsed.error;
        EXPECT_EQ(exit, c.exit) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.says))) << said.toStdString();
        EXPECT_FALSE(said.contains(" ok")) << said.toStdString();
        ASSERT_EQ(written().size() - before, c.frames) << c.arguments.join(' ').toStdString();
        for (std::size_t n = before; n < written().size(); ++n) {
            EXPECT_EQ(written()[n][0], 0);
            EXPECT_EQ(written()[n][1], 6) << "only the writes go out, nothing is read back";
        }
        letTheLineRest();
    }

    // A broadcast write that cannot go out is no "sent".
    serial.failCall("sio_write");
    EXPECT_EQ(run({"--address", "0", "--broadcast", "write", "upper.ch1", "80"}), Ctl::PortFailed);
    EXPECT_FALSE(out.contains("sent, not confirmed")) << out.toStdString();
    EXPECT_TRUE(err.contains("could not be sent")) << err.toStdString();
    EXPECT_EQ(run({"--broadcast", "apply", zero}), Ctl::PortFailed);
    EXPECT_FALSE(out.contains("sent, not confirmed")) << out.toStdString();
    EXPECT_EQ(out.count(" not sent"), 2) << out.toStdString();
    serial.failCall("sio_write", false);
}

// --address N: station N's section, or the file's only section, goes to N, as in the window.
TEST_F(ApplyTest, AddressPicksItsSectionOrTakesTheOnlyOne)
{
    const QString one = file("[1]\nupper.ch1 = 100\n");
    EXPECT_EQ(run({"--timeout", "100", "--address", "200", "verify", one}), Ctl::NoReply);
    ASSERT_FALSE(written().empty());
    for (const ByteArray &frame : written())
        EXPECT_EQ(frame[0], 200) << "station 1 was compared for 200";
    EXPECT_FALSE(out.contains("same")) << out.toStdString();
    letTheLineRest();

    const QString two = file("[1]\nupper.ch1 = 101\n[2]\nupper.ch1 = 90\n");
    const std::size_t before = written().size();
    EXPECT_EQ(run({"--address", "3", "apply", two}), Ctl::BadInput);
    EXPECT_TRUE(err.contains("no settings for station 3")) << err.toStdString();
    EXPECT_EQ(written().size(), before);
    EXPECT_EQ(run({"--address", "1", "apply", two}), Ctl::Done) << err.toStdString();
    for (std::size_t n = before; n < written().size(); ++n)
        EXPECT_EQ(written()[n][0], 1);
    EXPECT_EQ(module.registers[0x3C], 1010);
}

TEST_F(ApplyTest, SaveOfAStationThatDoesNotAnswerWritesNoFile)
{
    module.silent = true;
    const QString saved = dir.filePath(QStringLiteral("saved.ini"));
    EXPECT_EQ(run({"--timeout", "200", "save", saved}), Ctl::NoReply);
    EXPECT_TRUE(err.contains("no reply from station 1 to id on COM1 within 200 ms"))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_EQ(written().size(), 1u); // the job ends at its first failure

    module.silent = false;
    module.exception = 2;
    const QString path = file("[1]\nupper.ch1 = 100\n");
    EXPECT_EQ(run({"--json", "verify", path}), Ctl::Exception);
    EXPECT_TRUE(out.contains("\"exception\":2")) << out.toStdString();
}

TEST_F(ApplyTest, BinaryFileShowsItsFirstBadLinesCutShortAndEscaped)
{
    // 21 KB of every byte value, with a line break now and then.
    QByteArray binary;
    for (int i = 0; i < 21 * 1024; ++i)
        binary += static_cast<char>(i % 97 == 0 ? '\n' : (i * 7) % 256);
    EXPECT_EQ(run({"apply", file(binary)}), Ctl::BadInput);
    EXPECT_TRUE(written().empty());
    const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 11) << err.left(2000).toStdString();
    EXPECT_TRUE(lines.last().endsWith(" more bad lines")) << lines.last().toStdString();
    for (const QString &line : lines) {
        EXPECT_LT(line.size(), 200 + dir.path().size()) << line.toStdString();
        for (const QChar c : line)
            EXPECT_TRUE(c.isPrint() && c != QChar::ReplacementCharacter) << line.toStdString();
    }
}

TEST_F(ApplyTest, WatchCsvIntoAnExistingFileOnlyWithAppendOrForce)
{
    const QString csv = dir.filePath(QStringLiteral("watch.csv"));
    const QByteArray header = "time,elapsed_s,station,CH1,CH2,CH3,CH4,status\n";
    const QByteArray oldRow = "2026-01-01T00:00:00.000+00:00,0.000,1,1,2,3,4,ok\n";
    struct Case {
        const char *what;
        std::optional<QByteArray> before; // nullopt: no file
        QStringList options;
        int exit;
        int rows;    // in the file afterwards, the header included
        int headers; // this CSV's headers in the file afterwards
        const char *message;
    };
    const Case cases[] = {
        {"new file", std::nullopt, {}, Ctl::Done, 3, 1, ""},
        {"existing file", header + oldRow, {}, Ctl::BadInput, 2, 1,
         "exists; --append adds the rows to it, --force replaces it"},
        {"append under the same header", header + oldRow, {"--append"}, Ctl::Done, 4, 1, ""},
        {"append to an empty file", QByteArray(), {"--append"}, Ctl::Done, 3, 1, ""},
        {"append under another header", QByteArray("a,b,c\n1,2,3\n"), {"--append"},
         Ctl::BadInput, 2, 0, "has another header (\"a,b,c\")"},
        {"force", QByteArray("a,b,c\n1,2,3\n"), {"--force"}, Ctl::Done, 3, 1, ""},
    };
    for (const Case &c : cases) {
        QFile::remove(csv);
        if (c.before) {
            QFile f(csv);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.before);
        }
        serial.port(Port).written.clear();
        EXPECT_EQ(run(QStringList{"watch", "--interval", "0.5", "--count", "2", "--csv", csv} +
                      c.options),
                  c.exit)
            << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << c.what << ": " << err.toStdString();
        // A refused file: nothing goes on the line.
        EXPECT_EQ(written().size(), c.exit == Ctl::Done ? 2u : 0u) << c.what;
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        EXPECT_EQ(after.count('\n'), c.rows) << c.what << ":\n" << after.toStdString();
        EXPECT_EQ(after.count("time,elapsed_s"), c.headers) << c.what << ":\n" << after.toStdString();
    }

    // --csv -: standard output holds the CSV alone; the summary goes to standard error.
    EXPECT_EQ(run({"watch", "--interval", "0.5", "--count", "2", "--csv", "-"}), Ctl::Done);
    const QStringList rows = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << out.toStdString();
    EXPECT_EQ(rows[0] + '\n', QString::fromUtf8(header));
    EXPECT_TRUE(rows[2].endsWith(",0.500,1,25.3,,-0.5,100,error value")) << rows[2].toStdString();
    EXPECT_EQ(err, "summary: sent 2, answered 2, missing 0, late 0\n");
}

TEST_F(ApplyTest, WatchAsJsonIsOneObjectALineWithNumbersAndNull)
{
    module.beforeAnswer = [this](int n) { module.exception = n == 2 ? 2 : 0; };
    // The one missing sample an exception reply: exit 3.
    EXPECT_EQ(run({"--json", "watch", "--interval", "0.5", "--count", "3"}), Ctl::Exception);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    for (const QString &line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_TRUE(document.isObject()) << line.toStdString() << ": " << error.errorString().toStdString();
    }
    // Each null with its status, as read's; the time when the request went out.
    EXPECT_EQ(lines[0],
              "{\"answered\":true,\"command\":\"watch\",\"elapsed_s\":0,\"station\":1,"
              "\"status\":{\"ch2\":\"error value\"},\"time\":\"2026-12-14T09:00:00.000+01:00\","
              "\"values\":{\"ch1\":25.3,\"ch2\":null,\"ch3\":-0.5,\"ch4\":100}}");
    EXPECT_EQ(lines[1], "{\"answered\":false,\"command\":\"watch\",\"elapsed_s\":0.5,\"station\":1,"
                        "\"status\":{\"ch1\":\"exception 02\",\"ch2\":\"exception 02\",\"ch3\":"
                        "\"exception 02\",\"ch4\":\"exception 02\"},\"time\":"
                        "\"2026-12-14T09:00:00.500+01:00\",\"values\":{\"ch1\":null,\"ch2\":null,"
                        "\"ch3\":null,\"ch4\":null}}");
    EXPECT_TRUE(lines[3].startsWith("{\"answered\":2,\"command\":\"watch\",")) << lines[3].toStdString();
}

TEST_F(ApplyTest, WatchRecordsTheLiveViewsCsvAtTheInterval)
{
    const QString csv = dir.filePath(QStringLiteral("watch.csv"));
    EXPECT_EQ(run({"watch", "--interval", "0.5", "--count", "3", "--csv", csv}), Ctl::Done);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "time,elapsed_s,station,CH1,CH2,CH3,CH4,status");
    const char *elapsed[] = {"0.000", "0.500", "1.000"};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(rows[i + 1].endsWith(
            QStringLiteral(",%1,1,25.3,,-0.5,100,error value").arg(QLatin1String(elapsed[i]))))
            << rows[i + 1].toStdString();
    EXPECT_EQ(written().size(), 3u);
}

// A row is dated when its request went out, however late the reply; rows appended to a file
// continue its time base: elapsed_s counts from the file's first row.
TEST_F(ApplyTest, WatchCsvTimesAreTheRequestsOnTheFilesOwnTimeBase)
{
    const QString csv = dir.filePath(QStringLiteral("watch.csv"));
    const auto rows = [&] {
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    };
    const auto timeOf = [](const QString &row) {
        return QDateTime::fromString(row.section(',', 0, 0), Qt::ISODateWithMs);
    };
    module.delayMs = 300;
    const std::int64_t first = clock.now();
    EXPECT_EQ(run({"watch", "--interval", "0.5", "--count", "2", "--csv", csv}), Ctl::Done);
    QStringList written = rows();
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(timeOf(written[1]), WallStart.addMSecs(first)) << written[1].toStdString();
    EXPECT_EQ(timeOf(written[2]), WallStart.addMSecs(first + 500)) << written[2].toStdString();
    EXPECT_EQ(written[2].section(',', 1, 1), "0.500");

    line.sleepFor(60'000);
    const std::int64_t appended = clock.now();
    EXPECT_EQ(run({"watch", "--interval", "0.5", "--count", "2", "--csv", csv, "--append"}),
              Ctl::Done);
    written = rows();
    ASSERT_EQ(written.size(), 5);
    for (int k = 0; k < 2; ++k) {
        const std::int64_t sent = appended + 500 * k;
        EXPECT_EQ(timeOf(written[3 + k]), WallStart.addMSecs(sent)) << written[3 + k].toStdString();
        EXPECT_EQ(written[3 + k].section(',', 1, 1),
                  QString::number(double(sent - first) / 1000, 'f', 3))
            << written[3 + k].toStdString();
    }
}

} // namespace
