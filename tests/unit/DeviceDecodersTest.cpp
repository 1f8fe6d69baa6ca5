/*
 * Drives decodeActions with Modbus replies built in memory and compares the list of actions it
 * returns. The code passed in says which request the reply answers, and so which control is filled
 * and how the bytes are read: as signed tenths, whole numbers, list positions or the reset echo.
 * An empty list means that nothing on screen changes. DecodeState carries the locale, the analog
 * type, the reset key and LastValue from call to call, so the table tests build a fresh one for
 * each row, while the LastValue and locale tests keep one across several replies.
 */
#include "device/Decoders.h"

#include "ReplyFrames.h"
#include "device/RegisterMap.h"
#include "frames/FrameCodec.h"

#include <gtest/gtest.h>

using namespace Device;

namespace {

using Actions = std::vector<Action>;

using ReplyFrames::withCrc;

// Reply of station 1 to a read of holding registers.
ByteArray readReply(std::initializer_list<std::uint8_t> data)
{
    // The byte count is taken from the data, so it agrees with the payload. Rows whose count must
    // disagree with the data call withCrc directly.
    ByteArray frame{0x01, 0x03, static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    return withCrc(frame);
}

DecodeState plainState()
{
    DecodeState state;
    state.locale = QLocale::c();
    // The reset echo rows depend on this key: 5A A5 matches it high byte first, while A5 5A and 5A
    // A4 must yield no message.
    state.resetKey = 0x5AA5;
    return state;
}

Action T(Control control, const QString &text)
{
    return Action::setText(control, text);
}
Action Pos(Control control, int position)
{
    return Action::setPosition(control, position);
}

struct Case {
    int code;
    ByteArray reply;
    Actions expected;
};

} // namespace

TEST(DeviceDecoders, SignedBytes)
{
    // The bytes are a two's complement number, high byte first: F8 00 is 63488 unsigned, and minus
    // 65536 that gives -2048.
    const std::tuple<std::uint8_t, std::uint8_t, float> cases[] = {
        {0x00, 0x00, 0.0f},  {0x7F, 0xFF, 32767.0f}, {0x80, 0x00, -32768.0f},
        {0xFF, 0xFF, -1.0f}, {0xF8, 0x00, -2048.0f}, {0x01, 0x00, 256.0f},
    };
    for (const auto &[a, b, value] : cases) {
        // No row expects 99, so an output that is left unwritten fails the comparison, even in the
        // row for zero.
        float nums = 99.0f;
        byte_to_Integer(nums, a, b);
        EXPECT_EQ(nums, value) << int(a) << ' ' << int(b);
    }
}

TEST(DeviceDecoders, SensorTypeCodesAndPositions)
{
    const QStringList &entries = listEntries(Control::Array_type);
    // The loop below walks exactly ten positions, so a list of another length stops the test here
    // instead of leaving entries unchecked.
    ASSERT_EQ(entries.size(), 10);
    for (std::uint8_t position = 0; position < 10; ++position) {
        std::uint8_t code = 0xEE;
        ListIndex_to_type(position, code);
        // Starting outside 0 to 9 means that a code with no way back leaves 0xEE here and fails
        // the comparison with position.
        std::uint8_t back = 0xEE;
        type_to_ListIndex(code, back);
        EXPECT_EQ(back, position);
    }
    // The round trip would also pass if two entries had swapped codes, so K and N are tied to the
    // codes that go over the line.
    std::uint8_t k = 0;
    ListIndex_to_type(static_cast<std::uint8_t>(entries.indexOf("K")), k);
    EXPECT_EQ(k, 0x10);
    std::uint8_t n = 0;
    ListIndex_to_type(static_cast<std::uint8_t>(entries.indexOf("N")), n);
    EXPECT_EQ(n, 0x17);

    // An unknown code is not reported; the output just keeps its old value. A caller therefore has
    // to preset it to something it can recognise.
    for (std::uint8_t unknown : ByteArray{0x02, 0x0F, 0x18, 0xFF}) {
        std::uint8_t out = 0xEE;
        type_to_ListIndex(unknown, out);
        EXPECT_EQ(out, 0xEE) << int(unknown);
    }
    // 10 is the first position past the end of the list, so this checks the exact boundary.
    for (std::uint8_t outside : ByteArray{10, 11, 255}) {
        std::uint8_t out = 0xEE;
        ListIndex_to_type(outside, out);
        EXPECT_EQ(out, 0xEE) << int(outside);
    }
}

TEST(DeviceDecoders, BaudGuard)
{
    // Only 8 is expected to change here. Its neighbours 7 and 9 pass through, and so does -1, so a
    // missing selection is still visible after the guard.
    EXPECT_EQ(guardBaudPosition(8), 5);
    for (int position : {-1, 0, 5, 7, 9, 11})
        EXPECT_EQ(guardBaudPosition(position), position);
}

TEST(DeviceDecoders, RepliesShownInTheirControls)
{
    // For code 3, 00 FD is 253 tenths and shows 25.3, while 250 shows 25 because a zero decimal is
    // dropped. F8 00 (-2048) stands for an error in the channel and NTC values, but for the limit
    // of code 54 the same bytes are the plain number -204.8. List positions are bounded by their
    // list: bt accepts 11 and ignores 12. The high byte plays no part in the position, so 05 02
    // for code 21 gives 2.
    const std::vector<Case> cases = {
        // Channel values: tenths with the error text.
        {3, readReply({0x00, 0xFD}), {T(Control::CH2, "25.3")}},
        {3, readReply({0xFF, 0xFB}), {T(Control::CH2, "-0.5")}},
        {3, readReply({0x00, 0x00}), {T(Control::CH2, "0")}},
        {3, readReply({0x00, 0xFA}), {T(Control::CH2, "25")}},
        {3, readReply({0x7F, 0xFF}), {T(Control::CH2, "3276.7")}},
        {3, readReply({0x80, 0x00}), {T(Control::CH2, "-3276.8")}},
        {3, readReply({0xF8, 0x00}), {T(Control::CH2, "错误")}},
        {3, readReply({0xF8, 0x01}), {T(Control::CH2, "-204.7")}},
        {2, readReply({0x00, 0x0A}), {T(Control::CH1, "1")}},
        {5, readReply({0xFF, 0xF6}), {T(Control::CH4, "-1")}},
        {11, readReply({0x00, 0x0B}), {T(Control::CH5, "1.1")}},
        {14, readReply({0xF8, 0x00}), {T(Control::CH8, "错误")}},
        {8, readReply({0xF8, 0x00}), {T(Control::NtcTemp, "错误")}},
        {8, readReply({0x01, 0x02}), {T(Control::NtcTemp, "25.8")}},
        // Limits: tenths without the error text; calibration whole.
        {54, readReply({0xF8, 0x00}), {T(Control::Conversion_H, "-204.8")}},
        {55, readReply({0xFF, 0xFB}), {T(Control::Conversion_L, "-0.5")}},
        {31, readReply({0xFF, 0x80}), {T(Control::just1, "-128")}},
        {31, readReply({0x00, 0x7F}), {T(Control::just1, "127")}},
        // Unsigned.
        {9, readReply({0x00, 0xFF}), {T(Control::fhGPRSaddr, "255")}},
        {15, readReply({0xFF, 0xFF}), {T(Control::random_ID, "65535")}},
        // Positions from byte 4; the window's guard turns bt 8 into 5.
        {10, readReply({0x00, 0x08}), {Pos(Control::bt, 8)}},
        {10, readReply({0x00, 0x0B}), {Pos(Control::bt, 11)}},
        {10, readReply({0x00, 0x0C}), {}},
        {51, readReply({0x00, 0x05}), {}},
        {51, readReply({0x00, 0x02}), {Pos(Control::usart_PS, 2)}},
        {50, readReply({0x00, 0x02}), {Pos(Control::usart_stop, 2)}},
        {50, readReply({0x00, 0x03}), {}},
        {21, readReply({0x05, 0x02}), {Pos(Control::Analog_type1, 2)}},
        {21, readReply({0x00, 0x04}), {}},
        {56, readReply({0x00, 0x01}), {Pos(Control::CV_EN, 1)}},
        {57, readReply({0x00, 0x00}), {Pos(Control::Sensor_EN, 0)}},
        {57, readReply({0x00, 0x02}), {}},
        // Sensor type by code; an unknown code leaves the list as it was.
        {20, readReply({0x00, 0x10}), {Pos(Control::Array_type, 2)}},
        {20, readReply({0x00, 0x17}), {Pos(Control::Array_type, 9)}},
        {20, readReply({0x00, 0x00}), {Pos(Control::Array_type, 0)}},
        {20, readReply({0x00, 0x02}), {}},
        {20, readReply({0x00, 0x18}), {}},
        // Read all: CH1..CH4 in order, CH5..CH8 untouched.
        {6,
         readReply({0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28}),
         {T(Control::CH1, "1"), T(Control::CH2, "2"), T(Control::CH3, "3"), T(Control::CH4, "4")}},
        {6,
         readReply({0xFF, 0xFB, 0x7F, 0xFF, 0xF8, 0x00, 0x80, 0x00}),
         {T(Control::CH1, "-0.5"), T(Control::CH2, "3276.7"), T(Control::CH3, "错误"),
          T(Control::CH4, "-3276.8")}},
        // Reset echo.
        {7, withCrc({0x01, 0x06, 0x00, 0x24, 0x5A, 0xA5}), {Action::showMessage("复位成功")}},
        {7, withCrc({0x01, 0x06, 0x00, 0x24, 0xA5, 0x5A}), {}},
        {7, withCrc({0x01, 0x06, 0x00, 0x24, 0x5A, 0xA4}), {}},
        {7, withCrc({0x01, 0x06, 0x00}), {}},
        // Codes without a decoder.
        {0, readReply({0x00, 0x0A}), {}},
        {1, readReply({0x00, 0x0A}), {}},
        {99, readReply({0x00, 0x0A}), {}},
        {-1, readReply({0x00, 0x0A}), {}},
    };
    for (const Case &c : cases) {
        // decodeActions writes to the state, so a new one per row keeps the rows independent of
        // their order.
        DecodeState state = plainState();
        EXPECT_EQ(decodeActions(c.code, c.reply, state), c.expected)
            << "code " << c.code << ": " << GetHEXString(c.reply).toStdString();
    }
}

TEST(DeviceDecoders, LastValueFollowsSignedRepliesOnly)
{
    DecodeState state = plainState();
    decodeActions(54, readReply({0xFF, 0x80}), state);
    // LastValue holds the number before scaling: FF 80 is stored as -128, although code 54
    // displays tenths.
    EXPECT_EQ(state.LastValue, -128.0f);
    decodeActions(6, readReply({0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28}), state);
    // The four channels are stored one after another, so the last of them, 00 28, remains as 40.
    EXPECT_EQ(state.LastValue, 40.0f);
    // Unsigned and position replies leave it.
    decodeActions(15, readReply({0xFF, 0xFF}), state);
    decodeActions(21, readReply({0x00, 0x01}), state);
    EXPECT_EQ(state.LastValue, 40.0f);
}

TEST(DeviceDecoders, RepliesThatDoNotFitAreNotDecoded)
{
    // The padded exception replies are as long as good ones: 01 83 02 00 0A would show 1 in CH1 if
    // the length alone were checked. The empty and one-byte frames check that the length is tested
    // before a byte is read.
    const std::vector<Case> cases = {
        // Exception replies (function code with bit 7 set), short and padded to full length.
        {2, withCrc({0x01, 0x83, 0x02}), {}},
        {2, withCrc({0x01, 0x83, 0x02, 0x00, 0x0A}), {}},
        {7, withCrc({0x01, 0x86, 0x00, 0x24, 0x5A, 0xA5}), {}},
        {62, withCrc({0x01, 0x84, 0x02, 0x07, 0xD0}), {}},
        // Too short: the CRC would be read as data.
        {2, withCrc({0x01, 0x03, 0x02, 0x00}), {}},
        {9, withCrc({0x01, 0x03}), {}},
        {10, withCrc({0x01, 0x03, 0x02, 0x00}), {}},
        {6, readReply({0x00, 0x0A}), {}},
        {6, readReply({0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00}), {}},
        {7, withCrc({0x01, 0x06, 0x00, 0x24, 0x5A}), {}},
        {61, withCrc({0x01, 0x04, 0x02, 0x07}), {}},
        {2, ByteArray{}, {}},
        {2, ByteArray{0x01}, {}},
    };
    for (const Case &c : cases) {
        DecodeState state = plainState();
        // With a known analog type, the rows for codes 61 and 62 would fill MAV as well if they
        // were decoded by mistake.
        state.Analog_type1 = 1;
        state.LastValue = 123.0f;
        EXPECT_EQ(decodeActions(c.code, c.reply, state), c.expected)
            << "code " << c.code << ": " << GetHEXString(c.reply).toStdString();
        // An empty action list alone would not reveal that a refused reply had already stored its
        // number, so the preset 123 must survive.
        EXPECT_EQ(state.LastValue, 123.0f) << "code " << c.code;
    }
}

TEST(DeviceDecoders, CommaLocale)
{
    // One state serves all four replies, since only the locale and the analog type matter here.
    // The decimal mark follows the locale in tenths and in scaled values alike, while the raw
    // count stays plain digits: 2000 gets no thousands separator.
    DecodeState state = plainState();
    state.locale = QLocale(QLocale::German);
    state.Analog_type1 = 1;
    EXPECT_EQ(decodeActions(3, readReply({0x00, 0xFD}), state), Actions{T(Control::CH2, "25,3")});
    EXPECT_EQ(decodeActions(54, readReply({0xFF, 0xFB}), state),
              Actions{T(Control::Conversion_H, "-0,5")});
    EXPECT_EQ(decodeActions(62, readReply({0x07, 0xD0}), state),
              (Actions{T(Control::CH_data16BitSU, "2000"), T(Control::MAV, "6,00V")}));
    EXPECT_EQ(decodeActions(60, readReply({0x00, 0x00}), state),
              (Actions{T(Control::CH_data16Bit, "0"), T(Control::MAV, "1,000V")}));
}
