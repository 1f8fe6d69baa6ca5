/*
 * Fixes the rules for numbers typed in and shown: parsing under a locale, rounding half to even,
 * and turning integers into display text. Text that is not a plain decimal number gives nullopt
 * rather than zero, so an empty box cannot pass for a value.
 */
#include "device/ValueText.h"

#include <gtest/gtest.h>

using namespace Device;

TEST(DeviceValueText, NumberEntries)
{
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German);
    // White space around a number is ignored, but inside it makes the text invalid. The point is
    // accepted in both locales, the comma only in the German one.
    const std::tuple<QString, QLocale, std::optional<double>> cases[] = {
        {"12.3", c, 12.3},
        {" -1 ", c, -1.0},
        {"+5", c, 5.0},
        {".5", c, 0.5},
        {"5.", c, 5.0},
        {"\t7\n", c, 7.0},
        {"-0", c, 0.0},
        {"", c, std::nullopt},
        {" ", c, std::nullopt},
        {"-", c, std::nullopt},
        {".", c, std::nullopt},
        {"1.2.3", c, std::nullopt},
        {"1e3", c, std::nullopt},
        {"1 000", c, std::nullopt},
        {"--1", c, std::nullopt},
        {"- 1", c, std::nullopt},
        {"0x10", c, std::nullopt},
        {"1,5", c, std::nullopt},
        {"abc", c, std::nullopt},
        {"1,5", german, 1.5},
        {"-12,3", german, -12.3},
        {"1.5", german, 1.5},
        {"1,5,0", german, std::nullopt},
    };
    for (const auto &[text, locale, value] : cases)
        EXPECT_EQ(parseNumber(text, locale), value) << text.toStdString();

    // A numeral too long for a double still counts as a number, far out of any range.
    const std::optional<double> huge = parseNumber(QString(400, QLatin1Char('9')), c);
    // Stops the test before the dereference below, which needs a value to be present.
    ASSERT_TRUE(huge.has_value());
    EXPECT_GT(*huge, 1e300);
}

TEST(DeviceValueText, RoundHalfToEven)
{
    // Exact halves go to the even neighbour, so 12.5 gives 12 and 13.5 gives 14, while 12.51 is
    // past the half and gives 13.
    const std::pair<double, double> cases[] = {
        {12.5, 12.0}, {13.5, 14.0},  {-0.5, 0.0},    {-1.5, -2.0}, {-2.5, -2.0},
        {12.3, 12.0}, {12.51, 13.0}, {-12.7, -13.0}, {0.0, 0.0},   {65535.5, 65536.0},
    };
    for (const auto &[value, rounded] : cases)
        EXPECT_EQ(roundHalfEven(value), rounded) << value;
}

TEST(DeviceValueText, DisplayForms)
{
    const QLocale c = QLocale::c();
    const std::pair<int, QString> tenths[] = {
        {253, "25.3"},     {250, "25"}, {-5, "-0.5"}, {0, "0"},          {-32768, "-3276.8"},
        {32767, "3276.7"}, {-10, "-1"}, {9, "0.9"},   {-2048, "-204.8"},
    };
    for (const auto &[value, text] : tenths)
        EXPECT_EQ(tenthsText(value, c), text) << value;
    // Only -2048 stands for the error; tenthsText shows the same value as -204.8.
    EXPECT_EQ(tenthsWithErrorText(-2048, c), QString("错误"));
    EXPECT_EQ(tenthsWithErrorText(-2047, c), QString("-204.7"));
    EXPECT_EQ(wholeText(-128), QString("-128"));

    // Each row shows num / den with a fixed number of decimals. Halves move away from zero here,
    // unlike in roundHalfEven: 1 / 8 is 0.125 and shows 0.13, and -5 / 2 shows -3. A value that
    // rounds to zero loses its sign, so -1 / 1000 shows 0.00.
    const std::tuple<std::int64_t, std::int64_t, int, QString> fixed[] = {
        {1, 8, 2, "0.13"},
        {-1, 8, 2, "-0.13"},
        {-1, 1000, 2, "0.00"},
        {4000, 400, 2, "10.00"},
        {7, 2, 0, "4"},
        {-5, 2, 0, "-3"},
        {123456, 1000, 3, "123.456"},
    };
    for (const auto &[num, den, decimals, text] : fixed)
        EXPECT_EQ(fixedPointText(num, den, decimals, c), text) << num << '/' << den;
    EXPECT_EQ(fixedPointText(-1, 8, 2, QLocale(QLocale::German)), QString("-0,13"));
}
