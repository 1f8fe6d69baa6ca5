#include "Simulator.h"

#include "HexLog.h"
#include "Line.h"
#include "SimOptions.h"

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

std::string peerText(const Line::PeerLine &peer)
{
    return std::to_string(peer.rate) + " baud, " +
           (peer.twoStopBits ? "2 stop bits" : "1 stop bit");
}
} // namespace

Simulator::Simulator(const SimOptions &options, std::uint64_t seed, Line &line, HexLog &log)
    : options(options), line(line), log(log), module(options, seed, now()), slave(module),
      faults(options, seed), poweredFrom(now() + options.powerUpAfterMs / 1000.0)
{
    if (options.powerUpAfterMs > 0)
        module.powerUp(poweredFrom);
}

double Simulator::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Simulator::run(const volatile std::sig_atomic_t &stop)
{
    stopFlag = &stop;
    Bytes frame;
    std::size_t received = 0; // bytes of the frame, also those past MaxFrame that were not kept
    std::uint8_t chunk[4096];
    while (!stop) {
        pollfd p{line.inputFd(), POLLIN, 0};
        const int rc = ::poll(&p, 1, frame.empty() && received == 0 ? IdlePollMs : FrameGapMs);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            log.note(std::string("poll failed: ") + std::strerror(errno));
            return 1;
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
    const ModbusSlave::Inspection inspection = slave.inspect(frame);
    if (inspection.verdict == ModbusSlave::Verdict::Drop) {
        log.frame("rx", frame, "dropped: " + inspection.note);
        return;
    }
    if (inspection.verdict == ModbusSlave::Verdict::Ignore) {
        log.frame("rx", frame, "ignored: " + inspection.note);
        return;
    }
    const LineSettings own = module.activeLine();
    const auto peer = line.peerLine();
    if (line.carriesLineSettings() &&
        (!peer || peer->rate != own.rate() || peer->twoStopBits != own.twoStopBits())) {
        log.frame("rx", frame,
                  "not answered: peer at " + (peer ? peerText(*peer) : std::string("?")) +
                      ", module at " + own.text());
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
    const LineSettings storedBefore = module.storedLine();
    const int addressBefore = module.address();
    const ModbusSlave::Reply reply = faulty && faults.exceptionCode() != 0
                                         ? slave.exception(frame, faults.exceptionCode())
                                         : slave.answer(frame, now());
    if (reply.bytes.empty()) {
        log.note("libmodbus composed no reply");
        return;
    }
    transmit(frame, reply, faulty);
    noteChanges(storedBefore, addressBefore);
    if (reply.restart && !*stopFlag) {
        module.powerUp(now());
        log.note("restart: " + module.activeLine().text() + ", address " +
                 std::to_string(module.address()));
    }
}

void Simulator::transmit(const Bytes &request, const ModbusSlave::Reply &reply, bool faulty)
{
    // The module answers after the request and its reply would have crossed the wire.
    const LineSettings own = module.activeLine();
    const double msPerByte = own.bitsPerByte() * 1000.0 / own.rate();
    std::size_t onWire = request.size();
    if (!faulty || !faults.floods())
        onWire += reply.bytes.size() + (faulty ? faults.noiseBytes() : 0);
    const int firstPause =
        static_cast<int>(std::ceil(static_cast<double>(onWire) * msPerByte)) + options.turnaroundMs;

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

void Simulator::noteChanges(const LineSettings &storedBefore, int addressBefore)
{
    if (module.address() != addressBefore)
        log.note("station address now " + std::to_string(module.address()));
    if (!(module.storedLine() == storedBefore)) {
        if (module.storedLine() == module.activeLine())
            log.note("line settings now " + module.activeLine().text());
        else
            log.note("line settings " + module.storedLine().text() + " take effect at restart");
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
