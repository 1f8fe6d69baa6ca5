/*
 * Holds the table of named settings and translates between their text values and the module's
 * frames. Each setting names the window's buttons for reading and writing and the control that
 * shows it, so requests and replies go through the same Device functions as the window's.
 * writeRequest checks a value, places it in the inputs and lets build run the button; shownValue
 * goes the other way, from a reply to the text of the control. Tenths are the exception and get
 * their register write made here. The table is built once, and the rest of the code refers to its
 * elements by pointer.
 */
#include "config/SettingTable.h"

#include "config/QuotedText.h"
#include "device/Decoders.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"
#include "device/ValueText.h"
#include "frames/FrameCodec.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace Config
{

using Device::Button;
using Device::Control;

namespace
{

// Command-line values and output use the C locale: a decimal point, whatever the user's locale.
const QLocale &cLocale()
{
    // The C locale is also given to the request and decode code below, so frames and shown texts
    // do not change with the user's language.
    static const QLocale locale = QLocale::c();
    return locale;
}

// Limits: signed tenths in a 16-bit register.
constexpr Number Tenths{1, -32768, 32767};

// Builds the table in the order in which settings are read, saved and listed. A setting without a
// channel of its own has channel -1, and one without a write button is read only. Aliases go by
// list position, so their order must follow the entries of the control.
std::vector<Setting> makeSettings()
{
    // Both arrays are indexed by channel and need an entry for each of the ChannelCount channels.
    constexpr Button valueReads[] = {Button::Command8, Button::Command9, Button::Command10,
                                     Button::Command11};
    constexpr Control valueBoxes[] = {Control::CH1, Control::CH2, Control::CH3, Control::CH4};
    std::vector<Setting> table;
    for (int n = 0; n < Device::ChannelCount; ++n) {
        const QString ch = QStringLiteral("ch%1").arg(n + 1);
        const QString of = QStringLiteral(" of channel %1").arg(n + 1);
        table.push_back({ch,
                         QStringLiteral("value") + of + QStringLiteral(" (read only)"),
                         n,
                         valueReads[n],
                         valueBoxes[n],
                         std::nullopt,
                         {},
                         {},
                         std::nullopt,
                         false});
    }
    // Grouped by channel, so a saved file has all settings of channel 1 before those of channel 2.
    // The channels share the same buttons and controls; only the channel number given to the
    // request tells them apart.
    for (int n = 0; n < Device::ChannelCount; ++n) {
        const QString ch = QStringLiteral(".ch%1").arg(n + 1);
        const QString of = QStringLiteral(" of channel %1").arg(n + 1);
        table.push_back({QStringLiteral("type") + ch,
                         QStringLiteral("input type") + of,
                         n,
                         Button::Command40,
                         Control::Analog_type1,
                         Button::Command41,
                         {},
                         {},
                         std::nullopt,
                         false});
        table.push_back({QStringLiteral("upper") + ch,
                         QStringLiteral("upper limit") + of,
                         n,
                         Button::Command51,
                         Control::Conversion_H,
                         Button::Command50,
                         {},
                         {},
                         Tenths,
                         false});
        table.push_back({QStringLiteral("lower") + ch,
                         QStringLiteral("lower limit") + of,
                         n,
                         Button::Command49,
                         Control::Conversion_L,
                         Button::Command48,
                         {},
                         {},
                         Tenths,
                         false});
        // Whole numbers in the range of a signed byte, sent through the window's button, unlike
        // the limits in tenths.
        table.push_back({QStringLiteral("cal") + ch,
                         QStringLiteral("full-scale calibration") + of,
                         n,
                         Button::Command2,
                         Control::just1,
                         Button::Command3,
                         {},
                         {},
                         Number{0, -128, 127},
                         false});
        // The aliases give position 0 the name "off" and position 1 the name "on", whatever the
        // control's own entries say.
        table.push_back({QStringLiteral("enable") + ch,
                         QStringLiteral("input enable") + of,
                         n,
                         Button::Command43,
                         Control::CV_EN,
                         Button::Command42,
                         {},
                         {QStringLiteral("off"), QStringLiteral("on")},
                         std::nullopt,
                         false});
    }
    // The window's "set all CH" buttons: one block write.
    table.push_back({QStringLiteral("type.all"),
                     QStringLiteral("input type of every channel at once (reads type.ch1-ch4)"),
                     -1,
                     Button::Command40,
                     Control::Analog_type1,
                     Button::Command14,
                     {},
                     {},
                     std::nullopt,
                     true});
    // Shares its control with the enable.chN settings, which is how readsOf finds the channels to
    // read for it.
    table.push_back({QStringLiteral("enable.all"),
                     QStringLiteral("input enable of every channel at once (reads enable.ch1-ch4)"),
                     -1,
                     Button::Command43,
                     Control::CV_EN,
                     Button::Command15,
                     {},
                     {QStringLiteral("off"), QStringLiteral("on")},
                     std::nullopt,
                     true});
    // The range keeps out 0, which is the broadcast address in Modbus and not the address of one
    // station.
    table.push_back({QStringLiteral("address"),
                     QStringLiteral("station address of the module"),
                     -1,
                     Button::Command20,
                     Control::fhGPRSaddr,
                     Button::Command21,
                     {},
                     {},
                     Number{0, 1, 255},
                     false});
    table.push_back({QStringLiteral("baud"),
                     QStringLiteral("baud rate of the module"),
                     -1,
                     Button::Command7,
                     Control::bt,
                     Button::Command6,
                     {},
                     {},
                     std::nullopt,
                     false});
    table.push_back({QStringLiteral("stop"),
                     QStringLiteral("stop bits of the module"),
                     -1,
                     Button::Command65,
                     Control::usart_stop,
                     Button::Command64,
                     {},
                     {},
                     std::nullopt,
                     false});
    table.push_back({QStringLiteral("parity"),
                     QStringLiteral("parity of the module"),
                     -1,
                     Button::Command57,
                     Control::usart_PS,
                     Button::Command60,
                     {},
                     // The module's table spells mark "MASK".
                     {QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even"),
                      QStringLiteral("mark"), QStringLiteral("space")},
                     std::nullopt,
                     false});
    table.push_back({QStringLiteral("sensor"),
                     QStringLiteral("sensor type"),
                     -1,
                     Button::Command27,
                     Control::Array_type,
                     Button::Command26,
                     {},
                     {},
                     std::nullopt,
                     false});
    table.push_back({QStringLiteral("id"),
                     QStringLiteral("identifier (random, may repeat; read only)"),
                     -1,
                     Button::Command58,
                     Control::random_ID,
                     std::nullopt,
                     {},
                     {},
                     std::nullopt,
                     false});
    table.push_back({QStringLiteral("temp"),
                     QStringLiteral("module temperature (read only)"),
                     -1,
                     Button::Command25,
                     Control::NtcTemp,
                     std::nullopt,
                     {},
                     {},
                     std::nullopt,
                     false});
    return table;
}

// Starts a request with the station, the channel and a fixed locale; the value itself is added by
// setInput.
Device::RequestInputs inputsFor(int station, int channel)
{
    Device::RequestInputs inputs;
    inputs.Slaveaddr = QString::number(station);
    inputs.CHx = channel;
    inputs.locale = cLocale();
    return inputs;
}

// Places a list position or an entry text where the window's handler reads it.
void setInput(Device::RequestInputs &inputs, Control control, int position, const QString &text)
{
    // Each control takes either the position or the text and ignores the other. A control without
    // a case leaves the inputs as they are, so a new setting written through its button needs one
    // here.
    switch (control) {
    case Control::Analog_type1:
        inputs.Analog_type1 = position;
        break;
    case Control::CV_EN:
        inputs.CV_EN = position;
        break;
    case Control::bt:
        inputs.bt = position;
        break;
    case Control::usart_stop:
        inputs.usart_stop = position;
        break;
    case Control::usart_PS:
        inputs.usart_PS = position;
        break;
    case Control::Array_type:
        inputs.Array_type = position;
        break;
    case Control::Conversion_H:
        inputs.Conversion_H = text;
        break;
    case Control::Conversion_L:
        inputs.Conversion_L = text;
        break;
    case Control::just1:
        inputs.just1 = text;
        break;
    case Control::fhGPRSaddr:
        inputs.fhGPRSaddr = text;
        break;
    default:
        break;
    }
}

struct Built {
    std::optional<Request> request;
};

// Runs a button's handler and picks the request out of its actions. The code is the one pending
// when the frame is sent, so the order of the actions matters. If there are several sends the last
// one is kept, and without any the request stays empty.
Built build(Button button, const Device::RequestInputs &inputs)
{
    Built built;
    int code = 0;
    for (const Device::Action &action : Device::requestActions(button, inputs)) {
        if (action.kind == Device::Action::Kind::SetPendingCmd)
            code = action.number;
        else if (action.kind == Device::Action::Kind::Send)
            built.request = Request{code, frameOf(action.text)};
    }
    return built;
}

// value * 10^decimals when value is a plain decimal number (sign, digits, '.') with no more
// decimals than that; nullopt otherwise. Numbers too long for any register read as beyond it.
std::optional<std::int64_t> exactUnits(const QString &value, int decimals)
{
    // Either side of the point may be missing, so ".5" and "5." are numbers. The pattern alone
    // would also take "", "-" and ".", which the test for at least one digit turns away. A decimal
    // comma does not match.
    static const QRegularExpression plain(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const auto match = plain.match(value.trimmed());
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return std::nullopt;
    const QString fraction = match.captured(3);
    // Counts digits, not value: with one decimal allowed, "12.30" is refused although its last
    // digit is zero.
    if (fraction.size() > decimals)
        return std::nullopt;
    // Capping at 2^40 keeps the multiplication by ten within 64 bits however long the text is, and
    // the result is still far outside any limit in the table.
    constexpr std::int64_t Beyond = std::int64_t{1} << 40;
    std::int64_t units = 0;
    // The fraction is filled up with zeros to the full number of decimals. With one decimal,
    // "12.3" gives 123, "12" gives 120 and "-0.5" gives 5, whose sign is put back at the end.
    for (const QChar digit : match.captured(2) + fraction.leftJustified(decimals, QLatin1Char('0')))
        units = std::min(Beyond, units * 10 + digit.digitValue());
    return match.captured(1) == QLatin1String("-") ? -units : units;
}

// A single-register write of value to the register that setting's read reads.
std::optional<Request> registerWrite(const Setting &setting, int station, std::int64_t value)
{
    // Station and register address are copied from the setting's read request, so the write goes
    // to the register that the read-back will read.
    const ByteArray read = readRequest(setting, station).frame;
    // An empty or short read request has no register address to copy.
    if (read.size() < 4)
        return std::nullopt;
    // Negative values become two's complement: -5 is FFFB, sent as FF then FB. The caller has
    // checked the range, so no bits that matter are cut off.
    const auto word = static_cast<std::uint16_t>(value);
    ByteArray frame{read[0],
                    Device::Function::WriteSingle,
                    read[2],
                    read[3],
                    static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word & 0xFF),
                    0,
                    0};
    // The CRC covers the six bytes before it and fills the last two.
    GetCRC(frame, 6, frame[6], frame[7]);
    return Request{0, frame};
}

// Finds a value in the control's list and returns its position in the full list, not among the
// accepted entries, because the window's handler counts in the full list. Entries that are not
// accepted are passed over, and -1 means no match.
int listPosition(const Setting &setting, const QString &value)
{
    const QStringList &entries = Device::listEntries(setting.shown);
    const QStringList accepted = setting.acceptedEntries();
    const QString wanted = value.trimmed();
    bool wantedIsNumber = false;
    const double wantedNumber = wanted.toDouble(&wantedIsNumber);
    for (int p = 0; p < entries.size(); ++p) {
        if (!accepted.contains(entries[p]))
            continue;
        bool entryIsNumber = false;
        // Compared as numbers too, so "9600.0" finds an entry "9600". Both texts must be numbers
        // for this.
        const double entryNumber = entries[p].toDouble(&entryIsNumber);
        if (entries[p].compare(wanted, Qt::CaseInsensitive) == 0 ||
            (p < setting.aliases.size() &&
             setting.aliases[p].compare(wanted, Qt::CaseInsensitive) == 0) ||
            (wantedIsNumber && entryIsNumber && wantedNumber == entryNumber))
            return p;
    }
    return -1;
}

} // namespace

bool Setting::isList() const
{
    return !Device::listEntries(shown).isEmpty();
}

// For the baud rate, only positions that guardBaudPosition leaves alone are offered; one it would
// move to another position would not be written as asked. Other lists are taken whole.
QStringList Setting::acceptedEntries() const
{
    const QStringList &entries = Device::listEntries(shown);
    QStringList accepted;
    for (int p = 0; p < entries.size(); ++p)
        if (shown != Control::bt || Device::guardBaudPosition(p) == p)
            accepted << entries[p];
    return accepted;
}

// Describes the accepted values for messages. The number cases come before the list case, in the
// same order as the checks in writeRequest, so the text matches what is really tested.
QString Setting::acceptsText() const
{
    if (!writable())
        return translated(QT_TRANSLATE_NOOP("Config", "nothing (read only)"));
    if (number && number->decimals == 0)
        return translated(QT_TRANSLATE_NOOP("Config", "a whole number from %1 to %2"))
            .arg(number->min)
            .arg(number->max);
    // The limits are kept in tenths, so 32767 is the limit 3276.7.
    if (number)
        return translated(
                   QT_TRANSLATE_NOOP("Config", "a number from %1 to %2 with at most one decimal"))
            .arg(Device::tenthsText(number->min, cLocale()),
                 Device::tenthsText(number->max, cLocale()));
    if (!isList())
        return accepts;
    QString text = translated(QT_TRANSLATE_NOOP("Config", "one of %1"))
                       .arg(acceptedEntries().join(QLatin1Char(' ')));
    // Aliases that only differ from their entry in case go without saying.
    const QStringList &entries = Device::listEntries(shown);
    QStringList words;
    // value(p) gives an empty string past the end of the entries, so a surplus alias is listed and
    // nothing is read out of range.
    for (qsizetype p = 0; p < aliases.size(); ++p)
        if (aliases[p].compare(entries.value(p), Qt::CaseInsensitive) != 0)
            words << aliases[p];
    if (!words.isEmpty())
        text +=
            translated(QT_TRANSLATE_NOOP("Config", " (or %1)")).arg(words.join(QLatin1Char(' ')));
    return text;
}

// The table is built on the first call and never changed afterwards. Pointers to its settings
// therefore stay valid, and plans, rows and saved values rely on that.
const std::vector<Setting> &settings()
{
    static const std::vector<Setting> table = makeSettings();
    return table;
}

// Ignores case and returns null for an unknown name. The jobs use the results for "id" and "temp"
// without a test, so those names must stay in the table.
const Setting *findSetting(const QString &name)
{
    for (const Setting &setting : settings())
        if (setting.name.compare(name, Qt::CaseInsensitive) == 0)
            return &setting;
    return nullptr;
}

// Gives the settings to read to learn what a write did. A single setting gives itself; "type.all"
// gives type.ch1 to type.ch4 in table order, found by their common control.
std::vector<const Setting *> readsOf(const Setting &setting)
{
    if (!setting.allChannels)
        return {&setting};
    std::vector<const Setting *> channels;
    for (const Setting &other : settings())
        if (!other.allChannels && other.shown == setting.shown && other.channel >= 0)
            channels.push_back(&other);
    return channels;
}

// The .all settings are left out because their channels are saved one by one, and a block write
// could not restore channels that differ.
bool savable(const Setting &setting)
{
    return setting.writable() && !setting.allChannels;
}

// These are the settings that decide how a module is reached on the line, so changing one can cut
// it off from its master or make it clash with another module.
bool isLineSetting(const Setting &setting)
{
    return setting.shown == Control::fhGPRSaddr || setting.shown == Control::bt ||
           setting.shown == Control::usart_stop || setting.shown == Control::usart_PS;
}

// Turns the hexadecimal text of a command into bytes and adds the CRC. Text that cannot be
// converted is taken as no bytes.
ByteArray frameOf(const QString &commandText)
{
    ByteArray frame =
        GetByteArrForHexString(commandText, QStringLiteral(" ")).value_or(ByteArray{});
    // Taken before the frame grows, so the CRC is worked out over the command alone and not over
    // its own two bytes.
    const auto length = static_cast<std::int16_t>(frame.size());
    frame.resize(frame.size() + 2);
    GetCRC(frame, length, frame[frame.size() - 2], frame[frame.size() - 1]);
    return frame;
}

// Returns an empty request when the button sends nothing; registerWrite tests the frame's size for
// that reason.
Request readRequest(const Setting &setting, int station)
{
    return build(setting.read, inputsFor(station, setting.channel)).request.value_or(Request{});
}

Request buttonRequest(Button button, int station, int channel)
{
    return build(button, inputsFor(station, channel)).request.value_or(Request{});
}

// Decodes with a fresh state on each call, so nothing carries over from an earlier reply. The
// request's code selects how the bytes are read, and the caller supplies the type position the
// decoder would otherwise take from the window.
std::vector<Device::Action> decodeReply(const Request &request, const ByteArray &reply,
                                        int typePosition)
{
    Device::DecodeState state;
    state.locale = cLocale();
    state.Analog_type1 = typePosition;
    return Device::decodeActions(request.code, reply, state);
}

// Checks a value and makes its request; the result holds either a request or an error text.
// Nothing is sent here, so a whole file can be checked before the first write.
WriteRequest writeRequest(const Setting &setting, const QString &value, int station)
{
    static const char *const Refused =
        QT_TRANSLATE_NOOP("Config", "%1: \"%2\" is refused; accepts %3");
    const auto refuse = [&](const char *why) {
        // The three texts are placed by one call to arg, so a "%3" within the user's value is not
        // taken for a placeholder.
        return WriteRequest{std::nullopt, translated(why).arg(setting.name, quotedText(value),
                                                              setting.acceptsText())};
    };
    if (!setting.writable())
        return {std::nullopt,
                translated(QT_TRANSLATE_NOOP("Config", "%1 is read only")).arg(setting.name)};
    Device::RequestInputs inputs = inputsFor(station, setting.channel);
    if (setting.number) {
        const std::optional<std::int64_t> units = exactUnits(value, setting.number->decimals);
        if (!units)
            return refuse(
                setting.number->decimals == 0
                    ? QT_TRANSLATE_NOOP("Config", "%1: \"%2\" is not a whole number; accepts %3")
                    : QT_TRANSLATE_NOOP(
                          "Config",
                          "%1: \"%2\" is not a number with at most one decimal; accepts %3"));
        // Compared in the setting's own units: for tenths, "3276.8" is 32768 and one above the
        // limit, while "-3276.8" is still accepted.
        if (*units < setting.number->min || *units > setting.number->max)
            return refuse(QT_TRANSLATE_NOOP("Config", "%1: \"%2\" is out of range; accepts %3"));
        // Whole numbers go through the window's button; its rounding of limits to whole
        // numbers would not make an exact copy.
        if (setting.number->decimals > 0) {
            const std::optional<Request> request = registerWrite(setting, station, *units);
            return request ? WriteRequest{request, {}} : refuse(Refused);
        }
        // The number is formatted anew from units, so "+5" or "005" reaches the handler as "5".
        // The position is not used for these controls.
        setInput(inputs, setting.shown, -1, QString::number(*units));
    } else if (setting.isList()) {
        const int position = listPosition(setting, value);
        if (position < 0)
            return refuse(QT_TRANSLATE_NOOP("Config", "%1: \"%2\" is not accepted; accepts %3"));
        setInput(inputs, setting.shown, position, {});
    }
    // Read-only settings returned above, so the write button is present here.
    const Built built = build(*setting.write, inputs);
    if (!built.request)
        return refuse(Refused);
    return {built.request, {}};
}

// Decodes a reply as if it answered the setting's own read and returns what its control would
// show, or nullopt when the reply sets nothing there. For an .all setting the read of its first
// channel is used. The station is taken from the reply's first byte, so any address will do.
std::optional<QString> shownValue(const Setting &setting, const ByteArray &reply)
{
    const Request read = readRequest(*readsOf(setting).front(), reply.empty() ? 0 : reply[0]);
    for (const Device::Action &action : decodeReply(read, reply)) {
        if (action.control != setting.shown)
            continue;
        if (action.kind == Device::Action::Kind::SetText)
            return action.text;
        // A position outside the list gives an empty text, which callers treat like a value that
        // was not read.
        if (action.kind == Device::Action::Kind::SetPosition)
            return Device::listEntries(setting.shown).value(action.number);
    }
    return std::nullopt;
}

// Turns the written value into the reply a module would give when read afterwards and decodes
// that. File and module values thus get their text from the same code and can be compared as
// strings.
std::optional<QString> shownAfterWrite(const Setting &setting, const Request &request)
{
    // A single-register write: address, 06, register, value high, value low, CRC; a block
    // write: address, 10, register, count, byte count, values, CRC.
    const ByteArray &frame = request.frame;
    std::size_t valueAt = 0;
    // The value starts at byte 4 in a single-register write and at byte 7 in a block write, where
    // 11 bytes are the least that hold one value and the CRC. Only the first value of a block is
    // used.
    if (frame.size() == 8 && frame[1] == Device::Function::WriteSingle)
        valueAt = 4;
    else if (frame.size() >= 11 && frame[1] == Device::Function::WriteMultiple)
        valueAt = 7;
    else
        return std::nullopt;
    // A read reply with one register: address, function 03, byte count 2, value, CRC. A value of
    // 00 7B written to a limit is 123 tenths and is shown as 12.3.
    ByteArray reply{frame[0], 0x03, 0x02, frame[valueAt], frame[valueAt + 1], 0, 0};
    GetCRC(reply, 5, reply[5], reply[6]);
    return shownValue(setting, reply);
}

// A Modbus exception sets the top bit of the function code, so a refused 06 comes back as 86 with
// the exception code in the next byte. Five bytes are the whole of such a reply: address,
// function, code and CRC.
std::optional<int> exceptionCode(const ByteArray &reply)
{
    if (reply.size() < 5 || (reply[1] & 0x80) == 0)
        return std::nullopt;
    return reply[2];
}

namespace
{
// Builds the text once for both languages; say decides whether each piece is translated.
QString exceptionTextBy(int code, const std::function<QString(const char *)> &say)
{
    static const char *const names[] = {QT_TRANSLATE_NOOP("Config", "illegal function"),
                                        QT_TRANSLATE_NOOP("Config", "illegal data address"),
                                        QT_TRANSLATE_NOOP("Config", "illegal data value"),
                                        QT_TRANSLATE_NOOP("Config", "slave device failure"),
                                        QT_TRANSLATE_NOOP("Config", "acknowledge"),
                                        QT_TRANSLATE_NOOP("Config", "slave device busy")};
    // Two upper-case hexadecimal digits, so code 2 is "02" and code 11 is "0B".
    const QString hex = QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    // The names start at code 1, hence the index one lower; codes outside 1 to 6 are shown by
    // number alone.
    if (code >= 1 && code <= 6)
        return say(QT_TRANSLATE_NOOP("Config", "exception %1 (%2)")).arg(hex, say(names[code - 1]));
    return say(QT_TRANSLATE_NOOP("Config", "exception %1")).arg(hex);
}
} // namespace

QString exceptionText(int code)
{
    return exceptionTextBy(code, [](const char *text) { return translated(text); });
}

// Leaves the texts as they stand in the source, so the result does not depend on an installed
// translation.
QString exceptionTextInEnglish(int code)
{
    return exceptionTextBy(code, [](const char *text) { return QString::fromLatin1(text); });
}

// The context must be the "Config" used in the QT_TRANSLATE_NOOP marks, or the lookup finds
// nothing and Qt returns the English text.
QString translated(const char *text)
{
    return QCoreApplication::translate("Config", text);
}

} // namespace Config
