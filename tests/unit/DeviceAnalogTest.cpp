/*
 * Feeds one-register replies that hold a raw analog reading into decodeActions and compares the
 * actions it returns with the expected texts. Each table row is wrapped in a frame with its CRC
 * and decoded with a fresh DecodeState in the C locale. It must give the raw count in the box of
 * its code and, where Analog_type1 selects a known scale, the scaled value in MAV. A second test
 * calls analogText directly to show that the code decides whether there is a scale at all.
 */
#include "device/AnalogReadings.h"
#include "device/Decoders.h"
#include "frames/FrameCodec.h"

#include <gtest/gtest.h>

using namespace Device;

namespace {

ByteArray rawReply(std::uint8_t function, std::uint16_t x)
{
    ByteArray frame{0x01, function, 0x02, static_cast<std::uint8_t>(x >> 8),
                    static_cast<std::uint8_t>(x & 0xFF)};
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    // The CRC covers the five bytes built so far, so it is computed before either CRC byte is
    // appended; the low byte goes first, as Modbus RTU orders it.
    GetCRC(frame, static_cast<std::int16_t>(frame.size()), low, high);
    frame.push_back(low);
    frame.push_back(high);
    return frame;
}

} // namespace

TEST(DeviceAnalog, RawReadingShownTwice)
{
    // The scale depends on code and p together: for code 62, p 1 gives 2 + x / 500, so 2000 shows
    // 6.00V, while p 0 gives x / 400, so 4095 is 10.2375 and shows 10.24V. The special texts at
    // 4094 and 4095 belong to p 1 and 3, whose ranges start above zero; p 0 and 2 still scale 4095
    // as a number.
    struct Case {
        int code;
        int p;
        std::uint16_t x;
        QString raw;
        std::optional<QString> mav; // nullopt: MAV keeps the request's "---"
    } const cases[] = {
        // 12 bits, two decimals.
        {62, 1, 0x07D0, "2000", "6.00V"},
        {62, 1, 0x0FFE, "4094", "开路"},
        {62, 1, 0x0FFF, "4095", "超限"},
        {62, 1, 0x0000, "0", "2.00V"},
        {62, 0, 0x0FA0, "4000", "10.00V"},
        {62, 0, 0x0FFF, "4095", "10.24V"},
        {62, 2, 0x07D0, "2000", "10.00MA"},
        {62, 2, 0x0FFF, "4095", "20.48MA"},
        {62, 3, 0x0000, "0", "4.00mA"},
        {62, 3, 0x0FA0, "4000", "20.00mA"},
        {62, 3, 0x0FFE, "4094", "开路"},
        {62, 3, 0x0FFF, "4095", "超限"},
        {62, 0, 0xFFFF, "65535", "163.84V"},
        {62, -1, 0x07D0, "2000", std::nullopt},
        {62, 4, 0x07D0, "2000", std::nullopt},
        // Exact halves round away from zero: 0.005 and 0.015 (0.01499.. as a double).
        {62, 0, 2, "2", "0.01V"},
        {62, 0, 6, "6", "0.02V"},
        // 16 bits, protocol 1: offset binary around 32767, three decimals.
        {60, 0, 0x7FFF, "32767", "0.000V"},
        {60, 0, 0xFFFF, "65535", "5.000V"},
        {60, 0, 0x0000, "0", "-5.000V"},
        {60, 0, 32766, "32766", "0.000V"},  // -0.00015 shows without a sign
        {60, 0, 30719, "30719", "-0.313V"}, // exactly -0.3125
        {60, 1, 0x0000, "0", "1.000V"},
        {60, 2, 0x0000, "0", "-10.000V"},
        {60, 3, 0xFFFF, "65535", "10.000V"},
        {60, 4, 0xFFFF, "65535", "20.000mA"},
        {60, 5, 0x0000, "0", "4.000mA"},
        {60, 6, 0xFFFF, "65535", std::nullopt},
        // 16 bits, protocol 2: from zero, three decimals.
        {61, 0, 0xFFFF, "65535", "5.000V"},
        {61, 0, 0x7FFF, "32767", "2.500V"},
        {61, 1, 0xFFFF, "65535", "5.000V"},
        {61, 2, 0x8000, "32768", "5.000V"},
        {61, 3, 0xFFFF, "65535", "10.000V"},
        {61, 4, 0x0000, "0", "0.000mA"},
        {61, 5, 0xFFFF, "65535", "20.000mA"},
        {61, -1, 0xFFFF, "65535", std::nullopt},
    };
    for (const Case &c : cases) {
        DecodeState state;
        state.locale = QLocale::c();
        state.Analog_type1 = c.p;
        const Control box = c.code == 62   ? Control::CH_data16BitSU
                            : c.code == 60 ? Control::CH_data16Bit
                                           : Control::CH_data16BitX2;
        std::vector<Action> expected{Action::setText(box, c.raw)};
        if (c.mav)
            expected.push_back(Action::setText(Control::MAV, *c.mav));
        // Code 61 is the one requested with function 0x04, so its reply carries that function code
        // too.
        const ByteArray reply = rawReply(c.code == 61 ? 0x04 : 0x03, c.x);
        EXPECT_EQ(decodeActions(c.code, reply, state), expected)
            << "code " << c.code << " p " << c.p << " x " << c.x;
    }
}

TEST(DeviceAnalog, OnlyRawReadingsHaveTables)
{
    // The count and position stay the same in all three calls, so only the code decides between a
    // text and nullopt.
    EXPECT_EQ(analogText(RawReading12Bit, 0, 4000, QLocale::c()), QString("10.00V"));
    EXPECT_EQ(analogText(2, 0, 4000, QLocale::c()), std::nullopt);
    EXPECT_EQ(analogText(63, 0, 4000, QLocale::c()), std::nullopt);
}
