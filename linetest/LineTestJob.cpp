#include "linetest/LineTestJob.h"

#include "frames/FrameCodec.h"
#include "frames/ReplyReader.h"
#include "live/ChannelSample.h"
#include "scan/BusScan.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace LineTest
{

namespace
{

// A turnaround floor this near a USB adapter's 16 ms latency timer points to it.
constexpr int AdapterFloorFromMs = 12;
constexpr int AdapterFloorToMs = 20;
// A pause inside a reply that splits it in pieces: a frame's end at least, and more than a
// loaded PC's scheduling puts between two reads of bytes that came together.
constexpr int PiecesGapMs = 5;
// An adapter's timer splits replies again and again; a reply or two in pieces among many whole
// ones is the PC's scheduling, not the adapter's: the hint needs at least this share of them.
constexpr int PiecesShareOneIn = 10;
// Bytes of what came before a reply that a hint quotes.
constexpr std::size_t QuotedBytes = 8;
// A station gives no byte at all to this many requests in a row only at a rate it does not
// listen at: a poor line damages replies rather than swallowing five whole ones, and a missed
// reply or two in a row is still tested to the count. Giving the rate up then costs five waits
// instead of a hundred.
constexpr int SilentGivesUpAfter = 5;

QString hexBytes(const ByteArray &bytes)
{
    const ByteArray head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(QuotedBytes, bytes.size())));
    QString text = GetHEXString(head).trimmed();
    if (bytes.size() > QuotedBytes)
        text += QStringLiteral(" ...");
    return text;
}

// The nearest rank of share (0..1] of sorted values.
int rank(const std::vector<int> &sorted, double share)
{
    const auto at = static_cast<std::size_t>(
        std::max(1.0, std::ceil(share * static_cast<double>(sorted.size()))));
    return sorted[std::min(at, sorted.size()) - 1];
}

std::optional<int> fastestClean(const Station &station)
{
    std::optional<int> fastest;
    for (const RateResult &rate : station.rates)
        if (rate.sent > 0 && rate.failed() == 0)
            fastest = std::max(fastest.value_or(0), rate.rate);
    return fastest;
}

using Facts = std::vector<Hint::Fact>;

QString number(std::int64_t value)
{
    return QString::number(value);
}

// "12 of 100 at 115200, 3 of 100 at 57600": of the rates where count gives more than 0.
template <typename Count> Facts perRate(const Station &station, Count count)
{
    Facts facts;
    for (const RateResult &rate : station.rates) {
        if (const int n = count(rate); n > 0) {
            if (!facts.empty())
                facts.push_back({QT_TRANSLATE_NOOP("LineTest", ", ")});
            // Rate 0: a gateway's line, whose rate is not ours to name.
            facts.push_back(rate.rate > 0
                                ? Hint::Fact{QT_TRANSLATE_NOOP("LineTest", "%1 of %2 at %3"),
                                             {number(n), number(rate.sent), number(rate.rate)}}
                                : Hint::Fact{QT_TRANSLATE_NOOP("LineTest", "%1 of %2"),
                                             {number(n), number(rate.sent)}});
        }
    }
    return facts;
}

// head, then the facts after it.
Facts headed(Hint::Fact head, const Facts &facts)
{
    Facts all{std::move(head)};
    all.insert(all.end(), facts.begin(), facts.end());
    return all;
}

bool crcOnly(const ByteArray &request, const ByteArray &reply)
{
    const std::optional<std::size_t> length = Frames::expectedLength(request, reply);
    return length && reply.size() == *length && reply[0] == request[0] && reply[1] == request[1];
}

} // namespace

struct LineTestJob::State {
    enum class Phase { Scanning, Testing, Done };

    explicit State(const Options &options) : options(options) {}

    const Options &options;
    Phase phase = Phase::Testing;
    std::unique_ptr<Scan::BusScan> scan;
    // The stations to test, each with its rates.
    std::vector<std::pair<int, std::vector<int>>> plan;
    std::size_t stationIndex = 0;
    std::size_t rateIndex = 0;
    int done = 0;           // requests of the station and rate under test whose outcome is known
    bool listening = false; // the request out is the listen after a silent one
    ByteArray frame;
    Frames::JobReply givenUp;     // the silent request whose late answer is listened for
    std::vector<int> turnarounds; // of the station and rate under test
    bool silentSoFar = true;      // not a byte has come at the station and rate under test
    // Per station and rate: the widest gap inside a reply, the first bytes seen before one.
    std::map<std::pair<int, int>, int> widestGapMs;
    std::map<std::pair<int, int>, ByteArray> firstBefore;
    bool stopAsked = false;
    Result result;

    RateResult &current() { return result.stations.back().rates.back(); }
    // The rate the station and rate under test are asked at; behind a gateway its record has 0.
    int wireRate = 9600;
    int currentRate() const { return wireRate; }
    int station() const { return plan[stationIndex].first; }
    int rate() const { return plan[stationIndex].second[rateIndex]; }
    // A bit's time on the wire; 0 through a gateway, whose line's timing the PC cannot see.
    double bitMs(int rate) const { return options.lineByGateway ? 0.0 : 1000.0 / rate; }

    void planFromScan();
    void beginRate();
    void record(const Frames::JobReply &reply, const Frames::JobReply *late);
    int firstByteMs(const Frames::JobReply &sent, const Frames::JobReply &came) const;
    int widestGap(const Frames::JobReply &reply) const;
    void advance();
    void summarize(RateResult &rate);
    void finish();
    void addHints();
    void addRateHint();
};

LineTestJob::LineTestJob(Options options)
    : options(std::move(options)), state(std::make_unique<State>(this->options))
{
    Result &result = state->result;
    result.port = this->options.port;
    result.line = this->options.line;
    result.lineByGateway = this->options.lineByGateway;
    result.tool = this->options.tool;
    result.count = this->options.count;
    // Behind a gateway the line's rate is the gateway's: the record names none (0).
    result.rates = this->options.lineByGateway ? std::vector<int>{0} : this->options.rates;
    result.waitMs = this->options.waitMs;
    result.scanned = this->options.scan;
    if (this->options.scan) {
        state->phase = State::Phase::Scanning;
        Scan::Options scan;
        scan.from = this->options.scanFrom;
        scan.to = this->options.scanTo;
        scan.rates = this->options.rates;
        state->scan = std::make_unique<Scan::BusScan>(scan);
        return;
    }
    result.asked = this->options.stations;
    for (int station : this->options.stations)
        state->plan.emplace_back(station, this->options.rates);
    if (this->options.count <= 0 || this->options.rates.empty())
        state->plan.clear();
}

LineTestJob::~LineTestJob() = default;

bool LineTestJob::finished() const
{
    return state->phase == State::Phase::Done;
}

const Result &LineTestJob::result() const
{
    return state->result;
}

Progress LineTestJob::progress() const
{
    const State &s = *state;
    Progress progress;
    progress.stationCount = static_cast<int>(s.plan.size());
    progress.stationIndex = static_cast<int>(std::min(s.stationIndex, s.plan.size()));
    if (s.phase == State::Phase::Scanning) {
        progress.scanning = true;
        progress.done = s.scan->probesDone();
        progress.count = s.scan->probeCount();
        return progress;
    }
    if (s.stationIndex < s.plan.size()) {
        progress.station = s.station();
        progress.rate = s.rate();
    }
    progress.done = s.done;
    progress.count = options.count;
    return progress;
}

void LineTestJob::stop()
{
    if (state->phase == State::Phase::Done)
        return;
    state->stopAsked = true;
    state->result.stopped = true;
    state->result.problem = QStringLiteral("stopped");
    state->finish();
}

void LineTestJob::connectionLost()
{
    state->result.connectionLost = true;
    state->result.problem = QStringLiteral("connection lost");
    state->finish();
}

std::optional<Frames::JobRequest> LineTestJob::next()
{
    State &s = *state;
    if (s.phase == State::Phase::Done)
        return std::nullopt;
    if (!s.result.started.isValid())
        s.result.started = wallClock();
    if (s.phase == State::Phase::Scanning) {
        if (std::optional<Frames::JobRequest> probe = s.scan->next())
            return probe;
        s.planFromScan();
    }
    if (s.stationIndex >= s.plan.size()) {
        s.finish();
        return std::nullopt;
    }
    if (s.done == 0 && !s.listening)
        s.beginRate();
    Frames::JobRequest request{Live::readAllRequest(s.station()), options.waitMs, s.rate()};
    // After a silent request the job listens for its late answer itself, as long as the line
    // would settle: the runner need not settle after silence.
    request.settlesAfterSilence = false;
    request.keepsBytesBefore = true;
    request.listenOnly = s.listening;
    s.frame = request.frame;
    return request;
}

void LineTestJob::take(const Frames::JobReply &reply)
{
    State &s = *state;
    const std::size_t stationBefore = s.stationIndex;
    if (s.phase == State::Phase::Scanning) {
        s.scan->take(reply);
    } else if (s.phase == State::Phase::Done && !s.stopAsked) {
        return;
    } else if (s.listening) {
        s.listening = false;
        s.record(s.givenUp, &reply);
    } else if (reply.bytes.empty() && !s.stopAsked) {
        // Nothing within the wait: what comes while the line would settle is late.
        s.givenUp = reply;
        s.listening = true;
        return;
    } else {
        // Stopped: a silent request is not listened after, it had no reply.
        s.record(reply, reply.bytes.empty() ? &reply : nullptr);
    }
    if (s.stopAsked)
        s.finish();
    if (progressed)
        progressed(progress());
    if (s.stationIndex != stationBefore && stationDone)
        stationDone(s.result.stations.back());
}

void LineTestJob::State::planFromScan()
{
    phase = Phase::Testing;
    std::map<int, std::vector<int>> found;
    for (const Scan::Station &at : scan->stations()) {
        std::vector<int> &rates = found[at.address];
        if (std::find(rates.begin(), rates.end(), at.rate) == rates.end())
            rates.push_back(at.rate);
    }
    for (const auto &[address, rates] : found) {
        if (options.count > 0)
            plan.emplace_back(address, rates);
        result.asked.push_back(address);
    }
}

void LineTestJob::State::beginRate()
{
    if (rateIndex == 0) {
        Station tested;
        tested.station = station();
        result.stations.push_back(tested);
    }
    RateResult measured;
    wireRate = rate();
    measured.rate = options.lineByGateway ? 0 : wireRate;
    measured.roundTrip = options.lineByGateway;
    measured.histogram.assign(histogramEdgesMs().size(), 0);
    result.stations.back().rates.push_back(measured);
    turnarounds.clear();
    silentSoFar = true;
}

// From the request's last byte on the wire (its wire time after sentAt, or the end of its write
// when that came later) to the first byte of what came: a piece is read once its last byte is
// in, so the piece's own wire time comes off its tick. Through a gateway no wire time counts:
// from the end of the write to the first piece read, the round trip.
int LineTestJob::State::firstByteMs(const Frames::JobReply &sent,
                                    const Frames::JobReply &came) const
{
    const double bit = bitMs(currentRate());
    const auto since = [&sent](std::uint32_t tick) {
        return static_cast<double>(static_cast<std::uint32_t>(tick - sent.sentAt));
    };
    const double requestEnd = std::max(
        static_cast<double>(frame.size() * options.bitsPerCharacter) * bit, since(sent.writtenAt));
    const Frames::ReplyReader::Piece &first = came.pieces.front();
    const double firstByte =
        since(first.at) - static_cast<double>(first.size * options.bitsPerCharacter) * bit;
    return std::max(0, static_cast<int>(std::lround(firstByte - requestEnd)));
}

// The widest pause between two pieces of a reply beyond the later piece's own wire time, in ms;
// 0 when it came in one.
int LineTestJob::State::widestGap(const Frames::JobReply &reply) const
{
    const double bit = bitMs(currentRate());
    double widest = 0;
    for (std::size_t k = 1; k < reply.pieces.size(); ++k) {
        const auto apart = static_cast<double>(
            static_cast<std::uint32_t>(reply.pieces[k].at - reply.pieces[k - 1].at));
        widest = std::max(
            widest,
            apart - static_cast<double>(reply.pieces[k].size * options.bitsPerCharacter) * bit);
    }
    return static_cast<int>(std::lround(widest));
}

void LineTestJob::State::record(const Frames::JobReply &reply, const Frames::JobReply *late)
{
    RateResult &rate = current();
    const std::pair<int, int> key{station(), rate.rate};
    ++rate.sent;
    ByteArray before = reply.before;
    if (late && late != &reply)
        before.insert(before.end(), late->before.begin(), late->before.end());
    // The echo's own 00 bytes are no line's idle level.
    if (const auto echo = std::search(before.begin(), before.end(), frame.begin(), frame.end());
        echo != before.end()) {
        ++rate.echoed;
        before.erase(echo, echo + static_cast<std::ptrdiff_t>(frame.size()));
    }
    if (std::any_of(before.begin(), before.end(),
                    [](std::uint8_t b) { return b == 0x00 || b == 0xFF; })) {
        ++rate.idleBytes;
        if (!firstBefore.count(key))
            firstBefore[key] = before;
    }
    if (late) {
        if (late->bytes.empty()) {
            ++rate.noReply;
        } else {
            ++rate.late;
            const int after = firstByteMs(reply, *late);
            rate.lateTurnaroundMaxMs = std::max(rate.lateTurnaroundMaxMs.value_or(0), after);
        }
    } else if (reply.fit == Frames::Fit::Fits) {
        ++rate.answered;
        const int ms = firstByteMs(reply, reply);
        turnarounds.push_back(ms);
        ++rate.histogram[histogramBin(ms)];
        const int gap = widestGap(reply);
        if (gap >= std::max(PiecesGapMs,
                            Frames::ReplyReader::frameEndMs(options.bitsPerCharacter, wireRate))) {
            ++rate.inPieces;
            widestGapMs[key] = std::max(widestGapMs[key], gap);
        }
    } else if (reply.fit == Frames::Fit::Exception) {
        ++rate.exceptions;
    } else if (reply.fit == Frames::Fit::BadCrc && crcOnly(frame, reply.bytes)) {
        ++rate.crcErrors;
    } else {
        ++rate.garbled;
    }
    const auto anything = [](const Frames::JobReply &came) {
        return !came.bytes.empty() || !came.before.empty();
    };
    if (anything(reply) || (late && anything(*late)))
        silentSoFar = false;
    ++done;
    if (silentSoFar && done == SilentGivesUpAfter && done < options.count)
        rate.givenUp = true;
    if (done >= options.count || rate.givenUp)
        advance();
}

void LineTestJob::State::advance()
{
    summarize(current());
    done = 0;
    if (++rateIndex < plan[stationIndex].second.size())
        return;
    rateIndex = 0;
    result.stations.back().fastestClean = fastestClean(result.stations.back());
    ++stationIndex;
}

void LineTestJob::State::summarize(RateResult &rate)
{
    std::vector<int> sorted = turnarounds;
    std::sort(sorted.begin(), sorted.end());
    rate.turnaround = {};
    if (sorted.empty())
        return;
    rate.turnaround.min = sorted.front();
    rate.turnaround.median = sorted[(sorted.size() - 1) / 2];
    rate.turnaround.p95 = rank(sorted, 0.95);
    rate.turnaround.max = sorted.back();
}

void LineTestJob::State::finish()
{
    if (phase == Phase::Scanning)
        planFromScan();
    phase = Phase::Done;
    if (!result.stations.empty() && !result.stations.back().rates.empty()) {
        summarize(current());
        result.stations.back().fastestClean = fastestClean(result.stations.back());
    }
    result.hints.clear();
    addRateHint();
    addHints();
}

void LineTestJob::State::addHints()
{
    const auto add = [this](Hint::Kind kind, int station, Facts facts) {
        const QString evidence = Hint::evidenceOf(facts, false);
        result.hints.push_back({kind, station, evidence, std::move(facts)});
    };
    // Parts of one hint's evidence, one after the other.
    const auto join = [](std::vector<Facts> parts) {
        Facts all;
        for (const Facts &part : parts) {
            if (part.empty())
                continue;
            if (!all.empty())
                all.push_back({QT_TRANSLATE_NOOP("LineTest", "; ")});
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    for (const Station &tested : result.stations) {
        if (const Facts echoed = perRate(tested, [](const RateResult &r) { return r.echoed; });
            !echoed.empty())
            add(Hint::Kind::Echo, tested.station,
                headed({QT_TRANSLATE_NOOP("LineTest", "our request came back before the reply: ")},
                       echoed));
        if (const Facts idle = perRate(tested, [](const RateResult &r) { return r.idleBytes; });
            !idle.empty()) {
            QString first;
            for (const RateResult &rate : tested.rates)
                if (const auto it = firstBefore.find({tested.station, rate.rate});
                    first.isEmpty() && it != firstBefore.end())
                    first = hexBytes(it->second);
            Facts facts =
                headed({QT_TRANSLATE_NOOP("LineTest", "00 or FF bytes before the reply: ")}, idle);
            facts.push_back({QT_TRANSLATE_NOOP("LineTest", " (first: %1)"), {first}});
            add(Hint::Kind::IdleBytes, tested.station, std::move(facts));
        }
        Facts pieces;
        const auto oftenInPieces = [](const RateResult &r) {
            return r.inPieces >= 2 && r.inPieces * PiecesShareOneIn >= r.answered ? r.inPieces
                                                                                  : 0;
        };
        if (const Facts inPieces = perRate(tested, oftenInPieces); !inPieces.empty()) {
            int widest = 0;
            for (const RateResult &rate : tested.rates)
                if (const auto it = widestGapMs.find({tested.station, rate.rate});
                    it != widestGapMs.end())
                    widest = std::max(widest, it->second);
            pieces = headed({QT_TRANSLATE_NOOP("LineTest", "replies in pieces: ")}, inPieces);
            pieces.push_back(
                {QT_TRANSLATE_NOOP("LineTest", ", gaps up to %1 ms"), {number(widest)}});
        }
        Facts floor;
        for (const RateResult &rate : tested.rates)
            if (rate.turnaround.min && *rate.turnaround.min >= AdapterFloorFromMs &&
                *rate.turnaround.min <= AdapterFloorToMs)
                floor = join(
                    {floor,
                     {rate.rate > 0
                          ? Hint::Fact{QT_TRANSLATE_NOOP("LineTest", "turnaround never below %1 "
                                                                     "ms at %2 (median %3 ms)"),
                                       {number(*rate.turnaround.min), number(rate.rate),
                                        number(rate.turnaround.median.value_or(0))}}
                          : Hint::Fact{QT_TRANSLATE_NOOP("LineTest", "turnaround never below %1 "
                                                                     "ms (median %2 ms)"),
                                       {number(*rate.turnaround.min),
                                        number(rate.turnaround.median.value_or(0))}}}});
        // A gateway passes replies on in its network's segments and adds its own delay: neither
        // is an adapter's.
        if (Facts latency = join({pieces, floor}); !latency.empty() && !options.lineByGateway)
            add(Hint::Kind::AdapterLatency, tested.station, std::move(latency));
        // Two modules' replies at once keep the frame's shape (a 0 bit wins on the line) but
        // hardly ever its CRC: a wrong CRC in most replies is no noise.
        Facts garbled;
        if (const Facts some = perRate(tested, [](const RateResult &r) { return r.garbled; });
            !some.empty())
            garbled = headed({QT_TRANSLATE_NOOP("LineTest", "garbled replies: ")}, some);
        Facts crc;
        if (const Facts most = perRate(
                tested,
                [](const RateResult &r) { return 2 * r.crcErrors >= r.sent ? r.crcErrors : 0; });
            !most.empty())
            crc = headed({QT_TRANSLATE_NOOP("LineTest", "a wrong CRC in most replies: ")}, most);
        if (Facts shared = join({garbled, crc}); !shared.empty())
            add(Hint::Kind::SharedAddress, tested.station, std::move(shared));
        if (const Facts late = perRate(tested, [](const RateResult &r) { return r.late; });
            !late.empty()) {
            int latest = 0;
            for (const RateResult &rate : tested.rates)
                latest = std::max(latest, rate.lateTurnaroundMaxMs.value_or(0));
            Facts facts =
                headed({QT_TRANSLATE_NOOP("LineTest", "replies after the wait of %1 ms: "),
                        {number(options.waitMs)}},
                       late);
            facts.push_back({QT_TRANSLATE_NOOP("LineTest", ", the latest %1 ms after the request"),
                             {number(latest)}});
            add(Hint::Kind::LateAnswers, tested.station, std::move(facts));
        }
    }
}

// Over the line, by rate: the stations that answered at a rate at all (a module set to another
// rate is not a failure of the line), their failures. Errors grow with the rate when a faster
// rate fails more often than the slowest one's upper bound allows.
void LineTestJob::State::addRateHint()
{
    std::map<int, std::pair<int, int>> byRate; // rate: failed, sent
    for (const Station &tested : result.stations)
        for (const RateResult &rate : tested.rates)
            if (rate.sent > rate.noReply) {
                byRate[rate.rate].first += rate.failed();
                byRate[rate.rate].second += rate.sent;
            }
    if (byRate.size() < 2)
        return;
    const auto &[slowest, slow] = *byRate.begin();
    const double bound = errorUpperPct(slow.first, slow.second);
    const bool grows = std::any_of(byRate.begin(), byRate.end(), [&](const auto &entry) {
        return entry.first > slowest && errorPct(entry.second.first, entry.second.second) > bound;
    });
    if (!grows)
        return;
    Facts facts;
    for (const auto &[rate, counts] : byRate) {
        if (!facts.empty())
            facts.push_back({QT_TRANSLATE_NOOP("LineTest", ", ")});
        facts.push_back({QT_TRANSLATE_NOOP("LineTest", "%1 of %2 failed at %3"),
                         {number(counts.first), number(counts.second), number(rate)}});
    }
    const QString evidence = Hint::evidenceOf(facts, false);
    result.hints.push_back({Hint::Kind::RateErrors, 0, evidence, std::move(facts)});
}

} // namespace LineTest
