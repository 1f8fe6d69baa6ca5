// The soak's judge on its own: it must read kt40sim's log as kt40sim writes it, pair requests
// with the frames the simulator saw, and call wrong exactly what the exchange rules forbid.

#include "ModuleModel.h"
#include "ReplyFrames.h"
#include "ReplyOracle.h"
#include "SimLog.h"

#include <gtest/gtest.h>

namespace
{

using Device::Button;
using Device::Control;
using ReplyFrames::withCrc;
using ReplyOracle::Fit;
using ReplyOracle::Outcome;
using Kind = ReplyOracle::Problem::Kind;

// withCrc appends the two CRC bytes, so this comes to 01 03 00 28 00 01 04 02, the very bytes of
// the first rx line in Log. The tests compare whole frames, CRC included.
const ByteArray ReadCh1 = withCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});
const ByteArray ReadCh2 = withCrc({0x01, 0x03, 0x00, 0x29, 0x00, 0x01});
// Four registers starting at the one ReadCh1 asks for. A fitting reply must therefore carry a byte
// count of 8, where the single reads want 2.
const ByteArray ReadAll = withCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x04});

// A normal reply carrying one register, with a valid CRC whatever station and function are given.
// A test can thus make one field wrong and know that the CRC is not what gets the frame refused.
ByteArray oneRegister(std::uint16_t value, std::uint8_t station = 0x01,
                      std::uint8_t function = 0x03)
{
    // The byte count is 2 and the register goes out high byte first: 253 is 0x00FD and becomes 00
    // FD.
    return withCrc({station, function, 0x02, static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)});
}

// A log as kt40sim writes it (lines taken from real runs).
const QString Log = QStringLiteral(
    "[     0.000] -- kt40sim 1.0.0: 9600 8N1, address 1, seed 5, on /dev/pts/0\n"
    "[     0.021] rx 01 03 00 28 00 01 04 02\n"
    "[     0.040] tx 01 03 02  (fault, part 1 of 2)\n"
    "[     0.190] tx 01 2B F9 CB  (fault, part 2 of 2)\n"
    "[     0.621] rx 01 03 00 28 00 04 C4 01\n"
    "[     0.621] -- no answer (--silent)\n"
    "[     1.222] rx 01 03 00 28 00 01 04 02\n"
    "[     1.303] tx B1 5B 61 92 A3 07 A6 32 E3 8C FA 98 4A 06 93 02 33 A6 68 77 D4 F9 36 3C 16 "
    "FF EF 19 FB 3B 6D A2 A9 61 D9 DA 96 7C BB 6E 6A A0 58 17 42 22 C8 83 6F EF 7F E2 E9 75 55 "
    "ED CC C7 E4 7A 01 03 02 01 ... (67 bytes)  (fault)\n"
    "[     1.825] rx 01 03 00 28 00 01 04 02 01 03 00 29 00 01 55 C2  (dropped: bad CRC)\n"
    "[     2.400] rx 01 06 00 3C 03 E8 49 78\n"
    "[     2.420] tx 01 86 02 C3 A1  (exception 02, fault)\n"
    "[     3.000] rx 01 03 00 28 00 01 04 02  (not answered: peer at 9600 baud, 1 stop bit, "
    "module at 19200 8N1)\n"
    "[     3.600] rx 01 03 00 28 00 01 04 02\n");

// Walks through Log frame by frame. Each rx line starts a new frame, and the tx and "--" lines
// after it tell what became of that frame.
TEST(SimLog, ReadsEveryKindOfLine)
{
    const std::vector<SimLog::Received> frames = SimLog::parse(Log);
    // Log has seven rx lines. The banner comes before the first of them and makes no frame. The
    // count is asserted because the checks below index up to frames[6].
    ASSERT_EQ(frames.size(), 7u);

    EXPECT_DOUBLE_EQ(frames[0].at, 0.021);
    EXPECT_EQ(frames[0].bytes.bytes, ReadCh1);
    ASSERT_EQ(frames[0].pieces.size(), 2u);
    const auto split = frames[0].reply();
    ASSERT_TRUE(split);
    EXPECT_TRUE(split->complete());
    // The two tx pieces are joined in log order, 01 03 02 and then 01 2B F9 CB, into one
    // seven-byte reply.
    EXPECT_EQ(split->bytes, (ByteArray{0x01, 0x03, 0x02, 0x01, 0x2B, 0xF9, 0xCB}));
    // A split reply counts as given when its last piece went out, at 0.190 and not at 0.040.
    EXPECT_DOUBLE_EQ(*frames[0].repliedAt(), 0.190);
    EXPECT_TRUE(frames[0].settled());
    EXPECT_TRUE(frames[0].carriedOut());

    EXPECT_EQ(frames[1].silence(), QStringLiteral("no answer (--silent)"));
    EXPECT_FALSE(frames[1].reply());
    // A plain silence means the request was not acted on. Silence with a lost reply is the
    // opposite case and has its own test below.
    EXPECT_FALSE(frames[1].carriedOut());

    const auto noisy = frames[2].reply();
    ASSERT_TRUE(noisy);
    // The log prints the first 64 bytes of a long frame and then its true length. The parser keeps
    // both, 64 bytes and length 67, and complete() is false because they differ.
    EXPECT_FALSE(noisy->complete());
    EXPECT_EQ(noisy->length, 67u);
    EXPECT_EQ(noisy->bytes.size(), 64u);

    // The verdict is the bracketed remark at the end of the rx line, without its brackets.
    EXPECT_EQ(frames[3].verdict, QStringLiteral("dropped: bad CRC"));
    // Two eight-byte requests that reached the simulator as one frame. SimLog::match later has to
    // take these 16 bytes apart again.
    EXPECT_EQ(frames[3].bytes.length, 16u);

    // An exception is a whole answer, so nothing more is awaited for this frame even though the
    // write was refused.
    EXPECT_TRUE(frames[4].settled());
    EXPECT_FALSE(frames[4].carriedOut()) << "an exception reply: the write was not done";

    EXPECT_TRUE(frames[5].verdict.startsWith(QStringLiteral("not answered")));

    // The last frame: the simulator has not answered yet.
    EXPECT_FALSE(frames[6].settled());
    EXPECT_TRUE(frames[6].silence().isEmpty());
}

// No reply and yet carried out: the text of the "--" line decides, not the absence of a tx line. A
// write like this changes the register although the sender sees only silence.
TEST(SimLog, AWriteWhoseReplyWasLostWasCarriedOut)
{
    const std::vector<SimLog::Received> frames = SimLog::parse(
        QStringLiteral("[     3.300] rx 01 06 00 3C 00 64 48 2D\n"
                       "[     3.300] -- no answer: carried out, its reply lost (--drop-reply)\n"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].settled());
    EXPECT_FALSE(frames[0].reply());
    EXPECT_TRUE(frames[0].carriedOut());
}

// Settled means that the log can add nothing more about the frame. Judging earlier would take half
// a reply, or one not yet written, for the final result.
TEST(SimLog, APieceStillToComeIsNotSettled)
{
    const auto frames = SimLog::parse(QStringLiteral("[     0.021] rx 01 03 00 28 00 01 04 02\n"
                                                     "[     0.040] tx 01 03 02  (part 1 of 2)\n"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].settled());
    // Once the simulator has stopped, no answer can follow, so the open frame becomes settled. Its
    // silence text is not in the log: the parser supplies "no reply logged" itself.
    const auto ended = SimLog::parse(QStringLiteral("[     0.021] rx 01 03 00 28 00 01 04 02\n"
                                                    "[     0.500] -- stopped\n"));
    EXPECT_TRUE(ended[0].settled());
    EXPECT_EQ(ended[0].silence(), QStringLiteral("no reply logged"));
}

// Pairing goes by order as well as by content, since the same read is sent several times and its
// bytes alone do not tell which frame belongs to which click.
TEST(SimLog, PairsRequestsInOrderAndFindsThoseRunTogether)
{
    const std::vector<SimLog::Received> frames = SimLog::parse(Log);
    const ByteArray write = withCrc({0x01, 0x06, 0x00, 0x3C, 0x03, 0xE8});
    std::vector<std::size_t> unexplained;
    const auto matches = SimLog::match(
        {ReadCh1, ReadAll, ReadCh1, ReadCh1, ReadCh2, write, ReadCh1, ReadCh1, ReadCh1}, frames,
        &unexplained);
    ASSERT_EQ(matches.size(), 9u);
    using K = SimLog::Match::Kind;
    // Requests 3 and 4 share frame 3, where both were run together, so from there on the frame
    // numbers trail the request numbers by one. The ninth request finds no frame left and stays
    // NotYet.
    const std::vector<std::pair<K, std::size_t>> want{
        {K::Alone, 0}, {K::Alone, 1}, {K::Alone, 2}, {K::Merged, 3}, {K::Merged, 3},
        {K::Alone, 4}, {K::Alone, 5}, {K::Alone, 6}, {K::NotYet, 0}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(matches[i].kind, want[i].first) << "request " << i;
        // A NotYet match has no frame, so the 0 beside it in want is a filler and is not compared.
        if (want[i].first != K::NotYet) {
            EXPECT_EQ(matches[i].frame, want[i].second) << "request " << i;
        }
    }
    EXPECT_TRUE(unexplained.empty());

    // A frame that begins with no request is reported, and the requests pair with what follows.
    std::vector<std::size_t> strange;
    // Frame 0 holds ReadCh1, which does not begin with ReadAll, so it is reported and the search
    // moves on to frame 1. The frames after the last request are not reported: strange holds 0 and
    // nothing else.
    const auto shifted = SimLog::match({ReadAll}, frames, &strange);
    EXPECT_EQ(shifted[0].kind, K::Alone);
    EXPECT_EQ(shifted[0].frame, 1u);
    EXPECT_EQ(strange, (std::vector<std::size_t>{0}));
}

// A request sent while the gateway's connection was lost may have gone out on the next one (the
// layer connects again to send it), or not at all: it takes its frame only where the request
// after it does not need that frame.
TEST(SimLog, ARequestThatMayNotHaveGoneOutTakesAFrameOnlyWhereOneIsLeftForTheNext)
{
    const QString twice = QStringLiteral("[     0.010] rx 01 03 00 28 00 01 04 02\n"
                                         "[     0.010] -- connection closed\n"
                                         "[     6.500] rx 01 03 00 28 00 01 04 02\n"
                                         "[     6.520] tx 01 03 02 00 07 F9 86\n"
                                         "[     7.000] rx 01 03 00 29 00 01 55 C2\n");
    const std::vector<SimLog::Received> frames = SimLog::parse(twice);
    ASSERT_EQ(frames.size(), 3u);
    using K = SimLog::Match::Kind;
    const ByteArray next = withCrc({0x01, 0x03, 0x00, 0x29, 0x00, 0x01});
    // One pairing problem. mayBeMissing runs parallel to requests, true marking a request that may
    // not have gone out. The frame numbers in want count from the shortened log, not from the
    // whole one.
    struct Case {
        const char *what;
        std::size_t from; // the log from this frame on
        std::vector<ByteArray> requests;
        std::vector<bool> mayBeMissing;
        std::vector<std::pair<K, std::size_t>> want;
    };
    // In the second case the log starts at frame 1 and holds one ReadCh1 for two such requests.
    // Giving it to the doubtful one would leave the sure request without a frame, so the doubtful
    // one stays NotYet. In the third case the first frame does not match the doubtful request at
    // all, which is passed over without using up a frame.
    const std::vector<Case> cases = {
        {"both went out", 0, {ReadCh1, ReadCh1, next}, {true, false, false},
         {{K::Alone, 0}, {K::Alone, 1}, {K::Alone, 2}}},
        {"one frame for the two: the doubtful one did not go out", 1, {ReadCh1, ReadCh1, next},
         {true, false, false}, {{K::NotYet, 0}, {K::Alone, 0}, {K::Alone, 1}}},
        {"a doubtful request the log does not hold", 0, {next, ReadCh1, ReadCh1, next},
         {true, false, false, false}, {{K::NotYet, 0}, {K::Alone, 0}, {K::Alone, 1}, {K::Alone, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<SimLog::Received> log(frames.begin() + static_cast<std::ptrdiff_t>(c.from),
                                                frames.end());
        std::vector<std::size_t> unexplained;
        const auto matches = SimLog::match(c.requests, log, &unexplained, &c.mayBeMissing);
        ASSERT_EQ(matches.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(matches[i].kind, c.want[i].first) << "request " << i;
            if (c.want[i].first != K::NotYet) {
                EXPECT_EQ(matches[i].frame, c.want[i].second) << "request " << i;
            }
        }
        // A doubtful request that is passed over must not make the frames after it look
        // unexplained.
        EXPECT_TRUE(unexplained.empty());
    }
}

// Station, function, byte count or echoed fields, and CRC must all agree with the request. Most
// misfits here go through withCrc, so their CRC is right and the field named in the label is what
// gets them refused.
TEST(ReplyOracle, FitsOnlyTheReplyTheRequestImplies)
{
    struct Case {
        const char *what;
        ByteArray request;
        ByteArray reply;
        Fit fit;
    };
    const ByteArray toBroadcast = withCrc({0x00, 0x03, 0x00, 0x28, 0x00, 0x01});
    const ByteArray write = withCrc({0x01, 0x06, 0x00, 0x3C, 0x03, 0xE8});
    // Writes four registers with eight data bytes. Its echo repeats the address and the quantity
    // but not the data, which is why the fitting reply in the table is so much shorter than the
    // request.
    const ByteArray writeAll = withCrc(
        {0x01, 0x10, 0x00, 0xC8, 0x00, 0x04, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01});
    const std::vector<Case> cases{
        {"one register", ReadCh1, oneRegister(253), Fit::Normal},
        {"byte count 8", ReadCh1, withCrc({0x01, 0x03, 0x08, 1, 2, 3, 4, 5, 6, 7, 8}), Fit::None},
        {"read-all reply to one register", ReadCh1,
         withCrc({0x01, 0x03, 0x08, 1, 2, 3, 4, 5, 6, 7, 8}), Fit::None},
        {"byte count says 2, four registers asked", ReadAll, oneRegister(253), Fit::None},
        {"function 04", ReadCh1, oneRegister(253, 0x01, 0x04), Fit::None},
        {"station 2", ReadCh1, oneRegister(253, 0x02), Fit::None},
        {"a 06 echo", ReadCh1, write, Fit::None},
        {"wrong CRC", ReadCh1, ByteArray{0x01, 0x03, 0x02, 0x00, 0xFD, 0x00, 0x00}, Fit::None},
        {"exception", ReadCh1, withCrc({0x01, 0x83, 0x02}), Fit::Exception},
        {"exception of another function", ReadCh1, withCrc({0x01, 0x86, 0x02}), Fit::None},
        {"station 1 answers a request to 00", toBroadcast, oneRegister(253), Fit::Normal},
        {"the echo", write, write, Fit::Normal},
        {"the echo of another register", write, withCrc({0x01, 0x06, 0x00, 0x3D, 0x03, 0xE8}),
         Fit::None},
        {"a 10 echo", writeAll, withCrc({0x01, 0x10, 0x00, 0xC8, 0x00, 0x04}), Fit::Normal},
        {"a 10 echo of another quantity", writeAll, withCrc({0x01, 0x10, 0x00, 0xC8, 0x00, 0x03}),
         Fit::None},
        {"too short", ReadCh1, ByteArray{0x01, 0x03}, Fit::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplyOracle::fit(c.request, c.reply), c.fit) << c.what;
}

// An exchange as it stands just after a click: the read's box is listed as cleared, and shown and
// messages are empty. Each test then changes what its rule is about.
ReplyOracle::Exchange readOf(Button button, const ByteArray &request, int code, Control box)
{
    ReplyOracle::Exchange e;
    e.button = button;
    e.code = code;
    e.request = request;
    e.cleared = {box};
    // A single space is how a blanked control reads. With it in each control at the time of
    // sending, the check that the box was cleared passes unless a test overrides it.
    for (const Control c : ReplyOracle::allControls())
        e.atSend[c] = QStringLiteral(" ");
    e.giveUpMs = ReplyOracle::giveUpMs(9600);
    return e;
}

// length equals the number of bytes, so the reply counts as complete. pieces matters to the
// verdict: a reply in one piece and on time has to be shown, one in several pieces may be missed.
ReplyOracle::SimReply replyOf(const ByteArray &bytes, double arrivalMs, int pieces = 1)
{
    ReplyOracle::SimReply r;
    r.bytes = bytes;
    r.length = bytes.size();
    r.pieces = pieces;
    r.arrivalMs = arrivalMs;
    return r;
}

bool has(const ReplyOracle::Verdict &v, Kind kind)
{
    return std::any_of(v.problems.begin(), v.problems.end(),
                       [kind](const ReplyOracle::Problem &p) { return p.kind == kind; });
}

// Register value 253 is shown in tenths, as 25.3. Arriving after 40 ms in one piece, it must
// appear exactly so.
TEST(ReplyOracle, TheValueOfItsOwnReplyOnTimeIsRight)
{
    ReplyOracle::Exchange ch1 = readOf(Button::Command8, ReadCh1, 2, Control::CH1);
    ch1.shown = {{Control::CH1, QStringLiteral("25.3")}};
    const auto v = ReplyOracle::judge(ch1, replyOf(oneRegister(253), 40));
    EXPECT_EQ(v.outcome, Outcome::Decoded);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(v.problems.empty()) << v.problems.front().text;
}

// Two clicks close together: CH2 shows CH1's value, and CH1, whose reply came on time, nothing.
TEST(ReplyOracle, AnotherRequestsValueIsWrongAndALostReplyIsLost)
{
    ReplyOracle::Exchange ch1 = readOf(Button::Command8, ReadCh1, 2, Control::CH1);
    const auto first = ReplyOracle::judge(ch1, replyOf(oneRegister(253), 40));
    // Missed is only the outcome. What makes it a failure is the Lost problem, raised because the
    // reply came early and whole; the tests near the give-up get the same outcome without a
    // problem.
    EXPECT_EQ(first.outcome, Outcome::Missed);
    EXPECT_TRUE(has(first, Kind::Lost));

    ReplyOracle::Exchange ch2 = readOf(Button::Command9, ReadCh2, 3, Control::CH2);
    ch2.shown = {{Control::CH2, QStringLiteral("25.3")}};
    // The reply to CH2 decodes to 24.9, so the 25.3 in its box cannot come from it.
    const auto second = ReplyOracle::judge(ch2, replyOf(oneRegister(249), 40));
    EXPECT_TRUE(has(second, Kind::Wrong));
    ASSERT_FALSE(second.problems.empty());
    EXPECT_EQ(second.problems.front().shown, QStringLiteral("25.3"));
}

TEST(ReplyOracle, ALateReplyShowsNothing)
{
    ReplyOracle::Exchange ch1 = readOf(Button::Command8, ReadCh1, 2, Control::CH1);
    // Measured from the give-up time and not fixed in milliseconds, so that the reply stays late
    // if the give-up time changes.
    const double late = ch1.giveUpMs + 400;
    const auto blank = ReplyOracle::judge(ch1, replyOf(oneRegister(253), late));
    EXPECT_EQ(blank.outcome, Outcome::Late);
    EXPECT_TRUE(blank.problems.empty());

    ch1.shown = {{Control::CH1, QStringLiteral("25.3")}};
    // The value is the right decode of this request's reply and is still wrong: the window should
    // have given up before it came.
    EXPECT_TRUE(has(ReplyOracle::judge(ch1, replyOf(oneRegister(253), late)), Kind::Wrong));

    // With the event loop held up the window's give-up came late too: either is right.
    ch1.timingUnsure = true;
    EXPECT_TRUE(ReplyOracle::judge(ch1, replyOf(oneRegister(253), late)).problems.empty());

    // A reply that came after the next request went out is never this request's.
    ReplyOracle::SimReply after = replyOf(oneRegister(253), 100);
    after.afterNextRequest = true;
    // timingUnsure is still set here and the reply took only 100 ms, so neither timing nor delay
    // decides. Arrival after the next request is enough to make the value wrong.
    EXPECT_TRUE(has(ReplyOracle::judge(ch1, after), Kind::Wrong));
}

TEST(ReplyOracle, NearTheGiveUpOrInPiecesTheWindowMayShowNothing)
{
    const ReplyOracle::Exchange ch1 = readOf(Button::Command8, ReadCh1, 2, Control::CH1);
    // 50 ms before the give-up is too close to demand a value. The same reply after 40 ms would be
    // reported as Lost.
    const auto near = ReplyOracle::judge(ch1, replyOf(oneRegister(253), ch1.giveUpMs - 50));
    EXPECT_EQ(near.outcome, Outcome::Missed);
    EXPECT_TRUE(near.problems.empty());
    const auto pieces = ReplyOracle::judge(ch1, replyOf(oneRegister(253), 200, 2));
    EXPECT_EQ(pieces.outcome, Outcome::Missed);
    EXPECT_TRUE(pieces.problems.empty());
}

TEST(ReplyOracle, WithoutAFittingReplyAnyValueIsWrong)
{
    ReplyOracle::Exchange ch8 =
        readOf(Button::Command28, withCrc({0x01, 0x03, 0x00, 0x2F, 0x00, 0x01}), 14, Control::CH8);
    ch8.shown = {{Control::CH8, QStringLiteral("23.6")}};
    ReplyOracle::SimReply silent;
    silent.silence = QStringLiteral("no answer (--silent)");
    EXPECT_TRUE(has(ReplyOracle::judge(ch8, silent), Kind::Wrong));

    // Noise has a length but no bytes set here. That something arrived is enough for Refused;
    // NoReply is kept for silence.
    ReplyOracle::SimReply noise;
    noise.length = 67;
    noise.pieces = 1;
    noise.arrivalMs = 80;
    const auto refused = ReplyOracle::judge(ch8, noise);
    EXPECT_EQ(refused.outcome, Outcome::Refused);
    EXPECT_TRUE(has(refused, Kind::Wrong));

    ch8.shown.clear();
    // With the box left blank, the same silence is a correct exchange: it gives an outcome but no
    // problem.
    EXPECT_TRUE(ReplyOracle::judge(ch8, silent).problems.empty());
    EXPECT_EQ(ReplyOracle::judge(ch8, silent).outcome, Outcome::NoReply);
}

TEST(ReplyOracle, AnOlderValueLeftAfterAFailedExchangeIsStale)
{
    // The temperature read clears nothing when it is clicked.
    ReplyOracle::Exchange temp = readOf(
        Button::Command25, withCrc({0x01, 0x03, 0x00, 0x20, 0x00, 0x01}), 8, Control::NtcTemp);
    temp.cleared.clear();
    temp.atSend[Control::NtcTemp] = QStringLiteral("25.1");
    ReplyOracle::SimReply silent;
    silent.silence = QStringLiteral("no answer (--silent)");
    // Nothing was shown after the click, so the 25.1 from before is still on screen and would pass
    // for the result of this read.
    EXPECT_TRUE(has(ReplyOracle::judge(temp, silent), Kind::Stale));

    // Blanked by the window: nothing stale.
    temp.shown = {{Control::NtcTemp, QStringLiteral(" ")}};
    EXPECT_TRUE(ReplyOracle::judge(temp, silent).problems.empty());

    // The same value again from its own reply is no older value.
    temp.shown.clear();
    // 251 decodes to 25.1, the value already there. The control did not change, which must count
    // neither as stale nor as a lost reply.
    EXPECT_TRUE(ReplyOracle::judge(temp, replyOf(oneRegister(251), 40)).problems.empty());
}

// The reply would decode to the same 25.3 that was left in the box. The match does not excuse it:
// a box the click should clear must be blank when the request goes out.
TEST(ReplyOracle, AControlNotClearedAtTheRequestIsWrong)
{
    ReplyOracle::Exchange ch1 = readOf(Button::Command8, ReadCh1, 2, Control::CH1);
    ch1.atSend[Control::CH1] = QStringLiteral("25.3");
    EXPECT_TRUE(has(ReplyOracle::judge(ch1, replyOf(oneRegister(253), 40)), Kind::Wrong));
}

TEST(ReplyOracle, TheResetMessageComesOnlyWithItsEcho)
{
    // The normal answer to a function 06 write is the request itself, so the same bytes serve
    // below as the reply.
    const ByteArray reset = withCrc({0x01, 0x06, 0x00, 0x24, 0x5A, 0xA5});
    ReplyOracle::Exchange e = readOf(Button::Command13, reset, 7, Control::CH1);
    e.cleared.clear();
    const auto missing = ReplyOracle::judge(e, replyOf(reset, 40));
    EXPECT_TRUE(has(missing, Kind::Lost));

    e.messages = {QStringLiteral("复位成功")};
    EXPECT_TRUE(ReplyOracle::judge(e, replyOf(reset, 40)).problems.empty());
    // An exception fits the request as an answer but does not confirm the reset, so a success
    // message beside it is wrong.
    EXPECT_TRUE(has(ReplyOracle::judge(e, replyOf(withCrc({0x01, 0x86, 0x03}), 40)), Kind::Wrong));
}

TEST(ModuleModel, RepliesMustAgreeWithWhatTheModuleHolds)
{
    ModuleModel model(5);
    const ByteArray readAddress = withCrc({0x01, 0x03, 0x00, 0x1E, 0x00, 0x01});
    // read() returns the contradictions it finds, so an empty result means that the reply agrees
    // with the model.
    EXPECT_TRUE(model.read(readAddress, oneRegister(1)).empty());
    EXPECT_EQ(model.read(readAddress, oneRegister(2)).size(), 1u);

    const ByteArray readCh5 = withCrc({0x01, 0x03, 0x00, 0x2C, 0x00, 0x01});
    EXPECT_EQ(model.read(readCh5, oneRegister(236)).size(), 1u) << "CH5 of four channels is 0";

    const ByteArray readRaw = withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    // This register has not been read before, so the model can refuse a value without having
    // learnt one first.
    EXPECT_EQ(model.read(readRaw, oneRegister(4096)).size(), 1u);

    // A value learnt must come back; a write carried out replaces it.
    const ByteArray readUpper = withCrc({0x01, 0x03, 0x00, 0x3C, 0x00, 0x01});
    EXPECT_TRUE(model.read(readUpper, oneRegister(1000)).empty());
    // The first read taught the model 1000, and no write in between explains 999.
    EXPECT_EQ(model.read(readUpper, oneRegister(999)).size(), 1u);
    model.write(withCrc({0x01, 0x06, 0x00, 0x3C, 0x00, 0x64}), true);
    EXPECT_TRUE(model.read(readUpper, oneRegister(100)).empty());
    model.write(withCrc({0x01, 0x06, 0x00, 0x3C, 0x00, 0x65}), true);
    // 0x65 is 101. Reading the former 100 after a write known to be carried out shows that the
    // module did not keep it.
    EXPECT_EQ(model.read(readUpper, oneRegister(100)).size(), 1u) << "the write was lost";

    // A write not carried out changes nothing; one that may have been, forgets.
    model.write(withCrc({0x01, 0x06, 0x00, 0x3C, 0x00, 0x01}), false);
    EXPECT_EQ(model.read(readUpper, oneRegister(1)).size(), 1u);
    model.write(withCrc({0x01, 0x06, 0x00, 0x3C, 0x00, 0x01}), std::nullopt);
    // With nullopt the old and the new value are both possible, so the register becomes unknown.
    // The next read, here 7, is accepted and learnt afresh.
    EXPECT_TRUE(model.read(readUpper, oneRegister(7)).empty());

    // What a setting's read shows from the registers known, and nothing from one not known.
    EXPECT_EQ(model.shown(*Config::findSetting("upper.ch1"), 1), QStringLiteral("0.7"));
    // The 0.7 above comes from the 7 just learnt. The register of upper.ch2 was not read or
    // written in this test, so there is no text to compare with.
    EXPECT_FALSE(model.shown(*Config::findSetting("upper.ch2"), 1));

    // A limit written changes the channel's value.
    const ByteArray readCh1Value = withCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});
    EXPECT_TRUE(model.read(readCh1Value, oneRegister(253)).empty());
    model.write(withCrc({0x01, 0x06, 0x00, 0x3C, 0x00, 0x10}), true);
    // 253 was learnt for CH1 just before. Without the limit write dropping it, a reading of 12
    // would be reported as a contradiction.
    EXPECT_TRUE(model.read(readCh1Value, oneRegister(12)).empty());
}

} // namespace
