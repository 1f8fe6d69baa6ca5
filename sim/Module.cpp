/*
 * Answers reads and writes of a module's registers from a configuration, a seed and a clock. A
 * request goes through checkRead or checkWrite first, because read and write themselves report no
 * errors. A channel's reading starts as the drifting or applied signal, becomes a share of its
 * input range with error and noise added, and is then scaled by raw12 or raw16; physical builds on
 * raw12. Readings are computed at the moment of the read and not stored. Line settings are held
 * twice: register writes change the stored set, and powerUp copies it to the active one.
 */
#include "Module.h"

#include "SimOptions.h"
#include "buildconfig.h"

#include <algorithm>
#include <cmath>

namespace
{

namespace Reg
{
constexpr int Raw = 0x0000; // 0000-0007, read with 03 and 04
constexpr int RawCount = 8;
constexpr int Address = 0x001E;
constexpr int Baud = 0x001F;
constexpr int Temperature = 0x0020;
constexpr int Identifier = 0x0021;
constexpr int Stop = 0x0022;
constexpr int Parity = 0x0023;
constexpr int Reset = 0x0024;
constexpr int Restart = 0x0025;
constexpr int Value = 0x0028; // 0028-002F, CH1..CH8
constexpr int ValueCount = 8;
constexpr int Upper = 0x003C;
constexpr int Lower = 0x0050;
constexpr int Calibration = 0x00B4;
constexpr int InputType = 0x00C8;
constexpr int SensorType = 0x00DC;
constexpr int Enable = 0x0258; // 0258-025F
constexpr int EnableCount = 8;
} // namespace Reg

// A run of consecutive registers under one access rule. Registers in the gaps between blocks do
// not exist for the checks.
struct Block {
    int start;
    int count;
    bool writable;
};

// Every register the module has. Function 04 reaches only the raw values.
constexpr Block Blocks[] = {
    {Reg::Raw, Reg::RawCount, false},
    {Reg::Address, 2, true},
    {Reg::Temperature, 2, false},
    {Reg::Stop, 4, true},
    {Reg::Value, Reg::ValueCount, false},
    {Reg::Upper, 4, true},
    {Reg::Lower, 4, true},
    {Reg::Calibration, 4, true},
    {Reg::InputType, 4, true},
    {Reg::SensorType, 1, true},
    {Reg::Enable, Reg::EnableCount, true},
};

// The end of a block is exclusive: start 001E with count 2 covers 001E and 001F, not 0020. The
// result points into the constant table, or is null for a register in a gap.
const Block *blockOf(int reg)
{
    for (const Block &block : Blocks) {
        if (reg >= block.start && reg < block.start + block.count)
            return &block;
    }
    return nullptr;
}

bool inBlock(int reg, int start, int count)
{
    return reg >= start && reg < start + count;
}

// The codes 02 to 0F hex between the two groups are refused, as is everything from 18 hex up.
bool isSensorTypeCode(std::uint16_t code)
{
    return code == 0x00 || code == 0x01 || (code >= 0x10 && code <= 0x17);
}

// Clamping before the narrowing makes a value too large saturate instead of wrapping to the other
// sign: 40000 becomes 32767. Negative values go out in two's complement, so -1 is FFFF hex.
std::uint16_t word(long value)
{
    return static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::clamp(value, -32768L, 32767L)));
}

// An input type's signal range, by its position in Analog_type1. A live-zero input reads open
// below openBelow.
struct Range {
    ControlLine::Unit unit;
    double bottom;
    // The span, not the top: 6 V on 2~10V is (6 - 2) / 8 = 0.5 of the range.
    double width;
    // In the input's unit. The -1 of the ranges that start at zero keeps a signal of 0 from
    // counting as open.
    double openBelow;
};
// Indexed directly by a channel's inputType, so the order here must match the register's values 0
// to 3.
constexpr Range Ranges[] = {
    {ControlLine::Unit::Volt, 0, 10, -1},        // 0~10V
    {ControlLine::Unit::Volt, 2, 8, 0.5},        // 2~10V
    {ControlLine::Unit::MilliAmpere, 0, 20, -1}, // 0~20mA
    {ControlLine::Unit::MilliAmpere, 4, 16, 1},  // 4~20mA
};

// A new noise draw for each conversion.
constexpr double ConversionSeconds = 0.01;

// splitmix64: a well-mixed number from any other.
std::uint64_t mixed(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The options count channels from 1, the arrays from 0. A 0 in the options becomes -1, the key
// under which temperature() looks for its error.
std::set<int> zeroBased(const std::set<int> &channels)
{
    std::set<int> result;
    for (int channel : channels)
        result.insert(channel - 1);
    return result;
}

} // namespace

// The clock is held by reference and must outlive the module. Members are initialised in the order
// the header declares them, so clock has to stay before startTime, and startTime before
// powerUpTime. Without a given identifier, the top 16 bits of the multiplied seed serve, so that
// one seed gives one identifier.
Module::Module(const SimOptions &options, std::uint64_t seed, const SimClock &clock)
    : clock(clock), inputs(seed, options.still), startTime(clock.now()), powerUpTime(startTime),
      stationAddress(options.address), stored(options.line), active(options.line),
      id(options.identifier.value_or(
          static_cast<std::uint16_t>((seed * 0x9E3779B97F4A7C15ULL) >> 48))),
      channels{{{3, 1000, 0, 0}, {0, 500, 0, 0}, {1, 800, -200, 0}, {2, 16000, 0, 0}}},
      raw16OnFunction3(options.raw16), forgetWrites(options.forgetWrites),
      openChannels(zeroBased(options.openChannels)), overChannels(zeroBased(options.overChannels)),
      errorChannels(zeroBased(options.errorChannels)), errorBlinkS(options.errorBlinkS),
      settleSeconds(options.settleMs / 1000.0), noiseShare(options.signalNoisePct / 100.0),
      noiseSeed(mixed(seed ^ 0x6e6f697365ULL))
{
    for (std::size_t n = 0; n < errorAtShare.size(); ++n)
        errorAtShare[n] = options.errorAtPct[n] / 100.0;
    if (options.inputTypes)
        for (std::size_t n = 0; n < channels.size(); ++n)
            channels[n].inputType = (*options.inputTypes)[n];
}

// startTime stays as it was, so the drifting signals and the noise run on across a restart. The
// station address has no stored twin: a write to it counts at once.
void Module::powerUp(double at)
{
    powerUpTime = at;
    active = stored;
}

// One missing register refuses the whole range: two registers from 0025 fail because 0026 is in no
// block. A range may span adjoining blocks, as 001E to 0025 does. With a count of 0 the loop does
// not run and the result is Ok.
Module::Access Module::checkRead(int function, int start, int count) const
{
    for (int reg = start; reg < start + count; ++reg) {
        if (function == 0x04 ? !inBlock(reg, Reg::Raw, Reg::RawCount) : !blockOf(reg))
            return Access::IllegalAddress;
    }
    return Access::Ok;
}

// Addresses are checked in a pass of their own, so a bad address anywhere outranks a bad value
// before it. Three values from 001E give IllegalAddress for the read-only 0020, even when the
// first is a station address of 0.
Module::Access Module::checkWrite(int start, const std::vector<std::uint16_t> &values) const
{
    const double now = clock.now();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int reg = start + static_cast<int>(i);
        const Block *block = blockOf(reg);
        if (!block || !block->writable)
            return Access::IllegalAddress;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Access access = checkValue(start + static_cast<int>(i), values[i], now);
        if (access != Access::Ok)
            return access;
    }
    return Access::Ok;
}

// Registers without a branch here, such as the limits, take any 16 bits. The calibration is judged
// as a signed number: FF80 hex is -128 and passes, 0080 hex is 128 and fails. The input type must
// stay within 3 because it later indexes Ranges without a check.
Module::Access Module::checkValue(int reg, std::uint16_t value, double now) const
{
    bool ok = true;
    if (reg == Reg::Address)
        ok = value >= 1 && value <= 255;
    else if (reg == Reg::Baud)
        ok = value < LineSettings::BaudPositions;
    else if (reg == Reg::Stop)
        ok = value < LineSettings::StopPositions;
    else if (reg == Reg::Parity)
        ok = value < LineSettings::ParityPositions;
    else if (reg == Reg::Reset)
        ok = value == BuildConfig::ResetKey && now - powerUpTime <= ResetWindowSeconds;
    else if (reg == Reg::Restart)
        ok = value == BuildConfig::RestartKey;
    else if (inBlock(reg, Reg::Calibration, Channels))
        ok = static_cast<std::int16_t>(value) >= -128 && static_cast<std::int16_t>(value) <= 127;
    else if (inBlock(reg, Reg::InputType, Channels))
        ok = value <= 3;
    else if (reg == Reg::SensorType)
        ok = isSensorTypeCode(value);
    else if (inBlock(reg, Reg::Enable, Reg::EnableCount))
        ok = value <= 1;
    return ok ? Access::Ok : Access::IllegalValue;
}

// Values take effect in register order, so a later one can undo an earlier one: in a write of 0022
// to 0024, the reset key replaces the stop and parity positions just stored. A restart is only
// reported; the active line settings change when powerUp is called.
bool Module::write(int start, const std::vector<std::uint16_t> &values)
{
    bool restart = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int reg = start + static_cast<int>(i);
        const std::uint16_t value = values[i];
        const auto signedValue = static_cast<std::int16_t>(value);
        // The keys still work while settings are dropped. The return value gives no sign of a
        // dropped setting.
        if (forgetWrites && reg != Reg::Reset && reg != Reg::Restart)
            continue;
        if (reg == Reg::Address) {
            stationAddress = value;
        } else if (reg == Reg::Baud) {
            stored.baudPosition = value;
        } else if (reg == Reg::Stop) {
            stored.stopPosition = value;
        } else if (reg == Reg::Parity) {
            stored.parityPosition = value;
        } else if (reg == Reg::Reset) {
            // Unlike a write to the line registers, a reset changes the active settings at once.
            // Limits, calibration, input types and enables keep their values.
            stored = LineSettings{};
            active = stored;
            stationAddress = 1;
        } else if (reg == Reg::Restart) {
            restart = true;
        } else if (inBlock(reg, Reg::Upper, Channels)) {
            channels[static_cast<std::size_t>(reg - Reg::Upper)].upper = signedValue;
        } else if (inBlock(reg, Reg::Lower, Channels)) {
            channels[static_cast<std::size_t>(reg - Reg::Lower)].lower = signedValue;
        } else if (inBlock(reg, Reg::Calibration, Channels)) {
            channels[static_cast<std::size_t>(reg - Reg::Calibration)].calibration = signedValue;
        } else if (inBlock(reg, Reg::InputType, Channels)) {
            channels[static_cast<std::size_t>(reg - Reg::InputType)].inputType = value;
        } else if (reg == Reg::SensorType) {
            sensorType = value;
        } else if (inBlock(reg, Reg::Enable, Reg::EnableCount)) {
            enables[static_cast<std::size_t>(reg - Reg::Enable)] = value;
        }
    }
    return restart;
}

std::uint16_t Module::read(int function, int reg) const
{
    const double now = clock.now();
    if (inBlock(reg, Reg::Raw, Reg::RawCount)) {
        const int channel = reg - Reg::Raw;
        if (function == 0x04)
            return raw16(channel, false, now);
        return raw16OnFunction3 ? raw16(channel, true, now) : raw12(channel, now);
    }
    if (inBlock(reg, Reg::Value, Reg::ValueCount))
        return physical(reg - Reg::Value, now);
    if (inBlock(reg, Reg::Upper, Channels))
        return static_cast<std::uint16_t>(
            channels[static_cast<std::size_t>(reg - Reg::Upper)].upper);
    if (inBlock(reg, Reg::Lower, Channels))
        return static_cast<std::uint16_t>(
            channels[static_cast<std::size_t>(reg - Reg::Lower)].lower);
    if (inBlock(reg, Reg::Calibration, Channels))
        return static_cast<std::uint16_t>(
            channels[static_cast<std::size_t>(reg - Reg::Calibration)].calibration);
    if (inBlock(reg, Reg::InputType, Channels))
        return static_cast<std::uint16_t>(
            channels[static_cast<std::size_t>(reg - Reg::InputType)].inputType);
    if (inBlock(reg, Reg::Enable, Reg::EnableCount))
        return enables[static_cast<std::size_t>(reg - Reg::Enable)];
    switch (reg) {
    case Reg::Address:
        return static_cast<std::uint16_t>(stationAddress);
    case Reg::Baud:
        // The stored position, so a master reads back what it wrote even before a restart makes it
        // active.
        return static_cast<std::uint16_t>(stored.baudPosition);
    case Reg::Temperature:
        return temperature(now);
    case Reg::Identifier:
        return id;
    case Reg::Stop:
        return static_cast<std::uint16_t>(stored.stopPosition);
    case Reg::Parity:
        return static_cast<std::uint16_t>(stored.parityPosition);
    case Reg::SensorType:
        return sensorType;
    default:
        return 0; // the two key registers read as 0
    }
}

void Module::apply(int channel, double value, ControlLine::Unit unit)
{
    const double now = clock.now();
    // Taken before the assignment below replaces the old signal, so that settling starts from what
    // the input shows now. After a signal in the other unit it starts from 0. The channel indexes
    // the arrays unchecked and must be 0 to 3.
    const double from = signalIn(channel, unit, now);
    applied[static_cast<std::size_t>(channel)] =
        Applied{unit, SettlingSignal(from, value, now, settleSeconds)};
}

// The signal at the input in unit: what was applied, or the drifting signal on its input type's
// range; none (0) in the other unit.
double Module::signalIn(int channel, ControlLine::Unit unit, double now) const
{
    const auto n = static_cast<std::size_t>(channel);
    // Once a signal has been applied, the channel does not go back to drifting; another apply only
    // replaces the signal.
    if (applied[n])
        return applied[n]->unit == unit ? applied[n]->signal.at(now) : 0.0;
    const Range &range = Ranges[channels[n].inputType];
    if (range.unit != unit)
        return 0.0;
    // On 4~20mA a fraction of 0.25 gives 4 + 16 * 0.25 = 8 mA.
    return range.bottom + range.width * inputs.fraction(channel, since(now));
}

// What the converter makes of the input: its share of the input type's range, with the channel's
// error and the noise.
double Module::share(int channel, double now) const
{
    const auto n = static_cast<std::size_t>(channel);
    double f = inputs.fraction(channel, since(now));
    if (applied[n]) {
        const Range &range = Ranges[channels[n].inputType];
        f = (signalIn(channel, range.unit, now) - range.bottom) / range.width;
    }
    // The error grows with the signal: 2 percent turns 0.5 into 0.51 and leaves 0 alone. The noise
    // is added on top at the same size anywhere in the range. The result may lie below 0 or above
    // 1; the raw scales limit it.
    return f * (1.0 + errorAtShare[n]) + noise(channel, now);
}

// Only an applied signal can read open here. One in the wrong unit counts as 0, so a voltage on a
// 4~20mA input is open, since 0 is below 1.
bool Module::signalOpen(int channel, double now) const
{
    const auto n = static_cast<std::size_t>(channel);
    const Range &range = Ranges[channels[n].inputType];
    return applied[n] && signalIn(channel, range.unit, now) < range.openBelow;
}

// Uniform within the noise share either way, the same for a conversion, from the seed.
double Module::noise(int channel, double now) const
{
    if (noiseShare <= 0)
        return 0.0;
    // Reads within the same 10 ms share a number and so a draw: 0.034 s falls in conversion 3.
    // This keeps the raw and the physical value of one moment consistent.
    const auto conversion = static_cast<std::uint64_t>(std::floor(since(now) / ConversionSeconds));
    // Each pair of conversion and channel gets its own number: with four channels, conversion 3 of
    // channel 2 is 14.
    const std::uint64_t draw =
        mixed(noiseSeed ^ mixed(conversion * Channels + static_cast<std::uint64_t>(channel)));
    // A double holds 53 bits exactly, so the top 53 bits of the draw give a value from 0 up to but
    // not including 1.
    const double unit = static_cast<double>(draw >> 11) / static_cast<double>(1ULL << 53);
    return noiseShare * (2.0 * unit - 1.0);
}

bool Module::liveZero(int channel) const
{
    const int type = channels[static_cast<std::size_t>(channel)].inputType;
    return type == 1 || type == 3; // 2~10V, 4~20mA
}

// 12-bit scale: 0-4000 full scale, 4095 over range from 4094 up; 4094 open circuit on the
// live-zero types. An open 0~10V or 0~20mA input simply reads 0.
std::uint16_t Module::raw12(int channel, double now) const
{
    // The bound comes first because the raw registers outnumber the channels: those beyond the
    // last channel read 0 even when enabled.
    if (channel >= Channels || !enables[static_cast<std::size_t>(channel)])
        return 0;
    // The forced states outrank the signal, and open outranks over when a channel is in both sets.
    if (openChannels.count(channel))
        return liveZero(channel) ? 4094 : 0;
    if (overChannels.count(channel))
        return 4095;
    if (signalOpen(channel, now))
        return 4094;
    const long counts = std::lround(4000.0 * share(channel, now));
    // A computed 4094 is raised to 4095 so that it cannot pass for the open-circuit code. A share
    // of 1.02 still reads 4080; negative counts become 0.
    return static_cast<std::uint16_t>(counts >= 4094 ? 4095 : std::max(0L, counts));
}

// The two 16-bit scales. Protocol 1 is offset binary (zero at 32767) on its bipolar rows,
// the positions 0 and 2 of a KT40 input type; protocol 2 and the other rows run 0-65535.
std::uint16_t Module::raw16(int channel, bool protocol1, double now) const
{
    if (channel >= Channels || !enables[static_cast<std::size_t>(channel)])
        return 0;
    // On the offset scale this differs from a signal of zero, which reads 32767.
    if (openChannels.count(channel))
        return 0;
    if (overChannels.count(channel))
        return 65535;
    if (signalOpen(channel, now))
        return 0;
    // Unlike raw12, this scale has no over-range code: a signal past the top stays at full scale.
    const double f = std::clamp(share(channel, now), 0.0, 1.0);
    const int type = channels[static_cast<std::size_t>(channel)].inputType;
    // A share of 0.5 gives 32767 + 16384 = 49151, and 1 gives 65535. The lower half of the scale
    // stays unused because the share is not negative.
    if (protocol1 && (type == 0 || type == 2))
        return static_cast<std::uint16_t>(std::min(65535L, 32767L + std::lround(f * 32768.0)));
    return static_cast<std::uint16_t>(std::lround(f * 65535.0));
}

// Signed tenths between the lower and the upper limit; the calibration c (-128..127) corrects the
// span by c tenths of a percent. F800 hex (error) for an open or over-range live-zero input.
std::uint16_t Module::physical(int channel, double now) const
{
    // Tested before the enable, so a forced error shows on a disabled channel too.
    if (readsError(channel, now))
        return ErrorValue;
    if (channel >= Channels || !enables[static_cast<std::size_t>(channel)])
        return 0;
    const std::uint16_t raw = raw12(channel, now);
    // Other input types go on with 4095, which lands somewhat above the upper limit: 4095 / 4000
    // is about 1.024 of the span.
    if (liveZero(channel) && raw >= 4094)
        return ErrorValue;
    const Channel &c = channels[static_cast<std::size_t>(channel)];
    const double f = raw / 4000.0;
    const double gain = 1.0 + c.calibration / 1000.0;
    // The gain acts on the span and leaves the lower limit fixed. Limits 0 and 1000, raw 2000 and
    // calibration 10 give 1000 * 0.5 * 1.01 = 505.
    return word(std::lround(c.lower + (c.upper - c.lower) * f * gain));
}

bool Module::readsError(int channel, double now) const
{
    if (!errorChannels.count(channel))
        return false;
    if (errorBlinkS <= 0)
        return true;
    // Blinking starts with a good phase: with 5 s the error shows from 5 to 10 s, from 15 to 20 s
    // and so on.
    return static_cast<long>(std::floor(since(now) / errorBlinkS)) % 2 == 1;
}

std::uint16_t Module::temperature(double now) const
{
    if (readsError(-1, now))
        return ErrorValue;
    // Tenths of a degree: 25.3 is sent as 253.
    return word(std::lround(10.0 * inputs.temperature(since(now))));
}
