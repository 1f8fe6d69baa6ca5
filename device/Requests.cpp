/*
 * Turns a button click into the ordered list of actions the window carries out: the pending
 * command code, the clearing of the target control, any refusal message and the command text.
 * requestActions builds one Handler, whose helpers append to actions and stop early when a
 * channel, list entry or number is refused. What was appended before the stop stays in the list,
 * so the order of steps decides what a refused click still changes. The pending code chooses the
 * decoder for the reply; writes other than the reset set it to 0, which has none.
 */
#include "device/Requests.h"

#include "buildconfig.h"
#include "device/RegisterMap.h"
#include "device/ValueText.h"

#include <QCoreApplication>
#include <cstdint>
#include <limits>
#include <optional>

namespace Device {

namespace {

// QT_TRANSLATE_NOOP marks the texts for extraction and leaves them untranslated; translated()
// looks them up at the click, and its "Device" context has to match the one given here.
const char *const ChooseChannel = QT_TRANSLATE_NOOP("Device", "请先选择通道");
const char *const ChooseEntry = QT_TRANSLATE_NOOP("Device", "请先选择\r\n");
const char *const NotANumber = QT_TRANSLATE_NOOP("Device", "请输入数值");
const char *const OutOfRange = QT_TRANSLATE_NOOP("Device", "数值超出范围");
const char *const AddressNotANumber = QT_TRANSLATE_NOOP("Device", "站地址请输入数值");
const char *const AddressOutOfRange = QT_TRANSLATE_NOOP("Device", "站地址超出范围");

QString translated(const char *text)
{
    return QCoreApplication::translate("Device", text);
}

// Ten times the entry must stay a 16-bit value.
constexpr std::int64_t TenthsLimit = 3276;

class Handler
{
public:
    explicit Handler(const RequestInputs &inputs) : in(inputs) {}

    std::vector<Action> actions;

    void pending(int code) { actions.push_back(Action::setPendingCmd(code)); }
    void blank(Control control)
    {
        actions.push_back(Action::setText(control, QStringLiteral(" ")));
    }
    void empty(Control control) { actions.push_back(Action::setText(control, QString())); }
    void noSelection(Control control) { actions.push_back(Action::setPosition(control, -1)); }
    void message(const QString &text) { actions.push_back(Action::showMessage(text)); }

    bool channelChosen()
    {
        if (in.CHx >= 0 && in.CHx < ChannelCount)
            return true;
        message(translated(ChooseChannel));
        return false;
    }

    bool listChosen(Control list, int position)
    {
        if (isListPosition(list, position))
            return true;
        message(translated(ChooseEntry));
        return false;
    }

    // Entry rounded half to even; refused with a message when not a number or outside min..max.
    std::optional<std::int64_t> entry(const QString &text, std::int64_t min, std::int64_t max,
                                      const QString &notANumber, const QString &outOfRange)
    {
        const std::optional<double> number = parseNumber(text, in.locale);
        if (!number) {
            message(notANumber);
            return std::nullopt;
        }
        // The limits are tested on the rounded number: with a maximum of 3276, 3276.4 passes as
        // 3276 and 3276.6 is refused as 3277.
        const double whole = roundHalfEven(*number);
        if (whole < static_cast<double>(min) || whole > static_cast<double>(max)) {
            message(outOfRange);
            return std::nullopt;
        }
        return static_cast<std::int64_t>(whole);
    }

    // Rounds to a whole number before multiplying, so 12.4 becomes 12 and then 120. The limit
    // keeps the product within a signed 16-bit register: 3276 gives 32760, while 3277 would give
    // 32770, above 32767.
    std::optional<std::int64_t> tenths(const QString &text)
    {
        const auto whole =
            entry(text, -TenthsLimit, TenthsLimit, translated(NotANumber), translated(OutOfRange));
        if (!whole)
            return std::nullopt;
        return *whole * 10;
    }

    std::uint16_t channelRegister(std::uint16_t base) const
    {
        return static_cast<std::uint16_t>(base + in.CHx);
    }

    // The station address is read when the request is built, as the last step before sending.
    void send(std::uint8_t function, std::uint16_t reg, const std::vector<std::int64_t> &data)
    {
        // A refused address adds its message and no Send, but the pending code and the clears
        // appended earlier remain in the list.
        const auto address = entry(in.Slaveaddr, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max(),
                                   translated(AddressNotANumber), translated(AddressOutOfRange));
        if (!address)
            return;
        // The bytes follow as address, function, register high, register low, data. With address
        // 1, Command20 yields the bytes 01 03 00 1E 00 01.
        QString text = hexByte(*address);
        for (const std::int64_t piece :
             {std::int64_t{function}, std::int64_t{reg >> 8}, std::int64_t{reg & 0xFF}})
            text += QLatin1Char(' ') + hexByte(piece);
        for (const std::int64_t piece : data)
            text += QLatin1Char(' ') + hexByte(piece);
        actions.push_back(Action::send(text));
    }

    void sendWord(std::uint16_t reg, std::int64_t value)
    {
        // High byte first. The value is split without masking, 300 into 1 and 300, -200 into -1
        // and -200, so cutting a piece to one byte is left to hexByte.
        send(Function::WriteSingle, reg, {value >> 8, value});
    }

    void readOne(std::uint8_t function, std::uint16_t reg) { send(function, reg, {0x00, 0x01}); }

    // Fixed register: clear the target, set the code, send.
    void fixedRead(int code, std::uint16_t reg, std::optional<Control> target,
                   bool clearsPosition = false)
    {
        // Without a target the control keeps its old value through the exchange; unansweredActions
        // clears it if no value comes.
        if (target)
            clearsPosition ? noSelection(*target) : blank(*target);
        pending(code);
        readOne(Function::ReadHolding, reg);
    }

    // Per channel: set the code, check the channel, clear the target, send.
    void channelRead(int code, std::uint16_t base, std::optional<Control> target,
                     bool clearsPosition = false)
    {
        // The code is set even when the channel is refused. The clear comes after the check, so in
        // that case the control keeps its content.
        pending(code);
        if (!channelChosen())
            return;
        if (target)
            clearsPosition ? noSelection(*target) : blank(*target);
        readOne(Function::ReadHolding, channelRegister(base));
    }

    void rawRead(int code, Control box, std::uint8_t function)
    {
        pending(code);
        // Both boxes are reset before the channel check, so a refused click clears them too. MAV
        // stays at the dashes when the reading's table has no row for the chosen position.
        blank(box);
        actions.push_back(Action::setText(Control::MAV, QStringLiteral("---")));
        if (!channelChosen())
            return;
        readOne(function, channelRegister(Register::RawValue));
    }

    // Fixed register written with a list position.
    void listWrite(Control list, int position, std::uint16_t reg)
    {
        // Checked before pending(0), so a refused choice leaves the window's pending code as it
        // was; channelListWrite sets the code first.
        if (!listChosen(list, position))
            return;
        pending(0);
        sendWord(reg, position);
    }

    // Per-channel register written with a list position: code, channel, choice, send.
    void channelListWrite(Control list, int position)
    {
        pending(0);
        // Both lists that come through here write InputEnable; the list argument decides which
        // entries the position is checked against. The || stops at the first refusal, so a click
        // shows one message at most.
        if (!channelChosen() || !listChosen(list, position))
            return;
        sendWord(channelRegister(Register::InputEnable), position);
    }

    void tenthsWrite(const QString &text, std::uint16_t base)
    {
        pending(0);
        const auto value = tenths(text);
        if (!value || !channelChosen())
            return;
        sendWord(channelRegister(base), *value);
    }

    // One list position into `count` registers at once.
    void blockWrite(Control list, int position, std::uint16_t reg, int count)
    {
        if (!listChosen(list, position))
            return;
        pending(0);
        // Register count in two bytes, then the byte count, which has to fit in one byte. Four
        // registers at position 2 give 00 04 08 and then 00 02 four times.
        std::vector<std::int64_t> data{count >> 8, count & 0xFF, count * 2};
        for (int i = 0; i < count; ++i) {
            data.push_back(0x00);
            data.push_back(position);
        }
        send(Function::WriteMultiple, reg, data);
    }

    const RequestInputs &in;
};

} // namespace

// The numbers passed as codes are the case labels of decodeActions: a code changed on one side
// alone sends the reply to another decoder or to none.
std::vector<Action> requestActions(Button button, const RequestInputs &inputs)
{
    Handler h(inputs);
    switch (button) {
    case Button::Command8:
        h.fixedRead(2, Register::ChannelValue + 0, Control::CH1);
        break;
    case Button::Command9:
        h.fixedRead(3, Register::ChannelValue + 1, Control::CH2);
        break;
    case Button::Command10:
        h.fixedRead(4, Register::ChannelValue + 2, Control::CH3);
        break;
    case Button::Command11:
        h.fixedRead(5, Register::ChannelValue + 3, Control::CH4);
        break;
    case Button::Command31:
        h.fixedRead(11, Register::ChannelValue + 4, Control::CH5);
        break;
    case Button::Command30:
        h.fixedRead(12, Register::ChannelValue + 5, Control::CH6);
        break;
    case Button::Command29:
        h.fixedRead(13, Register::ChannelValue + 6, Control::CH7);
        break;
    case Button::Command28:
        h.fixedRead(14, Register::ChannelValue + 7, Control::CH8);
        break;
    case Button::Command12:
        for (Control c : {Control::CH1, Control::CH2, Control::CH3, Control::CH4, Control::CH5,
                          Control::CH6, Control::CH7, Control::CH8})
            h.blank(c);
        h.pending(6);
        h.send(Function::ReadHolding, Register::ChannelValue, {0x00, 0x04});
        break;
    case Button::Command20:
        h.fixedRead(9, Register::StationAddress, Control::fhGPRSaddr);
        break;
    case Button::Command7:
        h.fixedRead(10, Register::BaudRate, Control::bt, true);
        break;
    case Button::Command25:
        h.fixedRead(8, Register::Temperature, std::nullopt);
        break;
    case Button::Command58:
        h.fixedRead(15, Register::Identifier, Control::random_ID);
        break;
    case Button::Command65:
        h.fixedRead(50, Register::StopBits, Control::usart_stop, true);
        break;
    case Button::Command57:
        h.fixedRead(51, Register::Parity, Control::usart_PS, true);
        break;
    case Button::Command27:
        h.fixedRead(20, Register::SensorType, std::nullopt);
        break;

    case Button::Command13:
        // A write with a code of its own, so that the echoed key can be recognised and reported.
        // The echo is compared with DecodeState's resetKey, which starts from the same
        // BuildConfig::ResetKey.
        h.pending(7);
        h.sendWord(Register::Reset, BuildConfig::ResetKey);
        break;
    case Button::Command59:
        h.pending(0);
        h.sendWord(Register::Restart, BuildConfig::RestartKey);
        break;

    case Button::Command51:
        h.channelRead(54, Register::UpperLimit, Control::Conversion_H);
        break;
    case Button::Command49:
        h.channelRead(55, Register::LowerLimit, Control::Conversion_L);
        break;
    case Button::Command2:
        // A refused channel leaves a single space in just1; with a channel chosen, the empty text
        // below replaces it before the request goes out.
        h.blank(Control::just1);
        h.pending(31);
        if (!h.channelChosen())
            break;
        h.empty(Control::just1);
        h.readOne(Function::ReadHolding, h.channelRegister(Register::Calibration));
        break;
    case Button::Command40:
        h.channelRead(21, Register::AnalogType, Control::Analog_type1, true);
        break;
    case Button::Command43:
        h.channelRead(56, Register::InputEnable, Control::CV_EN, true);
        break;
    case Button::Command44:
        h.channelRead(57, Register::InputEnable, std::nullopt);
        break;
    case Button::Command52:
        h.rawRead(62, Control::CH_data16BitSU, Function::ReadHolding);
        break;
    case Button::Command47:
        h.rawRead(60, Control::CH_data16Bit, Function::ReadHolding);
        break;
    case Button::Command46:
        h.rawRead(61, Control::CH_data16BitX2, Function::ReadInput);
        break;

    case Button::Command6:
        // Position 8 is replaced by 5 before the check, so the module is sent a rate the PC
        // supports.
        h.listWrite(Control::bt, guardBaudPosition(inputs.bt), Register::BaudRate);
        break;
    case Button::Command64:
        h.listWrite(Control::usart_stop, inputs.usart_stop, Register::StopBits);
        break;
    case Button::Command60:
        h.listWrite(Control::usart_PS, inputs.usart_PS, Register::Parity);
        break;
    case Button::Command26: {
        if (!h.listChosen(Control::Array_type, inputs.Array_type))
            break;
        std::uint8_t code = 0;
        // The check above rules out -1, which the cast would turn into 255. A position outside
        // 0..9 would leave code at 0.
        ListIndex_to_type(static_cast<std::uint8_t>(inputs.Array_type), code);
        h.pending(0);
        h.sendWord(Register::SensorType, code);
        break;
    }

    case Button::Command41:
        // Unlike in channelListWrite, both checks precede pending(0), so a refusal leaves the
        // pending code alone.
        if (!h.channelChosen() || !h.listChosen(Control::Analog_type1, inputs.Analog_type1))
            break;
        h.pending(0);
        h.sendWord(h.channelRegister(Register::AnalogType), inputs.Analog_type1);
        break;
    case Button::Command42:
        h.channelListWrite(Control::CV_EN, inputs.CV_EN);
        break;
    case Button::Command45:
        h.channelListWrite(Control::Sensor_EN, inputs.Sensor_EN);
        break;
    case Button::Command50:
        h.tenthsWrite(inputs.Conversion_H, Register::UpperLimit);
        break;
    case Button::Command48:
        h.tenthsWrite(inputs.Conversion_L, Register::LowerLimit);
        break;
    case Button::Command3: {
        h.pending(0);
        // Calibration is a signed whole number, so the entire 16-bit range is allowed and nothing
        // is multiplied by ten, unlike the limits in tenthsWrite.
        const auto value = h.entry(inputs.just1, std::numeric_limits<std::int16_t>::min(),
                                   std::numeric_limits<std::int16_t>::max(), translated(NotANumber),
                                   translated(OutOfRange));
        if (!value || !h.channelChosen())
            break;
        h.sendWord(h.channelRegister(Register::Calibration), *value);
        break;
    }

    case Button::Command21: {
        h.pending(0);
        const auto value =
            h.entry(inputs.fhGPRSaddr, 0, 0xFFFF, translated(NotANumber), translated(OutOfRange));
        if (!value)
            break;
        h.sendWord(Register::StationAddress, *value);
        break;
    }
    case Button::Command14:
        h.blockWrite(Control::Analog_type1, inputs.Analog_type1, Register::AnalogType,
                     ChannelCount);
        break;
    case Button::Command15:
        // Eight registers, twice the number of selectable channels: 0258 to 025F get the same
        // position.
        h.blockWrite(Control::CV_EN, inputs.CV_EN, Register::InputEnable, 2 * ChannelCount);
        break;
    }
    return std::move(h.actions);
}

std::vector<Action> unansweredActions(int pendingCmd)
{
    // These three codes are the reads that requestActions issues with std::nullopt as target. A
    // read that clears its control at the click needs no case; one changed to skip the clear does.
    switch (pendingCmd) {
    case 8:
        return {Action::setText(Control::NtcTemp, QStringLiteral(" "))};
    case 20:
        return {Action::setPosition(Control::Array_type, -1)};
    case 57:
        return {Action::setPosition(Control::Sensor_EN, -1)};
    default:
        return {};
    }
}

} // namespace Device
