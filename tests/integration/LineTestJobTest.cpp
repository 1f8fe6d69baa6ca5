// The line test in virtual time, run as kt40ctl runs it: each outcome told from the bytes that
// came, the turnaround from the request's last byte to the reply's first, and each hint from the
// fault that causes it.

#include "linetest/LineTestJob.h"

#include "FakeSerialLibrary.h"
#include "ReplyFrames.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "app/Language.h"
#include "cli/JobDriver.h"
#include "live/ChannelSample.h"
#include "serial/Global.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace
{

using LineTest::Hint;
using ReplyFrames::withCrc;

constexpr int Port = 3;
constexpr int Count = 10;
constexpr int WaitMs = 100;

ByteArray replyOf(int station)
{
    return withCrc({static_cast<std::uint8_t>(station), 0x03, 0x08, 0, 10, 0, 20, 0, 30, 0, 40});
}

ByteArray part(const ByteArray &bytes, std::size_t from, std::size_t to)
{
    return ByteArray(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

ByteArray joined(ByteArray first, const ByteArray &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class LineTestJobTest : public ::testing::Test
{
protected:
    VirtualClock clock{1000};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    int requests = 0; // read-alls written so far

    void SetUp() override { serial.setOpenable({Port}); }

    // The module answers the k-th request (from 0) with answer(k, request).
    void answer(std::function<std::vector<VirtualLine::Piece>(int, const ByteArray &)> answer)
    {
        line.answerWith(
            [this, answer](const ByteArray &request) { return answer(requests++, request); });
    }

    LineTest::Result run(LineTest::Options options, Ctl::JobEnd end = Ctl::JobEnd::Finished)
    {
        options.waitMs = WaitMs;
        EXPECT_TRUE(link.open(Port, Ctl::LineSettings{}));
        LineTest::LineTestJob job(std::move(options));
        EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), end);
        EXPECT_TRUE(job.finished());
        return job.result();
    }
};

std::vector<Hint::Kind> kinds(const LineTest::Result &result)
{
    std::vector<Hint::Kind> list;
    for (const Hint &hint : result.hints)
        list.push_back(hint.kind);
    return list;
}

// 9600 8N1: the read-all request is 8.3 ms on the wire, its 13-byte reply 13.5 ms; a reply
// handed on whole 27 ms after the write began started 5 ms after the request's end.
TEST_F(LineTestJobTest, EachFaultGivesItsCountsTurnaroundAndHint)
{
    const ByteArray reply = replyOf(1);
    ByteArray badCrc = reply;
    badCrc.back() ^= 0x5A;
    const ByteArray exception = withCrc({0x01, 0x83, 0x02});
    using Pieces = std::vector<VirtualLine::Piece>;
    struct Counts {
        int answered = 0, noReply = 0, crc = 0, garbled = 0, exceptions = 0, late = 0;
        int echoed = 0, idle = 0, pieces = 0;
    };
    struct Case {
        const char *what;
        std::function<Pieces(int, const ByteArray &)> answer;
        Counts counts;
        std::optional<int> minMs, maxMs;
        std::vector<Hint::Kind> hints;
        int exit;
    };
    const std::vector<Case> cases = {
        {"a module that answers",
         [&](int, const ByteArray &) {
             return Pieces{{27, reply}};
         },
         {.answered = Count},
         5,
         5,
         {},
         0},
        {"a wrong CRC in every third reply: noise",
         [&](int k, const ByteArray &) {
             return Pieces{{27, k % 3 ? reply : badCrc}};
         },
         {.answered = 6, .crc = 4},
         5,
         5,
         {},
         5},
        {"two modules at once: a wrong CRC in every reply",
         [&](int, const ByteArray &) {
             return Pieces{{27, badCrc}};
         },
         {.crc = Count},
         std::nullopt,
         std::nullopt,
         {Hint::Kind::SharedAddress},
         1},
        {"two modules at once: a reply cut short",
         [&](int k, const ByteArray &) {
             return Pieces{{27, k % 2 ? part(reply, 0, 9) : reply}};
         },
         {.answered = Count / 2, .garbled = Count / 2},
         5,
         5,
         {Hint::Kind::SharedAddress},
         5},
        {"an exception",
         [&](int, const ByteArray &) {
             return Pieces{{15, exception}};
         },
         {.exceptions = Count},
         std::nullopt,
         std::nullopt,
         {},
         5},
        {"late: 150 ms after the write, past its wait",
         [&](int, const ByteArray &) {
             return Pieces{{150, reply}};
         },
         {.late = Count},
         std::nullopt,
         std::nullopt,
         {Hint::Kind::LateAnswers},
         5},
        {"our own request echoed",
         [&](int, const ByteArray &request) {
             return Pieces{{8, request}, {27, reply}};
         },
         {.answered = Count, .echoed = Count},
         5,
         5,
         {Hint::Kind::Echo},
         0},
        {"00 bytes before the reply",
         [&](int, const ByteArray &) {
             return Pieces{{24, {0x00, 0x00}}, {27, reply}};
         },
         {.answered = Count, .idle = Count},
         5,
         5,
         {Hint::Kind::IdleBytes},
         0},
        // The turnaround ends at the reply's own first byte, past the 00 or FF bytes before it
        // in its piece: 2 ms later here than the first 00 byte.
        {"00 bytes in the reply's own piece",
         [&](int, const ByteArray &) {
             return Pieces{{27, joined({0x00, 0x00}, reply)}};
         },
         {.answered = Count, .idle = Count},
         5,
         5,
         {Hint::Kind::IdleBytes},
         0},
        {"FF bytes and the reply's start in one piece, its rest in the next",
         [&](int, const ByteArray &) {
             return Pieces{{18, joined({0xFF, 0xFF, 0xFF}, part(reply, 0, 6))},
                           {25, part(reply, 6, 13)}};
         },
         {.answered = Count, .idle = Count},
         3,
         3,
         {Hint::Kind::IdleBytes},
         0},
        {"replies in pieces 25 ms apart",
         [&](int, const ByteArray &) {
             return Pieces{{20, part(reply, 0, 6)}, {45, part(reply, 6, 13)}};
         },
         {.answered = Count, .pieces = Count},
         5,
         5,
         {Hint::Kind::AdapterLatency},
         0},
        // A loaded PC may read one reply in two: no adapter's doing.
        {"one reply of all in pieces",
         [&](int k, const ByteArray &) {
             return k == 0 ? Pieces{{20, part(reply, 0, 6)}, {45, part(reply, 6, 13)}}
                           : Pieces{{27, reply}};
         },
         {.answered = Count, .pieces = 1},
         5,
         5,
         {},
         0},
        {"a turnaround floor of 16 ms",
         [&](int k, const ByteArray &) {
             return Pieces{{38 + k % 3, reply}};
         },
         {.answered = Count},
         16,
         18,
         {Hint::Kind::AdapterLatency},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        requests = 0;
        answer(c.answer);
        const LineTest::Result result = run({.stations = {1}, .count = Count, .rates = {9600}});
        ASSERT_EQ(result.stations.size(), 1u);
        ASSERT_EQ(result.stations[0].rates.size(), 1u);
        const LineTest::RateResult &got = result.stations[0].rates[0];
        EXPECT_EQ(got.sent, Count);
        EXPECT_EQ(got.answered, c.counts.answered);
        EXPECT_EQ(got.noReply, c.counts.noReply);
        EXPECT_EQ(got.crcErrors, c.counts.crc);
        EXPECT_EQ(got.garbled, c.counts.garbled);
        EXPECT_EQ(got.exceptions, c.counts.exceptions);
        EXPECT_EQ(got.late, c.counts.late);
        EXPECT_EQ(got.echoed, c.counts.echoed);
        EXPECT_EQ(got.idleBytes, c.counts.idle);
        EXPECT_EQ(got.inPieces, c.counts.pieces);
        EXPECT_FALSE(got.roundTrip) << "the turnaround is the wire's";
        EXPECT_EQ(got.turnaround.min, c.minMs);
        EXPECT_EQ(got.turnaround.max, c.maxMs);
        EXPECT_EQ(kinds(result), c.hints);
        EXPECT_EQ(result.exitCode(), c.exit);
        EXPECT_EQ(requests, Count) << "a listen after a silent request sends nothing";
    }
}

// A rate at which the station's first requests bring no byte at all is given up: it does not
// listen there, and the rest of its requests would only prove the same silence, a wait each.
// Any byte (damaged, late, 00 before nothing) is no silence: the rate is tested to its count.
TEST_F(LineTestJobTest, ARateWhoseFirstRequestsBringNoByteIsGivenUp)
{
    const ByteArray reply = replyOf(1);
    ByteArray badCrc = reply;
    badCrc.back() ^= 0x5A;
    using Pieces = std::vector<VirtualLine::Piece>;
    constexpr int Many = 20;
    struct Case {
        const char *what;
        std::function<Pieces(int, const ByteArray &)> answer; // to the k-th request
        int count;
        int sent, noReply;
        bool givenUp;
        int exit;
    };
    const std::vector<Case> cases = {
        {"silent", [](int, const ByteArray &) { return Pieces{}; }, Many, 5, 5, true, 1},
        {"silent, fewer requests than give it up", [](int, const ByteArray &) { return Pieces{}; },
         3, 3, 3, false, 1},
        {"silent at first, then answering",
         [&](int k, const ByteArray &) {
             return k < 4 ? Pieces{} : Pieces{{27, reply}};
         },
         Many, Many, 4, false, 5},
        {"a wrong CRC in every reply",
         [&](int, const ByteArray &) {
             return Pieces{{27, badCrc}};
         },
         Many, Many, 0, false, 1},
        {"garbled",
         [&](int, const ByteArray &) {
             return Pieces{{27, part(reply, 0, 9)}};
         },
         Many, Many, 0, false, 1},
        {"late replies",
         [&](int, const ByteArray &) {
             return Pieces{{150, reply}};
         },
         Many, Many, 0, false, 5},
        {"our own request echoed and no reply",
         [](int, const ByteArray &request) {
             return Pieces{{8, request}};
         },
         Many, Many, Many, false, 1},
        {"00 bytes and no reply",
         [](int, const ByteArray &) {
             return Pieces{{24, {0x00, 0x00}}};
         },
         Many, Many, Many, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        requests = 0;
        answer(c.answer);
        const LineTest::Result result = run({.stations = {1}, .count = c.count, .rates = {9600}});
        const LineTest::RateResult &got = result.stations.at(0).rates.at(0);
        EXPECT_EQ(got.sent, c.sent);
        EXPECT_EQ(got.noReply, c.noReply);
        EXPECT_EQ(got.givenUp, c.givenUp);
        EXPECT_EQ(requests, c.sent) << "what is given up is not sent";
        EXPECT_EQ(result.exitCode(), c.exit);
    }
}

// Silent at one rate of two: the other is tested whole, the silent one given up; the test goes
// on to the next station, the fastest clean rate and the exit status are those of what was sent.
TEST_F(LineTestJobTest, AStationSilentAtOneRateIsTestedWholeAtTheOther)
{
    answer([this](int, const ByteArray &request) {
        if (request[0] == 2 || serial.port(Port).baudCode == Global::GetBaudCode(115200))
            return std::vector<VirtualLine::Piece>{};
        return std::vector<VirtualLine::Piece>{{27, replyOf(request[0])}};
    });
    const LineTest::Result result = run({.stations = {1, 2}, .count = 30, .rates = {9600, 115200}});
    ASSERT_EQ(result.stations.size(), 2u);
    const std::vector<LineTest::RateResult> &first = result.stations[0].rates;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].answered, 30);
    EXPECT_FALSE(first[0].givenUp);
    EXPECT_EQ(first[1].sent, 5);
    EXPECT_TRUE(first[1].givenUp);
    EXPECT_EQ(result.stations[0].fastestClean, 9600);
    for (const LineTest::RateResult &rate : result.stations[1].rates) {
        EXPECT_EQ(rate.sent, 5);
        EXPECT_TRUE(rate.givenUp);
    }
    EXPECT_EQ(requests, 30 + 5 + 5 + 5);
    EXPECT_TRUE(result.hints.empty()) << "a rate the station does not listen at is no error";
    EXPECT_EQ(result.exitCode(), 1) << "station 2 never answered";
}

// A late answer is counted as late for its own request, 128 ms after it (150 ms after the write,
// less the request's and the reply's wire times), and never taken for the next request's.
TEST_F(LineTestJobTest, ALateAnswerIsItsOwnRequestsNeverTheNexts)
{
    const ByteArray reply = replyOf(1);
    answer([&](int k, const ByteArray &) {
        return std::vector<VirtualLine::Piece>{{k == 0 ? 150 : 27, reply}};
    });
    const LineTest::Result result = run({.stations = {1}, .count = 3, .rates = {9600}});
    const LineTest::RateResult &got = result.stations.at(0).rates.at(0);
    EXPECT_EQ(got.late, 1);
    EXPECT_EQ(got.answered, 2);
    EXPECT_EQ(got.lateTurnaroundMaxMs, 128);
    EXPECT_EQ(got.turnaround.min, 5);
    ASSERT_EQ(result.hints.size(), 1u);
    EXPECT_EQ(result.hints[0].evidence.toStdString(),
              "replies after the wait of 100 ms: 1 of 3 at 9600, the latest 128 ms after the "
              "request");
    // The window shows the hint and its evidence in its language, the file keeps English.
    AppLanguage::install(Language::Chinese);
    EXPECT_EQ(result.hints[0].evidenceTranslated().toStdString(),
              "超过 100 ms 等待时间后的应答: 9600 波特率下 3 次中 1 次，最晚在请求后 128 ms");
    EXPECT_EQ(result.hints[0].textTranslated().toStdString(),
              "该站在等待时间之后才应答: 请将等待应答的时间延长到超过其最慢的应答");
    EXPECT_EQ(result.toJson()["hints"].toArray()[0].toObject()["evidence"].toString(),
              result.hints[0].evidence);
    AppLanguage::uninstall();
    EXPECT_EQ(result.hints[0].evidenceTranslated(), result.hints[0].evidence);
}

// Through a gateway the PC sees neither the wire's rate nor its timing: the turnaround is the
// round trip, from the request's write to the reply's first bytes read; the gateway's network
// segments and its own delay are no USB adapter's. What the line itself puts before a reply
// passes through and is still a hint.
TEST_F(LineTestJobTest, ThroughAGatewayTheTurnaroundIsTheRoundTripAndNoHintIsTheGateways)
{
    const ByteArray reply = replyOf(1);
    using Pieces = std::vector<VirtualLine::Piece>;
    struct Case {
        const char *what;
        std::function<Pieces(int)> answer;
        std::optional<int> minMs, maxMs, lateMaxMs;
        int inPieces;
        std::vector<Hint::Kind> hints;
    };
    const std::vector<Case> cases = {
        {"whole replies 27 ms after the write",
         [&](int) {
             return Pieces{{27, reply}};
         },
         27,
         27,
         std::nullopt,
         0,
         {}},
        {"replies in two segments 25 ms apart",
         [&](int) {
             return Pieces{{20, part(reply, 0, 6)}, {45, part(reply, 6, 13)}};
         },
         20,
         20,
         std::nullopt,
         Count,
         {}},
        {"a round trip of 38 to 40 ms",
         [&](int k) {
             return Pieces{{38 + k % 3, reply}};
         },
         38,
         40,
         std::nullopt,
         0,
         {}},
        {"late: 150 ms after the write",
         [&](int) {
             return Pieces{{150, reply}};
         },
         std::nullopt,
         std::nullopt,
         150,
         0,
         {Hint::Kind::LateAnswers}},
        {"00 bytes from the line before the reply",
         [&](int) {
             return Pieces{{24, {0x00, 0x00}}, {27, reply}};
         },
         27,
         27,
         std::nullopt,
         0,
         {Hint::Kind::IdleBytes}},
    };
    serial.setGateways({Port});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        requests = 0;
        answer([&](int k, const ByteArray &) { return c.answer(k); });
        const LineTest::Result result =
            run({.stations = {1}, .count = Count, .rates = {9600}, .lineByGateway = true});
        const LineTest::RateResult &got = result.stations.at(0).rates.at(0);
        EXPECT_TRUE(got.roundTrip);
        EXPECT_EQ(got.turnaround.min, c.minMs);
        EXPECT_EQ(got.turnaround.max, c.maxMs);
        EXPECT_EQ(got.lateTurnaroundMaxMs, c.lateMaxMs);
        EXPECT_EQ(got.inPieces, c.inPieces);
        EXPECT_EQ(kinds(result), c.hints);
    }
}

// Errors that grow with the rate point to the line itself (termination, reflections, cable
// length): none at 9600, a third of the replies damaged at 115200. A rate at which a station
// says nothing at all is not counted against the line: the module is set to another rate.
TEST_F(LineTestJobTest, ErrorsThatGrowWithTheRateAreAHintOfTheLines)
{
    answer([this](int k, const ByteArray &request) {
        ByteArray reply = replyOf(request[0]);
        const int code = serial.port(Port).baudCode;
        if (request[0] == 2)
            return std::vector<VirtualLine::Piece>{}; // set to another rate
        if (code == Global::GetBaudCode(115200) && k % 3 == 0)
            reply.back() ^= 0x01;
        return std::vector<VirtualLine::Piece>{{27, reply}};
    });
    const LineTest::Result result = run({.stations = {1, 2}, .count = 30, .rates = {9600, 115200}});
    ASSERT_EQ(result.stations.size(), 2u);
    const LineTest::Station &first = result.stations[0];
    EXPECT_EQ(first.rates.at(0).failed(), 0);
    EXPECT_EQ(first.rates.at(1).crcErrors, 10);
    EXPECT_EQ(first.fastestClean, 9600);
    EXPECT_EQ(result.stations[1].fastestClean, std::nullopt);
    EXPECT_EQ(result.exitCode(), 1) << "station 2 never answered";
    ASSERT_EQ(kinds(result), std::vector<Hint::Kind>{Hint::Kind::RateErrors});
    EXPECT_EQ(result.hints[0].station, 0);
    EXPECT_EQ(result.hints[0].evidence.toStdString(),
              "0 of 30 failed at 9600, 10 of 30 failed at 115200");
}

// With a scan the stations are those found, each tested at the rates it answered at; a stop
// ends the test with what was measured, marked stopped.
TEST_F(LineTestJobTest, AScanFindsTheStationsAndAStopKeepsWhatWasMeasured)
{
    line.answerWith([this](const ByteArray &request) {
        const bool at19200 = serial.port(Port).baudCode == Global::GetBaudCode(19200);
        if ((request[0] == 4 && at19200) || (request[0] == 9 && !at19200))
            return std::vector<VirtualLine::Piece>{};
        if (request[0] != 4 && request[0] != 9)
            return std::vector<VirtualLine::Piece>{};
        // The probe's and the read-all's reply: as long as each asks.
        ByteArray reply{request[0], 0x03, static_cast<std::uint8_t>(2 * request[5])};
        reply.resize(3 + 2 * request[5]);
        return std::vector<VirtualLine::Piece>{{30, withCrc(reply)}};
    });
    LineTest::Options options{.scan = true, .count = 4, .rates = {9600, 19200}};
    options.waitMs = WaitMs;
    ASSERT_TRUE(link.open(Port, Ctl::LineSettings{}));
    LineTest::LineTestJob job(options);
    std::vector<LineTest::Progress> seen;
    std::vector<int> done;
    job.stationDone = [&](const LineTest::Station &station) { done.push_back(station.station); };
    job.progressed = [&](const LineTest::Progress &p) {
        seen.push_back(p);
        if (!p.scanning && p.station == 9 && p.done == 2)
            job.stop();
    };
    EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), Ctl::JobEnd::Finished);
    const LineTest::Result &result = job.result();
    EXPECT_EQ(result.asked, (std::vector<int>{4, 9}));
    ASSERT_EQ(result.stations.size(), 2u);
    EXPECT_EQ(result.stations[0].rates.at(0).rate, 9600);
    EXPECT_EQ(result.stations[0].rates.at(0).answered, 4);
    EXPECT_EQ(result.stations[1].station, 9);
    ASSERT_EQ(result.stations[1].rates.size(), 1u);
    EXPECT_EQ(result.stations[1].rates[0].rate, 19200);
    EXPECT_EQ(result.stations[1].rates[0].sent, 2);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.incomplete());
    EXPECT_EQ(result.exitCode(), 5);
    EXPECT_TRUE(seen.front().scanning);
    EXPECT_EQ(done, std::vector<int>{4}) << "station 9 was stopped before its end";
}

} // namespace
