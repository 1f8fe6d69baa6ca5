/*
 * Checks requestActions, which turns a button and a snapshot of the window's inputs into an
 * ordered list of actions: set the pending code, clear controls, show a message, or send a frame
 * as hex text without its CRC. The tests start from chosen(), where every input is usable, and
 * change only what a row is about. Table rows compare the whole list, so the order of the steps is
 * part of what is fixed. A refused input ends the list with a message where the send would be.
 * Further tests cover complete frames, the address byte and value encodings.
 */
#include "buildconfig.h"
#include "device/Requests.h"
#include "frames/FrameCodec.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace Device;

namespace {

using Actions = std::vector<Action>;
using Edit = std::function<void(RequestInputs &)>;

// The pending code later tells the decoder which request a reply answers. Writes set 0, for which
// decodeActions returns no actions, so their echo is not shown as a reading.
Action P(int code)
{
    return Action::setPendingCmd(code);
}
Action T(Control control, const QString &text)
{
    return Action::setText(control, text);
}
// A cleared text box holds one space rather than the empty string, and the comparison is exact.
Action Blank(Control control)
{
    return Action::setText(control, QStringLiteral(" "));
}
// -1 is the position of a list with nothing selected, the same value that the write requests
// refuse as a missing choice.
Action None(Control control)
{
    return Action::setPosition(control, -1);
}
Action M(const QString &text)
{
    return Action::showMessage(text);
}
Action S(const QString &text)
{
    return Action::send(text);
}

const QString ChooseChannel = QStringLiteral("请先选择通道");
// The line break is part of the compared text, unlike in the channel message.
const QString ChooseEntry = QStringLiteral("请先选择\r\n");

// Station 1, CH2 chosen, every list chosen, every entry a valid number.
RequestInputs chosen()
{
    // CHx counts from zero, so 1 means CH2, and per-channel registers lie one above that of CH1:
    // Command50 writes 00 3D here and 00 3C once a row sets CHx to 0.
    RequestInputs in;
    in.Slaveaddr = "1";
    in.CHx = 1;
    in.bt = 5;
    in.usart_stop = 2;
    in.usart_PS = 2;
    in.Analog_type1 = 3;
    // CV_EN and Sensor_EN differ so that a request reading the wrong one shows up: Command42 must
    // end in 00 01 and Command45 in 00 00, at the same register.
    in.CV_EN = 1;
    in.Sensor_EN = 0;
    in.Array_type = 2;
    in.Conversion_H = "25";
    in.Conversion_L = "-1";
    in.just1 = "-128";
    in.fhGPRSaddr = "255";
    in.locale = QLocale::c();
    return in;
}

// Formats a key as two hex bytes, high byte first and zero-padded, so 0x5AA5 becomes "5A A5" and
// 0x0102 becomes "01 02". The upper part is not masked, so the key has to fit in 16 bits for the
// text to stay two bytes long. Building the expected text from BuildConfig keeps the rows valid
// whatever keys a build uses.
QString keyText(unsigned key)
{
    return QString::asprintf("%02X %02X", key >> 8, key & 0xFF);
}

// One row: the button, an optional change to the chosen() inputs, and the complete list of actions
// in order. An empty edit leaves the inputs as they are.
struct Case {
    Button button;
    Edit edit;
    Actions expected;
};

void expectActions(const Case &c)
{
    // A new snapshot keeps the edit of one row out of the next. An empty std::function throws when
    // called, so it is tested before use.
    RequestInputs in = chosen();
    if (c.edit)
        c.edit(in);
    EXPECT_EQ(requestActions(c.button, in), c.expected) << buttonName(c.button).toStdString();
}

} // namespace

TEST(DeviceRequests, EveryButtonWithItsInputsChosen)
{
    // Reading all channels blanks eight boxes, although the frame asks for only four registers
    // from 00 28 on. The decoder fills CH1 to CH4 from the reply, so CH5 to CH8 stay blank until
    // they are read one by one.
    const Actions clearAll{Blank(Control::CH1), Blank(Control::CH2), Blank(Control::CH3),
                           Blank(Control::CH4), Blank(Control::CH5), Blank(Control::CH6),
                           Blank(Control::CH7), Blank(Control::CH8)};
    Actions readAll = clearAll;
    readAll.push_back(P(6));
    readAll.push_back(S("01 03 00 28 00 04"));

    // Some buttons send identical frames: Command43 and Command44 both read 02 59, and Command52
    // and Command47 both read 00 01, so only the pending code tells the replies apart. The limits
    // go out in tenths: 25 becomes 250, or 00 FA, and -1 becomes -10, or FF F6. Command14 and
    // Command15 repeat one choice for every register they write; four registers of type 3 give
    // byte count 08 and four times 00 03.
    const std::vector<Case> cases = {
        // Fixed registers: clear, code, send.
        {Button::Command8, {}, {Blank(Control::CH1), P(2), S("01 03 00 28 00 01")}},
        {Button::Command9, {}, {Blank(Control::CH2), P(3), S("01 03 00 29 00 01")}},
        {Button::Command10, {}, {Blank(Control::CH3), P(4), S("01 03 00 2A 00 01")}},
        {Button::Command11, {}, {Blank(Control::CH4), P(5), S("01 03 00 2B 00 01")}},
        {Button::Command12, {}, readAll},
        {Button::Command31, {}, {Blank(Control::CH5), P(11), S("01 03 00 2C 00 01")}},
        {Button::Command30, {}, {Blank(Control::CH6), P(12), S("01 03 00 2D 00 01")}},
        {Button::Command29, {}, {Blank(Control::CH7), P(13), S("01 03 00 2E 00 01")}},
        {Button::Command28, {}, {Blank(Control::CH8), P(14), S("01 03 00 2F 00 01")}},
        {Button::Command20, {}, {Blank(Control::fhGPRSaddr), P(9), S("01 03 00 1E 00 01")}},
        {Button::Command7, {}, {None(Control::bt), P(10), S("01 03 00 1F 00 01")}},
        {Button::Command25, {}, {P(8), S("01 03 00 20 00 01")}},
        {Button::Command58, {}, {Blank(Control::random_ID), P(15), S("01 03 00 21 00 01")}},
        {Button::Command65, {}, {None(Control::usart_stop), P(50), S("01 03 00 22 00 01")}},
        {Button::Command57, {}, {None(Control::usart_PS), P(51), S("01 03 00 23 00 01")}},
        {Button::Command27, {}, {P(20), S("01 03 00 DC 00 01")}},
        // Module commands.
        {Button::Command13, {}, {P(7), S("01 06 00 24 " + keyText(BuildConfig::ResetKey))}},
        {Button::Command59, {}, {P(0), S("01 06 00 25 " + keyText(BuildConfig::RestartKey))}},
        // Per-channel reads on CH2: code, check, clear, send.
        {Button::Command51, {}, {P(54), Blank(Control::Conversion_H), S("01 03 00 3D 00 01")}},
        {Button::Command49, {}, {P(55), Blank(Control::Conversion_L), S("01 03 00 51 00 01")}},
        {Button::Command2,
         {},
         {Blank(Control::just1), P(31), T(Control::just1, ""), S("01 03 00 B5 00 01")}},
        {Button::Command40, {}, {P(21), None(Control::Analog_type1), S("01 03 00 C9 00 01")}},
        {Button::Command43, {}, {P(56), None(Control::CV_EN), S("01 03 02 59 00 01")}},
        {Button::Command44, {}, {P(57), S("01 03 02 59 00 01")}},
        {Button::Command52,
         {},
         {P(62), Blank(Control::CH_data16BitSU), T(Control::MAV, "---"), S("01 03 00 01 00 01")}},
        {Button::Command47,
         {},
         {P(60), Blank(Control::CH_data16Bit), T(Control::MAV, "---"), S("01 03 00 01 00 01")}},
        {Button::Command46,
         {},
         {P(61), Blank(Control::CH_data16BitX2), T(Control::MAV, "---"), S("01 04 00 01 00 01")}},
        // Writes.
        {Button::Command6, {}, {P(0), S("01 06 00 1F 00 05")}},
        {Button::Command64, {}, {P(0), S("01 06 00 22 00 02")}},
        {Button::Command60, {}, {P(0), S("01 06 00 23 00 02")}},
        {Button::Command26, {}, {P(0), S("01 06 00 DC 00 10")}},
        {Button::Command41, {}, {P(0), S("01 06 00 C9 00 03")}},
        {Button::Command42, {}, {P(0), S("01 06 02 59 00 01")}},
        {Button::Command45, {}, {P(0), S("01 06 02 59 00 00")}},
        {Button::Command50, {}, {P(0), S("01 06 00 3D 00 FA")}},
        {Button::Command48, {}, {P(0), S("01 06 00 51 FF F6")}},
        {Button::Command3, {}, {P(0), S("01 06 00 B5 FF 80")}},
        {Button::Command21, {}, {P(0), S("01 06 00 1E 00 FF")}},
        {Button::Command14, {}, {P(0), S("01 10 00 C8 00 04 08 00 03 00 03 00 03 00 03")}},
        {Button::Command15,
         {},
         {P(0), S("01 10 02 58 00 08 10 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01")}},
    };

    std::set<Button> covered;
    for (const Case &c : cases) {
        expectActions(c);
        covered.insert(c.button);
    }
    // Comparing with allButtons() makes the test fail when a button is added there without a row
    // above. Sets are used so that the order of the rows does not matter.
    EXPECT_EQ(covered, std::set<Button>(allButtons().begin(), allButtons().end()));
}

TEST(DeviceRequests, WholeFramesWithCrc)
{
    // The expected list stays empty in these rows and is not compared. The text beside each row is
    // the whole frame, including the two CRC bytes that the send text lacks.
    const std::pair<Case, QString> cases[] = {
        {{Button::Command8, {}, {}}, "01 03 00 28 00 01 04 02"},
        {{Button::Command12, {}, {}}, "01 03 00 28 00 04 C4 01"},
        {{Button::Command50, [](RequestInputs &in) { in.Conversion_H = "25"; }, {}},
         "01 06 00 3D 00 FA 98 45"},
        {{Button::Command50,
          [](RequestInputs &in) {
              // The first channel selects register 00 3C, and -1 becomes -10 in tenths, which
              // two's complement writes as FF F6.
              in.CHx = 0;
              in.Conversion_H = "-1";
          },
          {}},
         "01 06 00 3C FF F6 88 70"},
        {{Button::Command3, [](RequestInputs &in) { in.CHx = 3; }, {}}, "01 06 00 B7 FF 80 79 BC"},
        {{Button::Command21, [](RequestInputs &in) { in.Slaveaddr = "0"; }, {}},
         "00 06 00 1E 00 FF A8 5D"},
        {{Button::Command14, {}, {}}, "01 10 00 C8 00 04 08 00 03 00 03 00 03 00 03 93 E5"},
        {{Button::Command26, {}, {}}, "01 06 00 DC 00 10 49 FC"},
        {{Button::Command52, [](RequestInputs &in) { in.CHx = 0; }, {}}, "01 03 00 00 00 01 84 0A"},
        {{Button::Command46, {}, {}}, "01 04 00 01 00 01 60 0A"},
    };
    for (const auto &[c, frameText] : cases) {
        RequestInputs in = chosen();
        if (c.edit)
            c.edit(in);
        const Actions actions = requestActions(c.button, in);
        // The lines below call back(), which is undefined on an empty vector, so this has to stop
        // the test and not merely record a failure.
        ASSERT_FALSE(actions.empty());
        // A refusal message is no hex text, so the kind is settled before the text is parsed.
        ASSERT_EQ(actions.back().kind, Action::Kind::Send) << buttonName(c.button).toStdString();
        std::optional<ByteArray> frame = GetByteArrForHexString(actions.back().text, " ");
        ASSERT_TRUE(frame.has_value()) << actions.back().text.toStdString();
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        // The CRC has to be taken before the two push_back calls, because it covers only address,
        // function and data. For Command8, 01 03 00 28 00 01 gives low byte 04 and high byte 02,
        // appended in that order.
        GetCRC(*frame, static_cast<std::int16_t>(frame->size()), low, high);
        frame->push_back(low);
        frame->push_back(high);
        EXPECT_EQ(GetHEXString(*frame), frameText) << buttonName(c.button).toStdString();
    }
}

TEST(DeviceRequests, MissingChoicesStopWithTheirMessage)
{
    const Edit noChannel = [](RequestInputs &in) { in.CHx = -1; };
    // The place of the message shows how far a request got before it stopped. Command51 has
    // already changed the pending code although nothing is sent, but has not blanked its box, so
    // the old value stays visible. Command2 and the three raw reads have blanked theirs by then.
    // Command6 or Command26 stops without a trace besides the message, so a reply still awaited
    // keeps its code.
    const std::vector<Case> cases = {
        // Per-channel reads keep their new code, and the clears made before the check.
        {Button::Command51, noChannel, {P(54), M(ChooseChannel)}},
        {Button::Command49, noChannel, {P(55), M(ChooseChannel)}},
        {Button::Command2, noChannel, {Blank(Control::just1), P(31), M(ChooseChannel)}},
        {Button::Command40, noChannel, {P(21), M(ChooseChannel)}},
        {Button::Command43, noChannel, {P(56), M(ChooseChannel)}},
        {Button::Command44, noChannel, {P(57), M(ChooseChannel)}},
        {Button::Command52,
         noChannel,
         {P(62), Blank(Control::CH_data16BitSU), T(Control::MAV, "---"), M(ChooseChannel)}},
        {Button::Command47,
         noChannel,
         {P(60), Blank(Control::CH_data16Bit), T(Control::MAV, "---"), M(ChooseChannel)}},
        {Button::Command46,
         noChannel,
         {P(61), Blank(Control::CH_data16BitX2), T(Control::MAV, "---"), M(ChooseChannel)}},
        // A position outside CH1..CH4 counts as no channel.
        {Button::Command51, [](RequestInputs &in) { in.CHx = 4; }, {P(54), M(ChooseChannel)}},
        // List writes check before they touch PendingCmd.
        {Button::Command6, [](RequestInputs &in) { in.bt = -1; }, {M(ChooseEntry)}},
        {Button::Command64, [](RequestInputs &in) { in.usart_stop = -1; }, {M(ChooseEntry)}},
        {Button::Command60, [](RequestInputs &in) { in.usart_PS = -1; }, {M(ChooseEntry)}},
        {Button::Command26, [](RequestInputs &in) { in.Array_type = -1; }, {M(ChooseEntry)}},
        {Button::Command14, [](RequestInputs &in) { in.Analog_type1 = -1; }, {M(ChooseEntry)}},
        {Button::Command15, [](RequestInputs &in) { in.CV_EN = -1; }, {M(ChooseEntry)}},
        // Analog type: channel first, then the type, both before PendingCmd.
        {Button::Command41,
         [](RequestInputs &in) {
             // With both choices missing, one message must appear, and it is the one about the
             // channel.
             in.CHx = -1;
             in.Analog_type1 = -1;
         },
         {M(ChooseChannel)}},
        {Button::Command41, [](RequestInputs &in) { in.Analog_type1 = -1; }, {M(ChooseEntry)}},
        // Enables: PendingCmd 0, channel, then the choice (never FF on the line).
        {Button::Command42, noChannel, {P(0), M(ChooseChannel)}},
        {Button::Command42,
         [](RequestInputs &in) {
             // Both choices are missing again, but here the pending code is already 0 when the
             // channel check stops the request.
             in.CHx = -1;
             in.CV_EN = -1;
         },
         {P(0), M(ChooseChannel)}},
        {Button::Command42, [](RequestInputs &in) { in.CV_EN = -1; }, {P(0), M(ChooseEntry)}},
        {Button::Command45, noChannel, {P(0), M(ChooseChannel)}},
        {Button::Command45, [](RequestInputs &in) { in.Sensor_EN = -1; }, {P(0), M(ChooseEntry)}},
        // Value setters convert before the channel check.
        {Button::Command50, noChannel, {P(0), M(ChooseChannel)}},
        {Button::Command48, noChannel, {P(0), M(ChooseChannel)}},
        {Button::Command3, noChannel, {P(0), M(ChooseChannel)}},
        {Button::Command50,
         [](RequestInputs &in) {
             // Two faults at once show the order: the unreadable text is reported and the missing
             // channel is not.
             in.CHx = -1;
             in.Conversion_H = "abc";
         },
         {P(0), M("请输入数值")}},
        {Button::Command48,
         [](RequestInputs &in) {
             in.CHx = -1;
             // 5000 is a readable number, but in tenths it is 50000, above the signed 16-bit
             // maximum of 32767.
             in.Conversion_L = "5000";
         },
         {P(0), M("数值超出范围")}},
        // The station address is read last, in place of sending.
        {Button::Command8,
         [](RequestInputs &in) { in.Slaveaddr = "abc"; },
         {Blank(Control::CH1), P(2), M("站地址请输入数值")}},
        {Button::Command51,
         [](RequestInputs &in) { in.Slaveaddr = ""; },
         {P(54), Blank(Control::Conversion_H), M("站地址请输入数值")}},
        {Button::Command21,
         [](RequestInputs &in) { in.Slaveaddr = "3000000000"; },
         {P(0), M("站地址超出范围")}},
        // "43000" never goes out: the guard turns it into 9600.
        {Button::Command6, [](RequestInputs &in) { in.bt = 8; }, {P(0), S("01 06 00 1F 00 05")}},
    };
    for (const Case &c : cases)
        expectActions(c);
}

TEST(DeviceRequests, StationAddressByte)
{
    // The address is rounded half to even and then cut to its low byte: 1.5 and 2.5 both give 02,
    // 256 wraps to 00 and -1 becomes FF. None of these is refused; the range message is seen above
    // for 3000000000.
    const std::pair<QString, QString> cases[] = {
        {"0", "00"},   {"17", "11"},  {"255", "FF"}, {"256", "00"}, {"1.5", "02"},
        {"2.5", "02"}, {"0.5", "00"}, {"-1", "FF"},  {" 7 ", "07"}, {"+3", "03"},
    };
    for (const auto &[text, byte] : cases) {
        RequestInputs in = chosen();
        in.Slaveaddr = text;
        // Command8 needs no channel or list choice, so the address byte is the only part of the
        // frame that varies.
        EXPECT_EQ(requestActions(Button::Command8, in).back(), S(byte + " 03 00 28 00 01"))
            << text.toStdString();
    }
}

TEST(DeviceRequests, ValueEncodingsAndRanges)
{
    // Rounding comes before scaling, so decimals are lost: 12.5 becomes 12, then 120, sent as 00
    // 78, and 13.5 becomes 14, then 140, sent as 00 8C. The range applies to the rounded value:
    // 3276.5 falls to 3276 and fits as 32760, while 3276.6 rises to 3277 and would need 32770.
    // Command3 and Command21 do not multiply; -32768.5 rounds to -32768 and is accepted, but
    // 65535.5 rounds to 65536 and is refused.
    struct ValueCase {
        Button button;
        QString text;
        QString result; // the value's two bytes, or the refusal message
    } const cases[] = {
        // Signed tenths: rounded half to even first, then times ten.
        {Button::Command50, "12.3", "00 78"},
        {Button::Command50, "100", "03 E8"},
        {Button::Command50, "-1", "FF F6"},
        {Button::Command50, "12.5", "00 78"},
        {Button::Command50, "13.5", "00 8C"},
        {Button::Command50, "-0.5", "00 00"},
        {Button::Command50, "3276", "7F F8"},
        {Button::Command50, "-3276", "80 08"},
        {Button::Command50, "3276.5", "7F F8"},
        {Button::Command50, "3276.6", "数值超出范围"},
        {Button::Command50, "-3277", "数值超出范围"},
        {Button::Command50, "", "请输入数值"},
        {Button::Command50, "1e3", "请输入数值"},
        {Button::Command48, " -25.3 ", "FF 06"},
        {Button::Command48, "1,5", "请输入数值"},
        // Signed whole.
        {Button::Command3, "-128", "FF 80"},
        {Button::Command3, "127", "00 7F"},
        {Button::Command3, "-5", "FF FB"},
        {Button::Command3, "32767", "7F FF"},
        {Button::Command3, "-32768.5", "80 00"},
        {Button::Command3, "32768", "数值超出范围"},
        {Button::Command3, "-32769", "数值超出范围"},
        {Button::Command3, "--1", "请输入数值"},
        // Unsigned 16-bit.
        {Button::Command21, "1", "00 01"},
        {Button::Command21, "256", "01 00"},
        {Button::Command21, "65535", "FF FF"},
        {Button::Command21, "65535.5", "数值超出范围"},
        {Button::Command21, "-1", "数值超出范围"},
        {Button::Command21, "0x10", "请输入数值"},
    };
    for (const ValueCase &c : cases) {
        RequestInputs in = chosen();
        // Each of the four buttons reads a different one of these fields, so filling them all lets
        // a row name just a button and a text.
        in.Conversion_H = in.Conversion_L = in.just1 = in.fhGPRSaddr = c.text;
        const Actions actions = requestActions(c.button, in);
        ASSERT_FALSE(actions.empty());
        const Action &last = actions.back();
        // The last five characters of a frame are its two value bytes with the space between them,
        // such as "00 78". A refusal has no frame, so its whole message is compared.
        const QString result = last.kind == Action::Kind::Send ? last.text.right(5) : last.text;
        EXPECT_EQ(result, c.result)
            << buttonName(c.button).toStdString() << " " << c.text.toStdString();
        // The setters reset the pending code before they look at the text, so 0 comes first even
        // when the value is refused.
        EXPECT_EQ(actions.front(), P(0));
    }
}

TEST(DeviceRequests, CommaLocale)
{
    RequestInputs in = chosen();
    in.locale = QLocale(QLocale::German);
    // In the German locale both comma and point work as the decimal mark: 12,5 rounds to 12 and
    // 25.0 gives 250, or 00 FA. A second comma makes the text unreadable.
    const std::pair<QString, QString> limits[] = {
        {"12,5", "00 78"}, {"13,5", "00 8C"},       {" -0,5 ", "00 00"},
        {"25.0", "00 FA"}, {"1,2,3", "请输入数值"},
    };
    for (const auto &[text, result] : limits) {
        in.Conversion_H = text;
        const Action last = requestActions(Button::Command50, in).back();
        EXPECT_EQ(last.kind == Action::Kind::Send ? last.text.right(5) : last.text, result)
            << text.toStdString();
    }
    // The address follows the locale as well: 1,5 is read as 1.5 and rounds to 2. Conversion_H
    // still holds the refused 1,2,3 from the loop, which does not matter because Command8 does not
    // read it.
    in.Slaveaddr = "1,5";
    EXPECT_EQ(requestActions(Button::Command8, in).back(), S("02 03 00 28 00 01"));
}
