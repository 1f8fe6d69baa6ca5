/*
 * Plays a Modbus slave on the virtual line: the handler set in the constructor decodes a request,
 * changes or reads the registers and returns the reply with a fresh checksum. Channel registers
 * are computed at the moment of the read from the channel's settings and the virtual clock; other
 * registers come from a map. The handler keeps a pointer to the module, so the module must outlive
 * the line's use of it and stay in place.
 */
#include "CalibratedModule.h"

#include "ReplyFrames.h"
#include "device/RegisterMap.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int DelayMs = 10;

// Negative values travel as two's complement: -5 becomes 0xFFFB.
std::uint16_t word(long value)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
}

} // namespace

CalibratedModule::CalibratedModule(VirtualClock &clock, VirtualLine &line, int station)
    : clock(clock), station(station)
{
    registers[Device::Register::Identifier] = 4711;
    line.answerWith([this](const ByteArray &request) -> std::vector<VirtualLine::Piece> {
        ++requests;
        // A request for another station is counted but uses up no answer, because the test stops
        // before the decrement.
        if (request[0] != this->station || answers-- <= 0)
            return {};
        const int reg = request[2] * 256 + request[3];
        if (request[1] == Device::Function::WriteSingle) {
            const auto v = static_cast<std::int16_t>(request[4] * 256 + request[5]);
            const int ch = reg - Device::Register::Calibration;
            if (ch >= 0 && ch < 4) {
                channels[static_cast<std::size_t>(ch)].calibration = v;
                calibrationWrites.push_back(v);
            } else {
                registers[reg] = static_cast<std::uint16_t>(v);
            }
            // The value is already stored here, so a lost echo still leaves the write done.
            if (!echoesWrites)
                return {};
            return {
                {DelayMs, ReplyFrames::withCrc(ByteArray(request.begin(), request.begin() + 6))}};
        }
        if (request[1] != Device::Function::ReadHolding)
            return {};
        const int count = request[4] * 256 + request[5];
        ByteArray reply{request[0], 0x03, static_cast<std::uint8_t>(2 * count)};
        for (int r = reg; r < reg + count; ++r) {
            const std::uint16_t v = value(r);
            reply.push_back(static_cast<std::uint8_t>(v >> 8));
            reply.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
        // Flips the noise sign for the next read, after this reply is built: all channels of one
        // block share a sign. A read that starts at a later channel does not flip it.
        if (reg == Device::Register::ChannelValue)
            ++samples;
        return {{DelayMs, ReplyFrames::withCrc(reply)}};
    });
}

void CalibratedModule::apply(int channel, double f)
{
    Channel &c = channels[static_cast<std::size_t>(channel - 1)];
    // Must come first: fraction() works from the old applied value and time, so a step made
    // mid-settling starts where the reading stands.
    c.from = fraction(channel);
    c.applied = f;
    c.appliedAt = clock.now();
}

double CalibratedModule::fraction(int channel) const
{
    const Channel &c = channels[static_cast<std::size_t>(channel - 1)];
    if (c.settleMs <= 0)
        return c.applied;
    const double t = static_cast<double>(clock.now() - c.appliedAt);
    // From 0 to 1, one settleMs later the reading is at about 0.63.
    return c.applied + (c.from - c.applied) * std::exp(-t / c.settleMs);
}

std::uint16_t CalibratedModule::value(int reg)
{
    using namespace Device::Register;
    const auto at = [reg](std::uint16_t base) { return reg - base; };
    const auto in = [&](std::uint16_t base) { return at(base) >= 0 && at(base) < 4; };
    if (in(ChannelValue)) {
        const Channel &c = channels[static_cast<std::size_t>(at(ChannelValue))];
        // The power is taken of the size and the sign put back, since a negative base with a
        // fractional power gives NaN.
        const double trim =
            std::copysign(std::pow(std::abs(c.calibration), c.trimPower), c.calibration);
        const double gain = 1 + (trim + c.hiddenError) / 1000.0;
        const double noise = samples % 2 == 0 ? c.noise : -c.noise;
        const double reading =
            c.lower + (c.upper - c.lower) * fraction(at(ChannelValue) + 1) * gain + noise;
        // Registers hold tenths: range 0 to 100, half applied, calibration 0 and hidden error 20
        // give gain 1.02, reading 51.0, register 510.
        return word(std::lround(reading * 10));
    }
    if (in(RawValue))
        return static_cast<std::uint16_t>(std::lround(fraction(at(RawValue) + 1) * 4000));
    if (in(AnalogType))
        return static_cast<std::uint16_t>(channels[static_cast<std::size_t>(at(AnalogType))].type);
    if (in(UpperLimit))
        return word(std::lround(channels[static_cast<std::size_t>(at(UpperLimit))].upper * 10));
    if (in(LowerLimit))
        return word(std::lround(channels[static_cast<std::size_t>(at(LowerLimit))].lower * 10));
    if (in(Calibration))
        return word(channels[static_cast<std::size_t>(at(Calibration))].calibration);
    const auto it = registers.find(reg);
    return it == registers.end() ? 0 : it->second;
}
