/*
 * Turns a reply frame into the actions that show its value, chosen by the command code that was
 * pending when it arrived. decodeActions first rejects codes without a decoder, exception replies
 * and short frames, then builds a Decoder over the frame and lets the switch pick the byte
 * positions and the target control. Decoder's methods append to actions in the order the window is
 * to carry them out. Signed values also pass through the caller's DecodeState, where LastValue
 * survives from one reply to the next.
 */
#include "device/Decoders.h"

#include "device/AnalogReadings.h"
#include "device/RegisterMap.h"
#include "device/ValueText.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <optional>

namespace Device {

namespace {

// Codes whose decoder reads one register, bytes 3 and 4.
constexpr std::array<int, 24> oneRegisterCodes{2,  3,  4,  5,  8,  9,  10, 11, 12, 13, 14, 15,
                                               20, 21, 31, 50, 51, 54, 55, 56, 57, 60, 61, 62};

// Highest byte position a code's decoder reads; nullopt for codes without a decoder.
std::optional<std::size_t> lastPositionRead(int pendingCmd)
{
    if (pendingCmd == 6)
        return 10; // four registers
    if (pendingCmd == 7)
        return 5; // echo of the written value
    // A code missing from this list ends in nullopt, and decodeActions then returns before its
    // switch, so a new one-register decoder needs its entry here as well as its case.
    if (std::find(oneRegisterCodes.begin(), oneRegisterCodes.end(), pendingCmd) !=
        oneRegisterCodes.end())
        return 4;
    return std::nullopt;
}

enum class Form { Tenths, TenthsWithError, Whole };

class Decoder
{
public:
    Decoder(const ByteArray &frame, DecodeState &state) : frame(frame), state(state) {}

    std::vector<Action> actions;

    // Bytes of the message; the two CRC bytes at the end are never read as data.
    std::optional<std::uint8_t> at(std::size_t position) const
    {
        // The size test comes first because size() - 2 is unsigned and would wrap to a huge bound
        // for a frame of 0 or 1 bytes.
        if (frame.size() < 2 || position >= frame.size() - 2)
            return std::nullopt;
        return frame[position];
    }

    void signedValue(std::size_t high, Control target, Form form)
    {
        const auto a = at(high);
        const auto b = at(high + 1);
        // Both bytes are checked before LastValue is touched, so a missing one leaves the state
        // and the actions unchanged.
        if (!a || !b)
            return;
        byte_to_Integer(state.LastValue, *a, *b);
        // A float holds 16-bit integers exactly, so the cast back to int loses nothing.
        actions.push_back(Action::setText(target, shown(static_cast<int>(state.LastValue), form)));
    }

    QString shown(int value, Form form) const
    {
        switch (form) {
        case Form::Tenths:
            return tenthsText(value, state.locale);
        case Form::TenthsWithError:
            return tenthsWithErrorText(value, state.locale);
        case Form::Whole:
            return wholeText(value);
        }
        return {};
    }

    std::optional<std::uint16_t> unsignedValue() const
    {
        const auto a = at(3);
        const auto b = at(4);
        if (!a || !b)
            return std::nullopt;
        // Bytes FF 38 give 65336 here, where signedValue would give -200; LastValue is not
        // involved.
        return static_cast<std::uint16_t>(*a * 256 + *b);
    }

    void unsignedText(Control target)
    {
        if (const auto x = unsignedValue())
            actions.push_back(Action::setText(target, QString::number(*x)));
    }

    // A position past the list's end is refused by the list.
    void position(Control list, std::optional<std::uint8_t> value)
    {
        if (value && isListPosition(list, *value))
            actions.push_back(Action::setPosition(list, *value));
    }

    void sensorType()
    {
        const auto code = at(4);
        if (!code)
            return;
        // type_to_ListIndex leaves its output alone for a code it does not know, so the value set
        // here survives as the sign of no match and the list gets no action.
        constexpr std::uint8_t unknown = 0xFF;
        std::uint8_t listPosition = unknown;
        type_to_ListIndex(*code, listPosition);
        if (listPosition != unknown)
            position(Control::Array_type, listPosition);
    }

    void resetEcho()
    {
        // The reply to a single-register write repeats the register in bytes 2 and 3 and the value
        // in 4 and 5, hence the shift by one against a read reply, whose data starts at 3.
        const auto high = at(4);
        const auto low = at(5);
        if (high && low && *high == (state.resetKey >> 8) && *low == (state.resetKey & 0xFF))
            actions.push_back(
                Action::showMessage(QCoreApplication::translate("Device", "复位成功")));
    }

    void rawReading(int code, Control box, int p)
    {
        const auto x = unsignedValue();
        if (!x)
            return;
        actions.push_back(Action::setText(box, QString::number(*x)));
        // Without a table row, for instance while p is -1, the raw number is still shown and MAV
        // gets no action.
        if (const auto text = analogText(code, p, *x, state.locale))
            actions.push_back(Action::setText(Control::MAV, *text));
    }

private:
    const ByteArray &frame;
    DecodeState &state;
};

} // namespace

void byte_to_Integer(float &Nums, std::uint8_t a, std::uint8_t B)
{
    // Two's complement by hand: FF 38 is 65336, and the set top bit subtracts 65536 to give -200.
    const int value = a * 256 + B - ((a & 0x80) != 0 ? 65536 : 0);
    Nums = static_cast<float>(value);
}

std::vector<Action> decodeActions(int pendingCmd, const ByteArray &RecvFrame, DecodeState &state)
{
    const std::optional<std::size_t> last = lastPositionRead(pendingCmd);
    if (!last)
        return {};
    const bool exception = RecvFrame.size() > 1 && (RecvFrame[1] & 0x80) != 0;
    // Position last needs last + 1 bytes and the CRC two more: 7 bytes for one register, 8 for the
    // reset echo, 13 for the four channels of code 6.
    if (exception || RecvFrame.size() < *last + 3)
        return {};

    Decoder d(RecvFrame, state);
    switch (pendingCmd) {
    case 2:
    case 3:
    case 4:
    case 5: {
        constexpr Control channels[] = {Control::CH1, Control::CH2, Control::CH3, Control::CH4};
        d.signedValue(3, channels[pendingCmd - 2], Form::TenthsWithError);
        break;
    }
    case 11:
    case 12:
    case 13:
    case 14: {
        constexpr Control channels[] = {Control::CH5, Control::CH6, Control::CH7, Control::CH8};
        d.signedValue(3, channels[pendingCmd - 11], Form::TenthsWithError);
        break;
    }
    case 6:
        // The request asks for CH1..CH4 only; CH5..CH8 keep the request's blank.
        d.signedValue(3, Control::CH1, Form::TenthsWithError);
        d.signedValue(5, Control::CH2, Form::TenthsWithError);
        d.signedValue(7, Control::CH3, Form::TenthsWithError);
        d.signedValue(9, Control::CH4, Form::TenthsWithError);
        break;
    case 7:
        d.resetEcho();
        break;
    case 8:
        d.signedValue(3, Control::NtcTemp, Form::TenthsWithError);
        break;
    case 9:
        d.unsignedText(Control::fhGPRSaddr);
        break;
    case 10:
        d.position(Control::bt, d.at(4));
        break;
    case 15:
        d.unsignedText(Control::random_ID);
        break;
    case 20:
        d.sensorType();
        break;
    case 21:
        d.position(Control::Analog_type1, d.at(4));
        break;
    case 31:
        d.signedValue(3, Control::just1, Form::Whole);
        break;
    case 50:
        d.position(Control::usart_stop, d.at(4));
        break;
    case 51:
        d.position(Control::usart_PS, d.at(4));
        break;
    case 54:
        d.signedValue(3, Control::Conversion_H, Form::Tenths);
        break;
    case 55:
        d.signedValue(3, Control::Conversion_L, Form::Tenths);
        break;
    case 56:
        d.position(Control::CV_EN, d.at(4));
        break;
    case 57:
        d.position(Control::Sensor_EN, d.at(4));
        break;
    case RawReading16BitProtocol1:
        d.rawReading(pendingCmd, Control::CH_data16Bit, state.Analog_type1);
        break;
    case RawReading16BitProtocol2:
        d.rawReading(pendingCmd, Control::CH_data16BitX2, state.Analog_type1);
        break;
    case RawReading12Bit:
        d.rawReading(pendingCmd, Control::CH_data16BitSU, state.Analog_type1);
        break;
    default:
        break;
    }
    // actions is a member of d, so it would be copied on return without the std::move.
    return std::move(d.actions);
}

} // namespace Device
