/*
 * Runs the simulated serial line in one loop. run polls the line and the control pipe, gathers
 * bytes into a request frame, and passes a finished frame to handleFrame, which asks the connected
 * stations for answers, merges them into one reply and has transmit write it at the wire's pace.
 * Stations, their modules and their faults are set up once in the constructor; later steps change
 * their state but not the list, so pointers into it stay valid. run must start first, because it
 * sets the stop flag that the waits and writes read. Line timing uses steadyMs in milliseconds,
 * while now() counts in seconds.
 */
#include "Simulator.h"

#include "ControlPipe.h"
#include "HexLog.h"
#include "Line.h"
#include "SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace
{
// Also the longest a stop can go unseen on an idle line, should the signal arrive just before the
// poll begins.
constexpr double IdlePollMs = 200;
// Without this pause a line that nobody holds open would report its hang-up again at once, and the
// loop would spin.
constexpr double NoPeerPauseMs = 50;
// Counted from the last byte the peer took, not from the start of the write, so a slow but steady
// reader is never cut off.
constexpr double StalledWriteSeconds = 2.0;
constexpr double StopCheckMs = 50; // a long wait looks at the stop flag this often

// The steady clock in milliseconds: the line's own time.
double steadyMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A wait of ms, to the nanosecond: a frame's end at 115200 baud is under 2 ms.
timespec span(double ms)
{
    // An end already past gives a negative wait, which ppoll and nanosleep refuse as invalid; as
    // zero it means return at once.
    ms = std::max(0.0, ms);
    // Whole seconds and the rest are split because tv_nsec must stay below one billion: 1.75 ms
    // gives {0, 1750000}, and 2500 ms gives {2, 500000000}.
    const auto ns = static_cast<long long>(ms * 1e6);
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// A line as the log quotes it: printable, and not too long.
std::string quoted(const std::string &text)
{
    constexpr std::size_t Limit = 80;
    std::string result = "'";
    // Control characters and bytes outside ASCII turn into '?', so text from the pipe cannot break
    // a log line. Of 100 characters the first 80 are kept, and "..." marks the cut.
    for (const char c : text.substr(0, Limit))
        result += c >= ' ' && c <= '~' ? c : '?';
    return result + (text.size() > Limit ? "...'" : "'");
}

std::string peerText(const Line::PeerLine &peer)
{
    return std::to_string(peer.rate) + " baud, " +
           (peer.twoStopBits ? "2 stop bits" : "1 stop bit");
}

bool heard(const std::optional<Line::PeerLine> &peer, const LineSettings &own)
{
    // Parity is left out, since the peer's parity is not known here. Without a known peer nothing
    // is heard.
    return peer && peer->rate == own.rate() && peer->twoStopBits == own.twoStopBits();
}
} // namespace

Simulator::Simulator(const SimOptions &options, std::uint64_t seed, Line &line, HexLog &log,
                     const SimClock &clock)
    : options(options), clock(clock), line(line), log(log), faults(options, seed),
      poweredFrom(now() + options.powerUpAfterMs / 1000.0)
{
    // With no --module or --spare, the options describe a single module. It gets default wire
    // faults, which change nothing, so the code below can treat both cases alike.
    if (options.stations.empty())
        stations.push_back({std::make_unique<Module>(options, seed, clock), nullptr,
                            options.turnaroundMs,
                            std::make_unique<ModuleFaults>(SimOptions::WireFaults{}, seed)});
    for (std::size_t n = 0; n < options.stations.size(); ++n) {
        const SimOptions::Station &s = options.stations[n];
        // Each module gets a full copy of the common options with its own values laid over them,
        // so whatever a station cannot set stays common to the line.
        SimOptions own = options;
        own.address = s.address;
        own.line.baudPosition = s.baudPosition.value_or(options.line.baudPosition);
        own.line.stopPosition = s.stopPosition.value_or(options.line.stopPosition);
        own.line.parityPosition = s.parityPosition.value_or(options.line.parityPosition);
        // The common identifier is deliberately not a fallback here: a module without its own
        // derives one from its seed, or several modules would carry the same one. Input types,
        // just below, do fall back to the common ones.
        own.identifier = s.identifier;
        if (s.inputTypes)
            own.inputTypes = s.inputTypes;
        // Modules of one seed would share their identifier and signals.
        const std::uint64_t moduleSeed = s.seed.value_or(seed + n);
        // With seed 7 and no seeds of their own, three modules get 7, 8 and 9. The same seed
        // drives the module's wire faults. A spare starts unconnected and waits for connectNext.
        stations.push_back({std::make_unique<Module>(own, moduleSeed, clock), nullptr,
                            s.turnaroundMs.value_or(options.turnaroundMs),
                            std::make_unique<ModuleFaults>(s.faults, moduleSeed), !s.spare});
    }
    for (Station &station : stations) {
        // The module lives on the heap, so the address given to the slave stays good even though
        // the vector moved its elements while it grew.
        station.slave = std::make_unique<ModbusSlave>(*station.module);
        if (options.powerUpAfterMs > 0)
            station.module->powerUp(poweredFrom);
    }
}

bool Simulator::isReady() const
{
    // Spares count too: one that could not be set up is found at the start, not when it joins.
    for (const Station &station : stations)
        if (!station.slave->isReady())
            return false;
    return true;
}

// What the peer has set; on a gateway's line, the settings of the first connected module (else
// of the next spare), which the gateway's line runs at.
std::optional<Line::PeerLine> Simulator::peerOf() const
{
    if (line.carriesLineSettings())
        return line.peerLine();
    // Modules that went away after a restart are passed over, connected or not.
    const auto first = [this](bool connected) {
        return std::find_if(stations.begin(), stations.end(), [connected](const Station &s) {
            return s.connected == connected && !s.gone;
        });
    };
    auto station = first(true);
    if (station == stations.end())
        station = first(false);
    // When no station is left to choose, the first one in the list stands in. The list is never
    // empty, because the constructor adds one module when no stations are given.
    const LineSettings &own =
        (station == stations.end() ? stations.front() : *station).module->activeLine();
    return Line::PeerLine{own.rate(), own.twoStopBits()};
}

RequestFrame::Timing Simulator::frameTiming() const
{
    const auto peer = peerOf();
    // Before the peer's settings are known, the default line settings provide the rate.
    const unsigned rate = peer ? peer->rate : LineSettings{}.rate();
    // Start bit, eight data bits and one stop bit make 10; a second stop bit makes 11.
    const double bits = peer && peer->twoStopBits ? 11.0 : 10.0; // parity cannot be seen
    const bool network = !line.carriesLineSettings();
    // An explicit --frame-end style choice in the options wins; otherwise the kind of line
    // decides.
    const SimOptions::FrameEnd end = options.frameEnd.value_or(
        network ? SimOptions::FrameEnd::Length : SimOptions::FrameEnd::Silence);
    RequestFrame::Timing timing;
    timing.charMs = RequestFrame::charMs(rate, bits);
    timing.endsWhenWhole = end == SimOptions::FrameEnd::Length;
    // A gateway passes bytes on in segments: a network line's bytes of no known length end at a
    // pause, as in the former timing.
    const bool gap =
        end == SimOptions::FrameEnd::Gap || (network && end == SimOptions::FrameEnd::Length);
    // A network line set to Silence still uses the character-based silence, and a pseudo-terminal
    // set to Length uses it for bytes that never make a whole request.
    timing.silenceMs = gap ? FrameGapMs : RequestFrame::silenceMs(rate, bits);
    return timing;
}

// Returns 0 after a stop and 1 when polling fails.
int Simulator::run(const volatile std::sig_atomic_t &stop)
{
    // waitUntil, writeAll and handleFrame read the flag through this pointer, so it must be set
    // before the first frame or pause.
    stopFlag = &stop;
    RequestFrame frame;
    std::uint8_t chunk[4096];
    while (!stop) {
        // A frame ends at the silence after it, whatever comes through the control pipe meanwhile.
        const timespec timeout = span(frame.empty() ? IdlePollMs : frame.endsAt() - steadyMs());
        pollfd polled[2] = {{line.inputFd(), POLLIN, 0}, {control ? control->fd() : -1, POLLIN, 0}};
        // ppoll takes nanoseconds where poll takes whole milliseconds, too coarse for a silence of
        // under 2 ms.
        const int rc = ::ppoll(polled, control ? 2 : 1, &timeout, nullptr);
        if (rc < 0) {
            // A signal ends the poll early; going back to the loop's head is what checks the stop
            // flag.
            if (errno == EINTR)
                continue;
            log.note(std::string("poll failed: ") + std::strerror(errno));
            return 1;
        }
        // Control lines come before the frame check, so a signal that arrives in the same round as
        // a frame's end is applied before that request is answered.
        if (control && (polled[1].revents & POLLIN)) {
            for (const std::string &text : control->takeLines())
                applyControl(text);
        }
        // Checked before reading: bytes that wait now came after the silence and belong to the
        // next frame. They stay in the line and the next poll reports them again.
        if (!frame.empty() && steadyMs() >= frame.endsAt()) {
            handleFrame(frame);
            frame.clear();
            continue;
        }
        const pollfd &p = polled[0];
        if (rc == 0 || p.revents == 0)
            continue;
        if (!(p.revents & POLLIN)) {
            // Nobody holds the device open: the master side reports a hang-up until someone does.
            waitUntil(steadyMs() + NoPeerPauseMs);
            continue;
        }
        // Reads until the line has no more, since a burst can exceed one chunk.
        for (;;) {
            const ssize_t n = line.read(chunk, sizeof chunk);
            if (n > 0) {
                // Worked out anew for each chunk, because the peer may change its settings between
                // two requests.
                const RequestFrame::Timing timing = frameTiming();
                // A whole request ends at its last byte: what follows is the next one.
                if (timing.endsWhenWhole && frame.isWhole()) {
                    handleFrame(frame);
                    frame.clear();
                }
                frame.add(chunk, static_cast<std::size_t>(n), steadyMs(), timing);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // On Linux a pseudo-terminal's master side gives EIO while nobody has the other side
            // open, so this pauses as for a hang-up.
            if (n < 0 && errno == EIO)
                waitUntil(steadyMs() + NoPeerPauseMs);
            break; // EAGAIN: all read for now
        }
    }
    return 0;
}

// The connected modules that answer frame at the peer's settings; addressed gets those it is
// for, heard or not.
std::vector<Simulator::Station *> Simulator::answering(const Bytes &frame,
                                                       const std::optional<Line::PeerLine> &peer,
                                                       std::vector<Station *> &addressed)
{
    std::vector<Station *> result;
    addressed.clear();
    for (Station &station : stations) {
        if (!station.connected || station.gone)
            continue;
        // Modules sharing an address all pass this test, which is how collisions come about.
        if (station.slave->inspect(frame).verdict != ModbusSlave::Verdict::Answer)
            continue;
        addressed.push_back(&station);
        if (heard(peer, station.module->activeLine()))
            result.push_back(&station);
    }
    return result;
}

// --connect auto: the next spare joins when the line asks for its address at its settings and
// no connected module answers. True when it joined.
bool Simulator::joinOnRequest(const Bytes &frame, const std::optional<Line::PeerLine> &peer)
{
    if (options.connect != SimOptions::Connect::Auto)
        return false;
    const auto next = std::find_if(stations.begin(), stations.end(),
                                   [](const Station &s) { return !s.connected; });
    // Tests run from left to right, so an empty frame is rejected before its first byte, the
    // station address, is read. Just the first unconnected spare is considered: a request for the
    // second one does not bring it in ahead of its turn.
    if (next == stations.end() || frame.empty() || frame[0] != next->module->address() ||
        next->slave->inspect(frame).verdict != ModbusSlave::Verdict::Answer ||
        !heard(peer, next->module->activeLine()))
        return false;
    // connectNext searches in the same order and so picks the very spare tested above.
    connectNext(1, "the line asked for station " + std::to_string(frame[0]));
    return true;
}

void Simulator::handleFrame(const RequestFrame &request)
{
    const Bytes &frame = request.bytes();
    // The frame counts all bytes received but keeps only so many; a count above the kept bytes
    // means the rest was cut off and there is nothing whole to inspect.
    if (request.size() > frame.size()) {
        log.frame("rx", frame,
                  "dropped: " + std::to_string(request.size()) +
                      " bytes, longer than a Modbus frame");
        return;
    }
    if (now() < poweredFrom) {
        log.frame("rx", frame, "not answered: the module is off (--power-up-after)");
        return;
    }
    const auto peer = peerOf();
    std::vector<Station *> addressed;
    std::vector<Station *> heardBy = answering(frame, peer, addressed);
    // A joined spare must be asked like the others, so the search is repeated. A module at the
    // same address but at other settings does not keep the spare from joining.
    if (heardBy.empty() && joinOnRequest(frame, peer))
        heardBy = answering(frame, peer, addressed);
    if (addressed.empty()) {
        // Why not: a bad frame, or one for another station.
        std::optional<ModbusSlave::Inspection> refusal;
        for (const Station &station : stations) {
            if (!station.connected || station.gone)
                continue;
            const ModbusSlave::Inspection inspection = station.slave->inspect(frame);
            // The first module's reason stands unless a later one calls the frame damaged, which
            // says more: "ignored" from module 1 and "dropped" from module 2 are logged as
            // dropped.
            if (!refusal || (refusal->verdict != ModbusSlave::Verdict::Drop &&
                             inspection.verdict == ModbusSlave::Verdict::Drop))
                refusal = inspection;
        }
        if (!refusal) {
            log.frame("rx", frame, "not answered: no module on the line");
            return;
        }
        const bool dropped = refusal->verdict == ModbusSlave::Verdict::Drop;
        log.frame("rx", frame, (dropped ? "dropped: " : "ignored: ") + refusal->note);
        return;
    }
    // The request is good and has an addressee, but the baud rate or stop bits differ, so the log
    // shows both sides.
    if (heardBy.empty()) {
        std::string owns;
        for (const Station *station : addressed)
            owns += (owns.empty() ? "" : ", ") + station->module->activeLine().text();
        log.frame("rx", frame,
                  "not answered: peer at " + (peer ? peerText(*peer) : std::string("?")) +
                      (addressed.size() > 1 ? ", modules at " : ", module at ") + owns);
        return;
    }
    log.frame("rx", frame);

    // Taken once per request that some module heard; frames dropped, ignored or unheard above do
    // not use up a turn.
    const bool faulty = faults.takeTurn();
    // Returns before any slave sees the request, so a write is not carried out. With --drop-reply
    // it is, and just the reply is lost.
    if (faulty && faults.silent()) {
        log.note("no answer (--silent)");
        return;
    }
    if (faulty && options.hangUp) {
        log.note("no answer, the connection is closed (--hang-up)");
        line.hangUp();
        return;
    }
    struct Answer {
        Station *station;
        LineSettings storedBefore;
        int addressBefore;
        ModbusSlave::Reply reply;
    };
    std::vector<Answer> answers;
    for (Station *station : heardBy) {
        // Stored settings and address are noted before the slave answers, since answering a write
        // may change them and noteChanges needs the old values.
        Answer answer{station, station->module->storedLine(), station->module->address(), {}};
        answer.reply = faulty && faults.exceptionCode() != 0
                           ? station->slave->exception(frame, faults.exceptionCode())
                           : station->slave->answer(frame);
        if (answer.reply.bytes.empty()) {
            log.note(prefix(*station) + "libmodbus composed no reply");
            continue;
        }
        // Damage is done to each module's own reply before the replies are merged, and at that
        // module's rate, on which reflections depend.
        const std::string damage =
            station->faults->damage(answer.reply.bytes, station->module->activeLine().rate());
        if (!damage.empty())
            answer.reply.note += (answer.reply.note.empty() ? "" : ", ") + damage;
        answers.push_back(std::move(answer));
    }
    if (answers.empty())
        return;
    // Modules that answer at once drive the line together: a 0 bit of either wins, and the
    // peer sees one frame as long as the longest reply.
    ModbusSlave::Reply onLine = answers.front().reply;
    LineSettings slowest = answers.front().station->module->activeLine();
    int turnaround = answers.front().station->turnaroundMs;
    std::vector<Station *> from{answers.front().station};
    for (std::size_t n = 1; n < answers.size(); ++n) {
        from.push_back(answers[n].station);
        turnaround = std::max(turnaround, answers[n].station->turnaroundMs);
        const Bytes &bytes = answers[n].reply.bytes;
        // FF is the value that leaves the other side unchanged under AND, so the longer reply's
        // tail survives. Where both send, 41 and 83 hex give 01.
        onLine.bytes.resize(std::max(onLine.bytes.size(), bytes.size()), 0xFF);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            onLine.bytes[i] &= bytes[i];
        const LineSettings &own = answers[n].station->module->activeLine();
        if (own.bitsPerByte() > slowest.bitsPerByte())
            slowest = own;
        onLine.note = "collision of " + std::to_string(answers.size()) + " modules";
    }
    // Identical intact replies merge into the same bytes, pass the CRC and go through. A reply the
    // gateway drops is not counted towards --drop-reply.
    if (answers.size() > 1 && line.dropsGarbledReplies() && !Crc16::checks(onLine.bytes))
        log.note(onLine.note + "; the gateway drops the garbled reply");
    else if (++answered == options.dropReply)
        log.note("no answer: carried out, its reply lost (--drop-reply)");
    else
        transmit(frame, onLine, faulty, from, slowest, request.answerFrom(turnaround));
    // Runs even when the reply was lost or garbled, because the request was carried out. Restarts
    // come after transmit, so the reply still leaves at the old settings.
    for (Answer &answer : answers) {
        noteChanges(*answer.station, answer.storedBefore, answer.addressBefore);
        if (!answer.reply.restart || *stopFlag)
            continue;
        Station &station = *answer.station;
        if (station.faults->keys().noRestart) {
            // The station stays marked as connected, so it is not taken for a spare; the gone mark
            // keeps it from answering.
            station.gone = true;
            log.note(prefix(station) + "restart: it never comes back (no-restart)");
            continue;
        }
        Module &module = *station.module;
        module.powerUp();
        log.note(prefix(station) + "restart: " + module.activeLine().text() + ", address " +
                 std::to_string(module.address()));
    }
}

// The reply as the wire delivers it: its first byte at startMs (on the steady clock, in ms), or
// now when that has passed, each next byte a character's time later at the module's settings,
// in the pieces the faults make of it (a piece's gap counts from the previous one's last byte).
void Simulator::transmit(const Bytes &request, const ModbusSlave::Reply &reply, bool faulty,
                         const std::vector<Station *> &from, const LineSettings &own,
                         double startMs)
{
    // At 9600 baud and 10 bits a byte takes 10 * 1000 / 9600, about 1.04 ms.
    const double charMs = own.bitsPerByte() * 1000.0 / own.rate();
    // Colliding modules share one set of wire faults: echo if one has it, the longest run of
    // leading bytes with its value, and the longest split gap. A split of -1 loses to a real gap,
    // so -1 and 20 give 20.
    SimOptions::WireFaults keys;
    for (const Station *station : from) {
        const SimOptions::WireFaults &k = station->faults->keys();
        keys.echo = keys.echo || k.echo;
        if (k.leadingBytes > keys.leadingBytes) {
            keys.leadingBytes = k.leadingBytes;
            keys.leadingValue = k.leadingValue;
        }
        keys.splitMs = std::max(keys.splitMs, k.splitMs);
    }
    if (keys.echo) {
        // An adapter with echo has handed back the request while it crossed the wire.
        writeAll(request);
        log.frame("tx", request, "echo of the request (echo)");
    }
    Bytes bytes = line.encodeReply(reply.bytes, faulty && options.wrongTransaction);
    std::string note = reply.note;
    const auto add = [&note](const std::string &what) {
        note += (note.empty() ? "" : ", ") + what;
    };
    if (keys.leadingBytes > 0) {
        // Added after encoding, so they stand before the finished frame, outside its checksum, and
        // are paced and split along with it.
        bytes.insert(bytes.begin(), static_cast<std::size_t>(keys.leadingBytes), keys.leadingValue);
        add(std::to_string(keys.leadingBytes) + (keys.leadingValue
                                                     ? " bytes FF before it (leading-ff)"
                                                     : " bytes 00 before it (leading-zeros)"));
    }
    std::vector<Faults::Piece> pieces =
        faulty ? faults.shape(bytes) : std::vector<Faults::Piece>{{0, bytes}};
    // A module's own split applies only if the fault options left the reply as one paced piece;
    // otherwise their shape stands.
    if (keys.splitMs >= 0 && pieces.size() == 1 && pieces.front().paced)
        pieces = Faults::split(pieces.front().bytes, keys.splitMs);
    if (faulty && options.wrongTransaction)
        add("wrong transaction id");
    if (faulty)
        add("fault");
    // After a late start the schedule begins now, so the reply is not rushed out in one burst to
    // catch up.
    double at = std::max(startMs, steadyMs());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Faults::Piece &piece = pieces[i];
        at += piece.gapMs;
        std::size_t sent = 0;
        while (sent < piece.bytes.size()) {
            if (!waitUntil(piece.paced ? at + charMs * static_cast<double>(sent) : at))
                return;
            // Every byte due by now: the first at the piece's start, the next a character later.
            std::size_t due = piece.bytes.size();
            // With 1 ms a character, 3.4 ms after the start and 2 bytes sent, 1 + 3 = 4 are due,
            // so two more go out. At least one byte is taken each time, so rounding cannot stall
            // the loop.
            if (piece.paced)
                due = std::min(due, std::max(sent + 1, 1 + static_cast<std::size_t>(
                                                               (steadyMs() - at) / charMs)));
            if (!writeAll(Bytes(piece.bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                                piece.bytes.begin() + static_cast<std::ptrdiff_t>(due))))
                return;
            sent = due;
        }
        // Moves on to when the last byte was due: 8 bytes add 7 character times, and the next
        // piece's gap counts from there.
        if (piece.paced && !piece.bytes.empty())
            at += charMs * static_cast<double>(piece.bytes.size() - 1);
        std::string text = note;
        if (pieces.size() > 1)
            text += std::string(text.empty() ? "" : ", ") + "part " + std::to_string(i + 1) +
                    " of " + std::to_string(pieces.size());
        log.frame("tx", piece.bytes, text);
    }
}

void Simulator::connectNext(int count, const std::string &why)
{
    for (int n = 0; n < count; ++n) {
        const auto next = std::find_if(stations.begin(), stations.end(),
                                       [](const Station &s) { return !s.connected; });
        // Asking for more spares than are left connects those there are, logs this once and stops.
        if (next == stations.end()) {
            log.note("connect: no spare module left (" + why + ")");
            return;
        }
        next->connected = true;
        next->module->powerUp();
        const Module &module = *next->module;
        // Counted after the new module is marked, so it is not among those left.
        const auto left = std::count_if(stations.begin(), stations.end(),
                                        [](const Station &s) { return !s.connected; });
        log.note(prefix(*next) + "joined the line (" + why + "): address " +
                 std::to_string(module.address()) + ", " + module.activeLine().text() + ", id " +
                 std::to_string(module.identifier()) + "; " + std::to_string(left) +
                 (left == 1 ? " spare" : " spares") + " left");
    }
}

void Simulator::applyControl(const std::string &text)
{
    std::string error;
    const auto command = ControlLine::parse(text, error);
    if (!command) {
        // A line that gives neither a command nor an error is passed over without a log entry.
        if (!error.empty())
            log.note("control: ignored " + quoted(text) + ": " + error);
        return;
    }
    // Handled before the choice of a module, as it concerns spares that are not on the line yet.
    if (command->kind == ControlLine::Kind::Connect) {
        connectNext(command->count, "control: " + command->text());
        return;
    }
    std::vector<Station *> present;
    for (Station &station : stations)
        if (station.connected)
            present.push_back(&station);
    std::vector<Station *> reached;
    // A named station reaches all connected modules with that address; without one the line must
    // have exactly one connected module, or the target would be unclear.
    for (Station *station : present)
        if (command->station ? station->module->address() == *command->station
                             : present.size() == 1)
            reached.push_back(station);
    if (reached.empty()) {
        log.note("control: ignored " + quoted(text) + ": " +
                 (command->station ? "no module at station " + std::to_string(*command->station)
                                   : std::string("several modules: the station first")));
        return;
    }
    for (Station *station : reached) {
        // Commands count channels from 1, the module from 0: channel 3 becomes index 2.
        station->module->apply(command->channel - 1, command->value, command->unit);
        log.note(prefix(*station) + "control: " + command->text());
    }
}

std::string Simulator::prefix(const Station &station) const
{
    if (stations.size() < 2)
        return {};
    // The place comes from the element's position in memory, so the argument must be an element of
    // stations itself, never a copy. The third element has offset 2 and reads "module 3: ".
    const auto place = static_cast<std::size_t>(&station - stations.data()) + 1;
    return "module " + std::to_string(place) + ": ";
}

void Simulator::noteChanges(const Station &station, const LineSettings &storedBefore,
                            int addressBefore)
{
    const Module &module = *station.module;
    if (module.address() != addressBefore)
        log.note(prefix(station) + "station address now " + std::to_string(module.address()));
    if (!(module.storedLine() == storedBefore)) {
        // Equal settings are already in force; otherwise the running line keeps its old ones until
        // powerUp. handleFrame calls this before a restart, so the two log lines appear in that
        // order.
        if (module.storedLine() == module.activeLine())
            log.note(prefix(station) + "line settings now " + module.activeLine().text());
        else
            log.note(prefix(station) + "line settings " + module.storedLine().text() +
                     " take effect at restart");
    }
}

// Waits until ms on the steady clock, to the sub-millisecond. False when a stop came first.
bool Simulator::waitUntil(double ms)
{
    // The flag is looked at before the time, so a stop gives false even when the moment has
    // passed. The time left is measured anew each round, so a sleep cut short by a signal does no
    // harm.
    while (!*stopFlag) {
        const double left = ms - steadyMs();
        if (left <= 0)
            return true;
        // Short steps, so that a stop signal ends a long gap soon.
        const timespec step = span(std::min(left, StopCheckMs));
        ::nanosleep(&step, nullptr);
    }
    return false;
}

bool Simulator::writeAll(const Bytes &bytes)
{
    // A write may take just part of the bytes; done marks where the next one continues. False
    // means a write error, a stop or a stalled peer, and the bytes before done may already be out.
    std::size_t done = 0;
    double lastProgress = now();
    while (done < bytes.size()) {
        const ssize_t n = ::write(line.outputFd(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            lastProgress = now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            log.note(std::string("write failed: ") + std::strerror(errno));
            return false;
        }
        if (*stopFlag)
            return false;
        if (now() - lastProgress > StalledWriteSeconds) {
            log.note("the peer stopped reading; " + std::to_string(bytes.size() - done) +
                     " bytes not sent");
            return false;
        }
        // Waits at most 100 ms for room, so the stop flag and the stall limit are checked again
        // soon even if the peer reads nothing.
        pollfd p{line.outputFd(), POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return true;
}
