/*
 * Puts simulated modules behind a virtual serial line. The constructor hooks into the line; each
 * request then goes through answer(), which records it and collects a reply from every module able
 * to hear it. The hook merges those replies into one piece, delayed by the time the bytes need on
 * the wire. Modules are named by the index add() returns, which stays valid because none is ever
 * removed.
 */
#include "SimModuleLine.h"

#include "ModbusSlave.h"
#include "Module.h"
#include "SimOptions.h"
#include "serial/Global.h"

#include <algorithm>
#include <cmath>

namespace
{

// The virtual clock in seconds, for the module's reset window and signals.
class SecondsOf : public SimClock
{
public:
    explicit SecondsOf(const VirtualClock &clock) : clock(clock) {}
    double now() const override { return static_cast<double>(clock.now()) / 1000.0; }

private:
    const VirtualClock &clock;
};

constexpr int TurnaroundMs = 3;

// The rate of the serial library's baud code.
unsigned rateOfCode(int code)
{
    for (const unsigned rate : LineSettings::Rates)
        if (Global::GetBaudCode(static_cast<int>(rate)) == code)
            return rate;
    return 0;
}

} // namespace

// Each part is built on the one before it, so the order matters for destruction. Holding them by
// pointer keeps their addresses fixed when the vector grows.
struct SimModuleLine::Entry {
    std::unique_ptr<SecondsOf> seconds;
    std::unique_ptr<Module> module;
    std::unique_ptr<ModbusSlave> slave;
    bool connected = true;
    bool deadAfterRestart = false;
    // Nothing clears this again, neither connect() nor powerUp().
    bool dead = false;
};

SimModuleLine::SimModuleLine(VirtualClock &clock, VirtualLine &line, FakeSerialLibrary &serial,
                             int port)
    : clock(clock), serial(serial), port(port)
{
    // The hook keeps this, so the object must outlive the line's use of it. The port's rate is
    // read anew for each request.
    line.answerWith([this](const ByteArray &request) {
        std::vector<VirtualLine::Piece> pieces;
        const unsigned rate = rateOfCode(this->serial.port(this->port).baudCode);
        std::vector<ByteArray> replies = answer(request);
        if (replies.empty())
            return pieces;
        ByteArray onLine = replies.front();
        for (const ByteArray &other : replies) {
            // 0xFF leaves a byte unchanged under AND, so the tail of a longer reply survives: 01
            // 03 with 02 03 04 gives 00 03 04.
            onLine.resize(std::max(onLine.size(), other.size()), 0xFF);
            for (std::size_t i = 0; i < other.size(); ++i)
                onLine[i] &= other[i];
        }
        // Ten bit times a byte. At 9600, 8 bytes out and 15 back take 23.96 ms, rounded up to 24,
        // plus 3 for the turnaround.
        const double msPerByte = 10.0 * 1000.0 / rate;
        const auto wire = static_cast<std::int64_t>(
            std::ceil(static_cast<double>(request.size() + onLine.size()) * msPerByte));
        pieces.push_back({wire + TurnaroundMs, onLine});
        return pieces;
    });
}

// Defined here, where Entry is a complete type.
SimModuleLine::~SimModuleLine() = default;

std::size_t SimModuleLine::add(const Spec &spec)
{
    Entry entry;
    entry.seconds = std::make_unique<SecondsOf>(clock);
    SimOptions options;
    options.address = spec.address;
    options.line.baudPosition = LineSettings::positionOfRate(static_cast<unsigned>(spec.baud));
    options.identifier = spec.id;
    options.still = true;
    entry.module = std::make_unique<Module>(options, spec.id, *entry.seconds);
    entry.slave = std::make_unique<ModbusSlave>(*entry.module);
    entry.connected = spec.connected;
    entry.deadAfterRestart = spec.deadAfterRestart;
    modules.push_back(std::move(entry));
    return modules.size() - 1;
}

void SimModuleLine::connect(std::size_t index)
{
    modules[index].connected = true;
}

const Module &SimModuleLine::module(std::size_t index) const
{
    return *modules[index].module;
}

void SimModuleLine::powerUp(std::size_t index)
{
    modules[index].module->powerUp();
}

int SimModuleLine::rateOf(std::size_t index) const
{
    return static_cast<int>(modules[index].module->activeLine().rate());
}

std::vector<ByteArray> SimModuleLine::answer(const ByteArray &request)
{
    requests.push_back({clock.now(), request});
    std::vector<ByteArray> replies;
    const unsigned rate = rateOfCode(serial.port(port).baudCode);
    const Bytes frame(request.begin(), request.end());
    for (Entry &entry : modules) {
        if (!entry.connected || entry.dead || entry.module->activeLine().rate() != rate ||
            entry.slave->inspect(frame).verdict != ModbusSlave::Verdict::Answer)
            continue;
        const ModbusSlave::Reply reply = entry.slave->answer(frame);
        // Counted per answering module: a write that two modules answer adds 2.
        if (request.size() > 1 && (request[1] == 0x06 || request[1] == 0x10))
            ++writes;
        replies.emplace_back(reply.bytes.begin(), reply.bytes.end());
        // The reply is already copied, so it still goes out when the module is dead afterwards.
        if (reply.restart) {
            entry.module->powerUp();
            entry.dead = entry.deadAfterRestart;
        }
    }
    return replies;
}
