#include "Simulator.h"

#include "ControlPipe.h"
#include "HexLog.h"
#include "Line.h"
#include "SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int IdlePollMs = 200;
constexpr int NoPeerPauseMs = 50;
constexpr double StalledWriteSeconds = 2.0;

// A line as the log quotes it: printable, and not too long.
std::string quoted(const std::string &text)
{
    constexpr std::size_t Limit = 80;
    std::string result = "'";
    for (const char c : text.substr(0, Limit))
        result += c >= ' ' && c <= '~' ? c : '?';
    return result + (text.size() > Limit ? "...'" : "'");
}

std::string peerText(const Line::PeerLine &peer)
{
    return std::to_string(peer.rate) + " baud, " +
           (peer.twoStopBits ? "2 stop bits" : "1 stop bit");
}
} // namespace

Simulator::Simulator(const SimOptions &options, std::uint64_t seed, Line &line, HexLog &log,
                     const SimClock &clock)
    : options(options), clock(clock), line(line), log(log), faults(options, seed),
      poweredFrom(now() + options.powerUpAfterMs / 1000.0)
{
    if (options.stations.empty())
        stations.push_back(
            {std::make_unique<Module>(options, seed, clock), nullptr, options.turnaroundMs});
    for (std::size_t n = 0; n < options.stations.size(); ++n) {
        const SimOptions::Station &s = options.stations[n];
        SimOptions own = options;
        own.address = s.address;
        own.line.baudPosition = s.baudPosition.value_or(options.line.baudPosition);
        own.line.stopPosition = s.stopPosition.value_or(options.line.stopPosition);
        own.line.parityPosition = s.parityPosition.value_or(options.line.parityPosition);
        own.identifier = s.identifier;
        if (s.inputTypes)
            own.inputTypes = s.inputTypes;
        // Modules of one seed would share their identifier and signals.
        stations.push_back({std::make_unique<Module>(own, s.seed.value_or(seed + n), clock),
                            nullptr, s.turnaroundMs.value_or(options.turnaroundMs)});
    }
    for (Station &station : stations) {
        station.slave = std::make_unique<ModbusSlave>(*station.module);
        if (options.powerUpAfterMs > 0)
            station.module->powerUp(poweredFrom);
    }
}

bool Simulator::isReady() const
{
    for (const Station &station : stations)
        if (!station.slave->isReady())
            return false;
    return true;
}

int Simulator::run(const volatile std::sig_atomic_t &stop)
{
    stopFlag = &stop;
    Bytes frame;
    std::size_t received = 0; // bytes of the frame, also those past MaxFrame that were not kept
    std::uint8_t chunk[4096];
    auto lastByte = std::chrono::steady_clock::now();
    while (!stop) {
        // A frame ends at a pause of the line, whatever comes through the control pipe meanwhile.
        int timeout = IdlePollMs;
        if (received > 0) {
            const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - lastByte);
            timeout = std::max(0, FrameGapMs - static_cast<int>(quiet.count()));
        }
        pollfd polled[2] = {{line.inputFd(), POLLIN, 0}, {control ? control->fd() : -1, POLLIN, 0}};
        const int rc = ::poll(polled, control ? 2 : 1, timeout);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            log.note(std::string("poll failed: ") + std::strerror(errno));
            return 1;
        }
        const pollfd &p = polled[0];
        if (control && (polled[1].revents & POLLIN)) {
            for (const std::string &text : control->takeLines())
                applyControl(text);
            if (p.revents == 0)
                continue;
        }
        if (rc == 0) {
            if (received > 0)
                handleFrame(frame, received);
            frame.clear();
            received = 0;
            continue;
        }
        if (!(p.revents & POLLIN)) {
            // Nobody holds the device open: the master side reports a hang-up until someone does.
            pause(NoPeerPauseMs);
            continue;
        }
        for (;;) {
            const ssize_t n = line.read(chunk, sizeof chunk);
            if (n > 0) {
                lastByte = std::chrono::steady_clock::now();
                received += static_cast<std::size_t>(n);
                const std::size_t room = ModbusSlave::MaxFrame + 1 - frame.size();
                frame.insert(frame.end(), chunk, chunk + std::min(room, std::size_t(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EIO)
                pause(NoPeerPauseMs);
            break; // EAGAIN: all read for now
        }
        if (options.frameEndByLength && received == frame.size() &&
            ModbusSlave::isWholeRequest(frame)) {
            handleFrame(frame, received);
            frame.clear();
            received = 0;
        }
    }
    return 0;
}

void Simulator::handleFrame(const Bytes &frame, std::size_t received)
{
    if (received > frame.size()) {
        log.frame("rx", frame,
                  "dropped: " + std::to_string(received) + " bytes, longer than a Modbus frame");
        return;
    }
    if (now() < poweredFrom) {
        log.frame("rx", frame, "not answered: the module is off (--power-up-after)");
        return;
    }
    // The modules the frame is for; when none, why not (a bad frame before another station).
    std::vector<Station *> addressed;
    std::optional<ModbusSlave::Inspection> refusal;
    for (Station &station : stations) {
        const ModbusSlave::Inspection inspection = station.slave->inspect(frame);
        if (inspection.verdict == ModbusSlave::Verdict::Answer)
            addressed.push_back(&station);
        else if (!refusal || (refusal->verdict != ModbusSlave::Verdict::Drop &&
                              inspection.verdict == ModbusSlave::Verdict::Drop))
            refusal = inspection;
    }
    if (addressed.empty()) {
        const bool dropped = refusal->verdict == ModbusSlave::Verdict::Drop;
        log.frame("rx", frame, (dropped ? "dropped: " : "ignored: ") + refusal->note);
        return;
    }
    // A gateway's line runs at the first module's settings.
    const LineSettings &first = stations.front().module->activeLine();
    const auto peer = line.carriesLineSettings()
                          ? line.peerLine()
                          : std::optional<Line::PeerLine>({first.rate(), first.twoStopBits()});
    std::vector<Station *> answering;
    std::string owns;
    for (Station *station : addressed) {
        const LineSettings &own = station->module->activeLine();
        if (peer && peer->rate == own.rate() && peer->twoStopBits == own.twoStopBits())
            answering.push_back(station);
        owns += (owns.empty() ? "" : ", ") + own.text();
    }
    if (answering.empty()) {
        log.frame("rx", frame,
                  "not answered: peer at " + (peer ? peerText(*peer) : std::string("?")) +
                      (addressed.size() > 1 ? ", modules at " : ", module at ") + owns);
        return;
    }
    log.frame("rx", frame);

    const bool faulty = faults.takeTurn();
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
    for (Station *station : answering) {
        Answer answer{station, station->module->storedLine(), station->module->address(), {}};
        answer.reply = faulty && faults.exceptionCode() != 0
                           ? station->slave->exception(frame, faults.exceptionCode())
                           : station->slave->answer(frame);
        if (answer.reply.bytes.empty())
            log.note(prefix(*station) + "libmodbus composed no reply");
        else
            answers.push_back(std::move(answer));
    }
    if (answers.empty())
        return;
    // Modules that answer at once drive the line together: a 0 bit of either wins, and the
    // peer sees one frame as long as the longest reply.
    ModbusSlave::Reply onLine = answers.front().reply;
    LineSettings slowest = answers.front().station->module->activeLine();
    int turnaround = answers.front().station->turnaroundMs;
    for (std::size_t n = 1; n < answers.size(); ++n) {
        turnaround = std::max(turnaround, answers[n].station->turnaroundMs);
        const Bytes &bytes = answers[n].reply.bytes;
        onLine.bytes.resize(std::max(onLine.bytes.size(), bytes.size()), 0xFF);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            onLine.bytes[i] &= bytes[i];
        const LineSettings &own = answers[n].station->module->activeLine();
        if (own.bitsPerByte() > slowest.bitsPerByte())
            slowest = own;
        onLine.note = "collision of " + std::to_string(answers.size()) + " modules";
    }
    if (answers.size() > 1 && line.dropsGarbledReplies() && !Crc16::checks(onLine.bytes))
        log.note(onLine.note + "; the gateway drops the garbled reply");
    else if (++answered == options.dropReply)
        log.note("no answer: carried out, its reply lost (--drop-reply)");
    else
        transmit(frame, onLine, faulty, slowest, turnaround);
    for (Answer &answer : answers) {
        noteChanges(*answer.station, answer.storedBefore, answer.addressBefore);
        if (answer.reply.restart && !*stopFlag) {
            Module &module = *answer.station->module;
            module.powerUp();
            log.note(prefix(*answer.station) + "restart: " + module.activeLine().text() +
                     ", address " + std::to_string(module.address()));
        }
    }
}

void Simulator::transmit(const Bytes &request, const ModbusSlave::Reply &reply, bool faulty,
                         const LineSettings &own, int turnaroundMs)
{
    // The module answers after the request and its reply would have crossed the wire.
    const double msPerByte = own.bitsPerByte() * 1000.0 / own.rate();
    std::size_t onWire = request.size();
    if (!faulty || !faults.floods())
        onWire += reply.bytes.size() + (faulty ? faults.noiseBytes() : 0);
    const int firstPause =
        static_cast<int>(std::ceil(static_cast<double>(onWire) * msPerByte)) + turnaroundMs;

    const Bytes bytes = line.encodeReply(reply.bytes, faulty && options.wrongTransaction);
    const std::vector<Faults::Piece> pieces =
        faulty ? faults.shape(bytes, firstPause) : std::vector<Faults::Piece>{{firstPause, bytes}};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pause(pieces[i].pauseMs))
            return;
        std::string note = reply.note;
        if (faulty && options.wrongTransaction)
            note += std::string(note.empty() ? "" : ", ") + "wrong transaction id";
        if (faulty) {
            note += note.empty() ? "" : ", ";
            note += "fault";
            if (pieces.size() > 1)
                note += ", part " + std::to_string(i + 1) + " of " + std::to_string(pieces.size());
        }
        const bool complete = writeAll(pieces[i].bytes);
        log.frame("tx", pieces[i].bytes, note);
        if (!complete)
            return;
    }
}

void Simulator::applyControl(const std::string &text)
{
    std::string error;
    const auto command = ControlLine::parse(text, error);
    if (!command) {
        if (!error.empty())
            log.note("control: ignored " + quoted(text) + ": " + error);
        return;
    }
    std::vector<Station *> reached;
    for (Station &station : stations)
        if (command->station ? station.module->address() == *command->station
                             : stations.size() == 1)
            reached.push_back(&station);
    if (reached.empty()) {
        log.note("control: ignored " + quoted(text) + ": " +
                 (command->station ? "no module at station " + std::to_string(*command->station)
                                   : std::string("several modules: the station first")));
        return;
    }
    for (Station *station : reached) {
        station->module->apply(command->channel - 1, command->value, command->unit);
        log.note(prefix(*station) + "control: " + command->text());
    }
}

std::string Simulator::prefix(const Station &station) const
{
    if (stations.size() < 2)
        return {};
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
        if (module.storedLine() == module.activeLine())
            log.note(prefix(station) + "line settings now " + module.activeLine().text());
        else
            log.note(prefix(station) + "line settings " + module.storedLine().text() +
                     " take effect at restart");
    }
}

bool Simulator::pause(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!*stopFlag) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        // Short steps, so that a stop signal ends a long gap soon.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
    return false;
}

bool Simulator::writeAll(const Bytes &bytes)
{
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
        pollfd p{line.outputFd(), POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return true;
}
