/*
 * Pins the frame functions to known answers: computing and checking a CRC, turning bytes into
 * hexadecimal text and back, and reading comma-separated number lists. Most tests walk a table of
 * inputs and expected results, with the refused inputs beside the accepted ones. A random test
 * then chains the functions: the text made from a block must parse back to the same block, and the
 * CRC computed for it must pass the check once appended. No test leaves state behind for another.
 */
#include "frames/FrameCodec.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Built from a list so that capacity equals size: a read past the end leaves the heap block and
// AddressSanitizer reports it.
ByteArray bytes(std::initializer_list<std::uint8_t> values)
{
    return ByteArray(values);
}

// Returns the check bytes as ints, low byte first, so they compare directly with the int columns
// of the table.
std::pair<int, int> crcOf(const ByteArray &data, std::int16_t nums)
{
    // No row expects 11 as low or 22 as high byte, so a GetCRC that returned without writing its
    // outputs would fail the row.
    std::uint8_t low = 0x11;
    std::uint8_t high = 0x22;
    GetCRC(data, nums, low, high);
    return {low, high};
}

} // namespace

TEST(FrameCodec, CrcOfLeadingBytes)
{
    // Six content bytes and their CRC, low byte 04 before high byte 02. The rows vary only the
    // count: 6 gives 04 02, 32767 gives the same as the full length 8, and a negative count gives
    // the same as 0, the start value FF FF.
    const ByteArray frame = bytes({0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02});
    struct Case {
        ByteArray data;
        std::int16_t nums;
        int low;
        int high;
    } const cases[] = {
        {bytes({0x00, 0x03, 0x00, 0x00, 0x00, 0x05}), 6, 0x84, 0x18},
        {bytes({0x01, 0x03, 0x00, 0x28, 0x00, 0x01}), 6, 0x04, 0x02},
        {bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), 6, 0x84, 0x0A},
        {frame, 6, 0x04, 0x02}, // bytes behind Nums are not covered
        {frame, 8, 0x00, 0x00}, // a whole correct frame leaves zero
        {frame, 0, 0xFF, 0xFF},
        {ByteArray{}, 0, 0xFF, 0xFF},
        // Counts outside 0..length never reach past the array.
        {frame, 32767, 0x00, 0x00},
        {bytes({0x01, 0x03, 0x00, 0x28, 0x00, 0x01}), 7, 0x04, 0x02},
        {ByteArray{}, 5, 0xFF, 0xFF},
        {frame, -1, 0xFF, 0xFF},
        {frame, -32768, 0xFF, 0xFF},
    };
    for (const Case &c : cases) {
        const auto [low, high] = crcOf(c.data, c.nums);
        EXPECT_EQ(low, c.low) << GetHEXString(c.data).toStdString() << " nums " << c.nums;
        EXPECT_EQ(high, c.high) << GetHEXString(c.data).toStdString() << " nums " << c.nums;
    }
}

TEST(FrameCodec, CheckCrcOfFrames)
{
    // The last two of the counted bytes are taken as the CRC of those before them, so three is the
    // smallest count that can pass: 01 has the CRC 7E 80. With a count of 2 the same array would
    // have no content left.
    struct Case {
        ByteArray data;
        std::int16_t nums;
        bool ok;
    } const cases[] = {
        {bytes({0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}), 8, true},
        {bytes({0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x02, 0x04}), 8, false}, // check bytes swapped
        {bytes({0x01, 0x03, 0x00, 0x29, 0x00, 0x01, 0x04, 0x02}), 8, false}, // content changed
        {bytes({0x01, 0x7E, 0x80}), 3, true},
        {bytes({0x01, 0x7E, 0x80}), 2, false},
        {bytes({0x01, 0x7E}), 1, false},
        // Two bytes FF FF are the CRC of nothing: still not a frame.
        {bytes({0xFF, 0xFF}), 2, false},
        {bytes({0x01}), 0, false},
        {ByteArray{}, 0, false},
        // Bytes behind Nums are ignored.
        {bytes({0x01, 0x7E, 0x80, 0x55, 0xAA}), 3, true},
        {bytes({0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02, 0xFF}), 8, true},
        // Counts beyond the array or negative: false, nothing read past the end.
        {bytes({0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}), 9, false},
        {bytes({0x01, 0x7E, 0x80}), 32767, false},
        {bytes({0x01, 0x7E, 0x80}), -3, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckCRC(c.data, c.nums), c.ok)
            << GetHEXString(c.data).toStdString() << " nums " << c.nums;
}

TEST(FrameCodec, HexTextOfBytes)
{
    // Two upper-case digits for each byte and one blank between bytes, none at the ends: 200
    // becomes C8, and 10 keeps its leading zero.
    const std::pair<ByteArray, QString> cases[] = {
        {bytes({10}), "0A"},
        {bytes({255}), "FF"},
        {bytes({1, 3, 0, 200}), "01 03 00 C8"},
        {bytes({1, 3, 0, 40, 0, 1}), "01 03 00 28 00 01"},
        {ByteArray{}, ""},
    };
    for (const auto &[data, text] : cases)
        EXPECT_EQ(GetHEXString(data), text);
}

TEST(FrameCodec, BytesOfHexText)
{
    // Blanks at either end are ignored, and a piece is one or two hex digits of either case. One
    // bad piece refuses the whole text, so "01 100" does not yield a lone 01. Signs and the 0x
    // prefix, which common number parsers accept, are refused as well.
    const std::pair<QString, std::optional<ByteArray>> cases[] = {
        {" 01 03 00 c8", bytes({1, 3, 0, 200})},
        {"01 03 00 C8  ", bytes({1, 3, 0, 200})},
        {"5", bytes({5})},
        {"ff Ff 0", bytes({255, 255, 0})},
        {"01  03", std::nullopt}, // double blank encloses an empty piece
        {"100", std::nullopt},
        {"01 100", std::nullopt},
        {"G1", std::nullopt},
        {"01 0x1", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(GetByteArrForHexString(text, " "), expected) << text.toStdString();
}

TEST(FrameCodec, RandomBytesSurviveTextAndCrc)
{
    std::mt19937 random(20240611u);
    // Length 0 is left out because the empty array becomes an empty text, which the parser
    // refuses, and because the unsigned size * 3 - 1 below would wrap.
    std::uniform_int_distribution<int> length(1, 64);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        ByteArray data(static_cast<std::size_t>(length(random)));
        for (std::uint8_t &b : data)
            b = static_cast<std::uint8_t>(byte(random));
        const QString text = GetHEXString(data);
        // Two digits a byte and a blank between neighbours: 64 bytes give 191 characters.
        ASSERT_EQ(text.size(), static_cast<qsizetype>(data.size() * 3 - 1));
        ASSERT_EQ(GetByteArrForHexString(text, " "), data) << text.toStdString();

        std::uint8_t low = 0;
        std::uint8_t high = 0;
        GetCRC(data, static_cast<std::int16_t>(data.size()), low, high);
        ByteArray frame = data;
        // The low byte goes first; the other order is the swapped row that CheckCRC refuses above.
        frame.push_back(low);
        frame.push_back(high);
        ASSERT_TRUE(CheckCRC(frame, static_cast<std::int16_t>(frame.size())));
        // The content stays the same and so does its true CRC, so changing one bit of the stored
        // CRC must fail in every round.
        frame[frame.size() - 1] ^= 0x01;
        ASSERT_FALSE(CheckCRC(frame, static_cast<std::int16_t>(frame.size())));
    }
}

TEST(FrameCodec, NumberLists)
{
    // Blanks around a number and a minus sign are accepted, while one unreadable or empty piece
    // refuses the whole list instead of being skipped.
    const std::pair<QString, std::optional<std::vector<std::int32_t>>> cases[] = {
        {"300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200",
         std::vector<std::int32_t>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600,
                                   115200}},
        {" 300 , 600", std::vector<std::int32_t>{300, 600}},
        {"-5", std::vector<std::int32_t>{-5}},
        {"300,x", std::nullopt},
        {"300,,600", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(initArr_Long(text), expected) << text.toStdString();
}
