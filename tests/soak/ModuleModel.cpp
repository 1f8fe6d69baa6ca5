/*
 * Keeps a picture of one module's registers, keyed by function code and register, and reports
 * replies that contradict it. A register without an entry is unknown and contradicts nothing.
 * Reads compare and then store, writes store what is certain and erase what is not, and shown()
 * turns the stored words back into a reply for the window's decoder. Calls must follow the order
 * of events on the line, or a reply would be compared with values from the wrong moment.
 */
#include "ModuleModel.h"

#include "device/RegisterMap.h"
#include "frames/FrameCodec.h"

namespace
{

using namespace Device;

constexpr int RawCount = 8;
constexpr int ValueCount = 8;
constexpr std::uint16_t TwelveBitTop = 4095;

// The high byte comes first: 03 E8 gives 3 * 256 + 232 = 1000. The caller must make sure that both
// bytes exist.
int word(const ByteArray &frame, std::size_t high)
{
    return frame[high] * 256 + frame[high + 1];
}

std::string hex4(int value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Takes four bits at a time from the top, so small numbers keep their leading zeros: 60
    // becomes 003C.
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 0xF];
    return text;
}

// The channel whose readings a configuration register changes, or -1.
int channelConfigured(int reg)
{
    for (const std::uint16_t base : {Register::UpperLimit, Register::LowerLimit,
                                     Register::Calibration, Register::AnalogType}) {
        // Each base starts a block with one register per channel, so base + 1 yields channel 1,
        // counted from 0.
        if (reg >= base && reg < base + ChannelCount)
            return reg - base;
    }
    if (reg >= Register::InputEnable && reg < Register::InputEnable + ChannelCount)
        return reg - Register::InputEnable;
    return -1;
}

} // namespace

ModuleModel::ModuleModel(int baudPosition)
{
    reset(baudPosition);
    // A four-channel module: the readings of CH5..CH8 are 0.
    for (int channel = ChannelCount; channel < RawCount; ++channel) {
        // The same register read by function 03 and by 04 has two separate entries, so both need
        // the zero.
        known[{Function::ReadHolding, Register::RawValue + channel}] = 0;
        known[{Function::ReadInput, Register::RawValue + channel}] = 0;
    }
    for (int channel = ChannelCount; channel < ValueCount; ++channel)
        known[{Function::ReadHolding, Register::ChannelValue + channel}] = 0;
}

// Overwrites just these four entries; everything else learnt about the module stays known.
void ModuleModel::reset(int baudPosition)
{
    known[{Function::ReadHolding, Register::StationAddress}] = 1;
    known[{Function::ReadHolding, Register::BaudRate}] = static_cast<std::uint16_t>(baudPosition);
    known[{Function::ReadHolding, Register::StopBits}] = 0;
    known[{Function::ReadHolding, Register::Parity}] = 0;
}

// The new readings are not computed here. Without an entry, the next reply is accepted as it is
// and becomes the value to compare with.
void ModuleModel::forgetReadings(int channel)
{
    known.erase({Function::ReadHolding, Register::RawValue + channel});
    known.erase({Function::ReadInput, Register::RawValue + channel});
    known.erase({Function::ReadHolding, Register::ChannelValue + channel});
}

std::vector<std::string> ModuleModel::read(const ByteArray &request, const ByteArray &reply)
{
    std::vector<std::string> problems;
    const int function = request[1];
    const int start = word(request, 2);
    // The reply's byte count sets the number of words: 08 means four registers, with word i at
    // byte 3 + 2 * i.
    const int count = reply[2] / 2;
    for (int i = 0; i < count; ++i) {
        const int reg = start + i;
        const auto value = static_cast<std::uint16_t>(word(reply, 3 + 2 * std::size_t(i)));
        // The key registers read 0 whatever was written.
        if (reg == Register::Reset || reg == Register::Restart)
            continue;
        if (function == Function::ReadHolding && reg >= Register::RawValue &&
            reg < Register::RawValue + RawCount && value > TwelveBitTop)
            problems.push_back("register " + hex4(reg) + " reads " + std::to_string(value) +
                               ", not a 12-bit reading");
        // Readings are compared like settings, so a reading that changes without a write to its
        // channel counts as a problem.
        const auto held = known.find({function, reg});
        if (held != known.end() && held->second != value)
            problems.push_back("the module held " + std::to_string(held->second) + " in register " +
                               hex4(reg) + ", its reply says " + std::to_string(value));
        // Stored even after a mismatch, so that one deviation is reported once and not again on
        // each later read.
        known[{function, reg}] = value;
    }
    return problems;
}

void ModuleModel::write(const ByteArray &request, std::optional<bool> carriedOut)
{
    // An empty optional does not equal false, so a write with an unknown outcome goes on to the
    // loop below.
    if (carriedOut == false)
        return;
    const int function = request[1];
    const int start = word(request, 2);
    // For n registers the frame has 9 + 2n bytes. The size condition of the loop stops a frame
    // that is shorter than its quantity says before CRC bytes are taken for values.
    std::vector<std::uint16_t> values;
    if (function == Function::WriteSingle) {
        values.push_back(static_cast<std::uint16_t>(word(request, 4)));
    } else if (function == Function::WriteMultiple) {
        // Station, function, register, quantity, byte count, the words, the CRC.
        for (std::size_t i = 0;
             i < std::size_t(word(request, 4)) && 9 + 2 * i + 2 <= request.size(); ++i)
            values.push_back(static_cast<std::uint16_t>(word(request, 7 + 2 * i)));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int reg = start + static_cast<int>(i);
        if (reg == Register::Reset || reg == Register::Restart)
            continue;
        // Tests whether the outcome is known, not its value; false has already returned, so a
        // known outcome here means carried out. Otherwise the register may hold the old or the new
        // value and is forgotten.
        if (carriedOut)
            known[{Function::ReadHolding, reg}] = values[i];
        else
            known.erase({Function::ReadHolding, reg});
        // Applies to doubtful writes too, since the readings may have changed.
        if (const int channel = channelConfigured(reg); channel >= 0)
            forgetReadings(channel);
    }
}

std::optional<QString> ModuleModel::shown(const Config::Setting &setting, int station) const
{
    const ByteArray request = Config::readRequest(setting, station).frame;
    const int function = request[1];
    const int start = word(request, 2);
    const int count = word(request, 4);
    ByteArray reply{request[0], request[1], static_cast<std::uint8_t>(2 * count)};
    for (int reg = start; reg < start + count; ++reg) {
        const auto held = known.find({function, reg});
        // One unknown register is enough to give up, as the decoder needs the complete reply.
        if (held == known.end())
            return std::nullopt;
        reply.push_back(static_cast<std::uint8_t>(held->second >> 8));
        reply.push_back(static_cast<std::uint8_t>(held->second & 0xFF));
    }
    // The length is taken before the CRC's two bytes are added, so the CRC covers only the data.
    // The array must grow before its last two bytes are handed over as the output.
    const auto n = static_cast<std::int16_t>(reply.size());
    reply.resize(reply.size() + 2);
    GetCRC(reply, n, reply[reply.size() - 2], reply[reply.size() - 1]);
    return Config::shownValue(setting, reply);
}
