#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What a line test saw: per station and rate how each of its read-all requests came back, how
// soon the module answered, the error rate with its upper bound, and hints at what is probably
// wrong with the line, each with the numbers it rests on. Built from the bytes that came only.
namespace LineTest
{

// How one request came back, told from the bytes themselves.
enum class Outcome {
    Answered,  // the reply fits the request
    NoReply,   // nothing came, in the wait or after it
    CrcError,  // a frame of the reply's station, function and length whose CRC does not check
    Garbled,   // bytes that are no frame of this reply: two modules at one address, noise
    Exception, // the module refused the request with an exception reply
    Late,      // nothing within the wait; a reply (or bytes) came after it, while the line settled
};

// "answered", "no reply", "crc error", "garbled", "exception", "late"
QString outcomeText(Outcome outcome);

// The turnaround histogram's bins: bin i holds the turnarounds t with edge(i) <= t < edge(i+1),
// in ms; the last bin has no upper edge. 1 ms bins up to 20 ms (a USB adapter's 16 ms latency
// timer stands out), then wider: 20, 25, 30, 40, 50, 75, 100, 150, 200, 300, 500, 1000.
const std::vector<int> &histogramEdgesMs();
// The bin of a turnaround of ms.
std::size_t histogramBin(int ms);

// Turnaround from the request's last byte on the wire to the reply's first byte, in ms, over
// the answered requests; all nullopt when none was answered.
struct Turnaround {
    std::optional<int> min;
    std::optional<int> median; // the lower median
    std::optional<int> p95;    // nearest rank
    std::optional<int> max;
};

// The share of failures among sent, in percent; and the upper end of its one-sided 95 %
// confidence interval (Clopper-Pearson): 0 of 1000 is below 0.3 %. Both 0 for sent 0.
double errorPct(int failed, int sent);
double errorUpperPct(int failed, int sent);
// Two significant digits: "< 0.3 %" (nothing failed: the bound), "1.2 % (< 2.1 %)", "100 %".
QString errorRateText(int failed, int sent);

// One station at one rate.
struct RateResult {
    int rate = 0;
    int sent = 0; // whose outcome is known: one cut short by a stop is not counted, nor one not
                  // sent because the rate was given up
    int answered = 0;
    int noReply = 0;
    int crcErrors = 0;
    int garbled = 0;
    int exceptions = 0;
    int late = 0;
    // Of the requests: those whose own bytes came back (echoed) before the reply or instead of
    // it, those with 00 or FF bytes before what came; of the answered, those that came in pieces
    // (a pause inside of 5 ms at least, and at least a frame's end, 3.5 characters).
    int echoed = 0;
    int idleBytes = 0;
    int inPieces = 0;
    // Through a gateway, which hides the wire's timing, the turnarounds (and the histogram's and
    // late replies') are round trips: from the request's write to the reply's first bytes read;
    // the pauses that make a reply in pieces are as the PC got it.
    bool roundTrip = false;
    Turnaround turnaround;
    std::vector<int> histogram; // counts per bin of histogramEdgesMs(), every bin
    // The latest a late reply began after the request's end, in ms; nullopt without one.
    std::optional<int> lateTurnaroundMaxMs;

    // The station's first requests here brought no byte at all: it does not listen at this
    // rate, and the rest of its requests were not sent.
    bool givenUp = false;

    int failed() const { return sent - answered; }
    double errorPct() const { return LineTest::errorPct(failed(), sent); }
    double errorUpperPct() const { return LineTest::errorUpperPct(failed(), sent); }
};

struct Station {
    int station = 1;
    std::vector<RateResult> rates; // in the order tested; a rate not reached is not there
    // The fastest rate at which every request was answered; nullopt when there is none.
    std::optional<int> fastestClean;
    // Asked, but nothing of its own came at any rate: no reply, exception or late reply.
    bool silent() const;
    // Its turnarounds are round trips through a gateway (RateResult::roundTrip).
    bool roundTrips() const;
};

// Something about the line that what was seen points to, with its evidence.
struct Hint {
    enum class Kind {
        RateErrors,     // errors grow with the rate: termination, reflections, cable length
        Echo,           // our own request came back before the reply: an adapter with echo
        IdleBytes,      // 00 or FF bytes before a reply: the line lacks bias
        AdapterLatency, // replies in pieces or a turnaround floor near 16 ms: a USB adapter
        SharedAddress,  // garbled replies, or a wrong CRC in most: two modules at one address
        LateAnswers,    // replies after the wait: lengthen the wait
    };
    Kind kind = Kind::RateErrors;
    int station = 1; // 0: the whole line (errors that grow with the rate, over its stations)
    // The numbers it rests on, in English ("errors 0 of 100 at 9600, 12 of 100 at 115200").
    QString evidence;
    // The same as translatable pieces (context "LineTest"), each with the values of its %1...,
    // one after the other; none for a hint read from a file.
    struct Fact {
        const char *text = nullptr;
        QStringList values{};
    };
    std::vector<Fact> facts{};

    // What it probably means, in English / in the language of the program.
    QString text() const;
    QString textTranslated() const;
    // The evidence in the language of the program; as written when it has no facts.
    QString evidenceTranslated() const;
    // The facts as written, or translated.
    static QString evidenceOf(const std::vector<Fact> &facts, bool translated);
};

// "rate errors", "echo", "idle bytes", "adapter latency", "shared address", "late answers"
QString kindText(Hint::Kind kind);

struct Result {
    QDateTime started; // when the first request went out
    QString tool;      // "kt40ctl 1.0.0"
    QString port;      // "COM1", a device path or a gateway
    QString line;      // the line's settings but the rate: "8N1"; not stated when lineByGateway
    bool lineByGateway = false; // the port is a gateway's, which sets the line itself
    int count = 100;            // requests per station and rate
    std::vector<int> rates;
    int waitMs = 1000;      // for the start of each reply
    bool scanned = false;   // the stations were found by a scan at the rates
    std::vector<int> asked; // the stations asked for (--address), or found by the scan
    std::vector<Station> stations;
    std::vector<Hint> hints;
    // Why the test ended before its last request ("stopped", "connection lost"), in English;
    // empty when it ran to its end.
    QString problem;
    bool stopped = false;
    bool connectionLost = false;

    // Not every request of every station and rate was sent.
    bool incomplete() const { return stopped || connectionLost; }
    // Its turnarounds are round trips through a gateway (RateResult::roundTrip).
    bool roundTrips() const;
    // 0 when every request was answered, 5 when some failed, 1 when a station never answered
    // (or a scan found none), 4 when the connection was lost.
    int exitCode() const;

    QJsonObject toJson() const;
    // The result a toJson wrote; nullopt with the reason in error for anything else.
    static std::optional<Result> fromJson(const QJsonObject &json, QString &error);
};

// One station at one rate as kt40ctl --json prints it and the result's JSON holds it:
// station, rate, sent, answered, no_reply, crc_errors, garbled, exceptions, late, echoed,
// idle_bytes, in_pieces, round_trip, given_up, turnaround_ms {min, median, p95, max}, histogram,
// error_pct, error_upper_pct, late_turnaround_max_ms.
QJsonObject rateJson(int station, const RateResult &rate);

} // namespace LineTest
