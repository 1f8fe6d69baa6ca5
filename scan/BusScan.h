#pragma once

#include "frames/LineJob.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

// A bus scan: which stations answer on the line, at which rates and settings. Written once as a
// line job, run by the window and by kt40ctl alike. Each address gets one short read (baud rate,
// temperature, identifier, stop bits, parity: the temperature and identifier differ between
// modules, so two at one address garble it); a module that answers gets one more, of its input
// types. Both are decoded by the setting table, so names and entries are those of kt40ctl.
namespace Scan
{

// What answered at one address and rate.
struct Station {
    enum class Kind {
        Found,     // the probe's reply fitted: a module, its settings in it and one more read
        Exception, // an exception reply: something answers there but refuses the probe
        Garbled,   // bytes that fit no reply (bad CRC, wrong length): two modules, or noise
        Late,      // a fitting reply of this address that came after its probe's wait, while a
                   // later address was probed or in the rate's last wait: a module is there, the
                   // wait is too short
    };
    int address = 0;
    int rate = 0; // the line's rate it answered at; 0: a gateway's, which is not ours to name
    Kind kind = Kind::Found;
    std::optional<int> id;
    // Shown entries by setting name, in settingNames() order; nullopt where the read brought
    // no fitting reply.
    std::vector<std::optional<QString>> settings;
    QString problem;       // garbled: what is wrong ("wrong CRC"); exception: its text, in English
    int exceptionCode = 0; // exception: its code, for a text in the window's language
    ByteArray bytes; // garbled: what came
};

struct Options {
    int from = 1;
    int to = 247;
    std::vector<int> rates;    // each in turn; at least one
    std::optional<int> waitMs; // for the start of a probe's reply; else defaultWaitMs(rate)
    // The port is a gateway's, which sets its line's rate itself: every rate would ask the same
    // line again, so each address is asked once, the first rate setting the waits only.
    bool lineByGateway = false;
};

// "baud", "stop", "parity", "type.ch1" ... "type.ch4": what is read of each module found, by
// the setting table's names.
const QStringList &settingNames();

// The wait for the start of a reply to a probe: the search's rule on the probe (four and a half
// times its wire time), at least MinWaitMs: the search's own shortest wait, which a module's
// turnaround with a USB adapter's latency fits in.
inline constexpr int MinWaitMs = 100;
int defaultWaitMs(int rate);

// The longest a module may take to begin its answer and still be found (late, after a shorter
// wait): after the last address of each rate the scan listens until then, so that such an
// answer never comes at the next rate's probes or at the next scan's.
inline constexpr int LongestAnswerMs = 500;

// Every rate a scan can try: those of the module's baud list that a PC's port takes.
std::vector<int> allRates();

// "found", "exception", "garbled", "late".
const char *kindText(Station::Kind kind);

class BusScan : public Frames::LineJob
{
public:
    explicit BusScan(Options options);

    std::optional<Frames::JobRequest> next() override;
    void take(const Frames::JobReply &reply) override;

    // Stations in the order found: by rate, then address. The last one's input types may
    // still be read; stationDone tells when a station is complete.
    const std::vector<Station> &stations() const { return found; }
    std::function<void(const Station &)> stationDone;

    int probeCount() const { return static_cast<int>(options.rates.size()) * addressCount(); }
    int probesDone() const { return probes; }
    int waitMs(int rate) const { return options.waitMs.value_or(defaultWaitMs(rate)); }
    // After the last address at rate: the rest of LongestAnswerMs after its probe's wait.
    int lastWaitMs(int rate) const { return std::max(0, LongestAnswerMs - waitMs(rate)); }
    const Options &settings() const { return options; }

private:
    int addressCount() const { return std::max(0, options.to - options.from + 1); }
    int rate() const { return options.rates[rateIndex]; }
    // The rate a station is recorded at: none behind a gateway.
    int recordedRate() const { return options.lineByGateway ? 0 : rate(); }
    void takeProbe(const Frames::JobReply &reply);
    bool takeLateAnswer(const Frames::JobReply &reply, int below);
    void nextAddress();
    void nextRate();
    void finishStation();

    Options options;
    std::size_t rateIndex = 0;
    int address = 0;
    int probes = 0;
    bool probing = true; // the request out is a probe, else the input types of found.back()
    bool probeAgain = false; // a late answer of an earlier address took this address's wait
    bool listening = false;  // the last wait of the rate, after its last address
    ByteArray sent;
    std::vector<Station> found;
};

} // namespace Scan
