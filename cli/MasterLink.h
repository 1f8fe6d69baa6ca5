#pragma once

#include "frames/LineSettling.h"
#include "frames/ReplyFit.h"
#include "frames/ReplyReader.h"
#include "platform/ByteArray.h"
#include "platform/SerialLibrary.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class Clock;
class InputWait;

namespace Ctl
{

enum class Parity { None, Odd, Even, Mark, Space };

struct LineSettings {
    int baud = 9600;
    int stopBits = 1;
    Parity parity = Parity::None;
};

// What came back for one request: the bytes read for it (none when nothing came within the
// time-out) and whether they fit the request.
struct Received {
    ByteArray bytes;
    Frames::Fit fit = Frames::Fit::Incomplete;
    bool sent = false;           // the request went out whole
    bool lost = false;           // the port went before the exchange was over
    bool stopped = false;        // a stop was asked for before the exchange was over
    std::uint32_t sentAt = 0;    // the clock's tick when the request went out (once settled)
    std::uint32_t writtenAt = 0; // the tick when its write returned
    std::vector<Frames::ReplyReader::Piece> pieces; // the reads that brought the reply
    ByteArray before; // with keepsBytesBefore: the echo, 00 and FF bytes before the reply
};

// What the link can show of its traffic (kt40ctl --trace): each frame sent, each reply read, and
// input dropped (stale before a request, or late while the line settles) with its first bytes
// only, at most Config::QuotedBytes, and how many there were.
enum class Traffic { Sent, Received, Dropped };
using TrafficTrace = std::function<void(Traffic, const ByteArray &bytes, std::size_t total)>;

// The master's side of the line: one request, one reply. A reply is read until the length its
// request implies is in, however it comes in pieces, or until the time-out. After a time-out or
// a reply that does not fit, the line settles before anything else is sent: input is read and
// dropped until the line has been quiet for that time-out, so a late reply is never taken for a
// later request's. Time comes from the clock seam and waiting from the input-wait seam, so tests
// run it in virtual time.
class MasterLink
{
public:
    MasterLink(SerialLibrary &library, InputWait &wait, const Clock &clock);
    ~MasterLink();
    MasterLink(const MasterLink &) = delete;
    MasterLink &operator=(const MasterLink &) = delete;

    // False when the port does not open or refuses the line settings. A line opened afresh
    // does not settle.
    bool open(int port, const LineSettings &line);
    void close();
    bool isOpen() const { return openPort > 0; }
    // The open port has gone (the gateway closed the connection, the adapter was pulled).
    bool lost() const { return openPort > 0 && library.portLost(openPort); }
    // False for a port whose rate is set elsewhere (a gateway): one rate is as good as another.
    bool ratesMatter(int port) const;
    // Why the last open of port failed, as far as the serial library can tell.
    PortOpenFailure openFailure(int port) const;

    // Settles the line if it must, drops input that is already there, sends the request and
    // reads its reply until timeoutMs after the end of sending at the most.
    Received exchange(const ByteArray &request, int timeoutMs);

    // As exchange, for a line job's request: gives up when no byte has come startMs after the
    // request has crossed the wire (its wire time, to the nearest ms, from the start of sending,
    // however soon the port took it). A reply that has begun is read until the length it
    // implies is in or the whole reply is due (frames/ReplyReader.h). A give-up or bytes that do
    // not fit settle the line for startMs, unless settleAfterSilence is false (a scan's probe,
    // which most addresses leave unanswered): then silence needs no settling.
    // keepsBytesBefore: a read's echo and 00 or FF bytes before its reply are kept apart in
    // Received::before (frames/ReplyReader.h).
    Received exchangeStarting(const ByteArray &request, int startMs, int quietMs,
                              bool settleAfterSilence = true, bool keepsBytesBefore = false);
    // Settles the line if it must and reads what comes within ms as a reply to request would be
    // read, sending nothing and dropping nothing that is already there (a scan's last wait for
    // late answers). Silence needs no settling.
    Received listen(const ByteArray &request, int ms, int quietMs, bool keepsBytesBefore = false);

    // Blocks for ms milliseconds on the clock. A line that settles is read meanwhile; other
    // input is left for the next exchange to drop.
    void pause(int ms);
    // Blocks until the line has settled (at once when it need not).
    void settle();
    // Exchanges given up on (time-out, or a reply that did not fit) after which bytes still came
    // while the line settled: their replies came late.
    int lateReplies() const { return settling.lateAnswers(); }

    void setTrace(TrafficTrace trace) { this->trace = std::move(trace); }
    // Asked during every wait, at least every StopCheckMs: true ends the wait at once (Ctrl-C).
    void setStopCheck(std::function<bool()> check) { stopCheck = std::move(check); }
    static constexpr int StopCheckMs = 50;

    // Time on the wire of `bytes` characters, rounded up.
    static int wireMs(const LineSettings &line, std::size_t bytes);
    // Start, data, parity and stop bits of a character.
    static int bitsPerCharacter(const LineSettings &line);

private:
    // Settles, drops older input and sends, noting in sentAt when; false (the line then settles
    // for settleMs) when the request did not go out whole.
    bool send(const ByteArray &request, int settleMs, Received &received);
    void discardInput();
    // Into received: the reply's bytes, their pieces and what came before them.
    void readReply(const ByteArray &request, const Frames::ReplyReader::Timing &timing,
                   Received &received);
    // A line job's reply to request, sent (unless listening) as received says.
    void readJobReply(const ByteArray &request, bool listening, int startMs, int quietMs,
                      bool settleAfterSilence, bool keepsBytesBefore, Received &received);
    void giveUp(int settleMs);
    // Reads and drops until the line has been quiet for the settling time, or until `until`
    // when it is set (a tick of the clock).
    void dropUntilQuiet(std::optional<std::uint32_t> until);
    std::int64_t elapsedSince(std::uint32_t start) const;
    void noteDropped(const std::uint8_t *bytes, int n);
    void traceDropped();

    SerialLibrary &library;
    InputWait &wait;
    const Clock &clock;
    LineSettings line;
    int openPort = 0;
    Frames::LineSettling settling;
    bool stopAsked() const { return stopCheck && stopCheck(); }
    void waitForInput(std::int64_t ms);

    TrafficTrace trace;
    std::function<bool()> stopCheck;
    ByteArray droppedHead; // what the trace shows of the input dropped since the last report
    std::size_t droppedTotal = 0;
};

} // namespace Ctl
