/*
 * Turns a raw converter count into a display text or a number in volts or milliamperes. Both
 * public functions pick a row by reading code and list position through readingRow, which
 * bounds-checks the position in rowAt, then apply that row's integer formula. They differ in their
 * answer to the two fault counts: analogText names the fault, analogValue gives nothing. No state
 * is kept between calls.
 */
#include "device/AnalogReadings.h"

#include "device/ValueText.h"

#include <QCoreApplication>
#include <array>

namespace Device
{

namespace
{

// value = (slope * x + offset) / divisor, kept as integers so that the text is rounded exactly.
struct Row {
    std::int64_t slope;
    std::int64_t offset;
    std::int64_t divisor;
    const char *unit;
    bool flagsFaults; // 4094 open circuit, 4095 over range
};

// With the 2~10V row, x = 0 gives 4000 / 2000 = 2 and x = 4000 gives 20000 / 2000 = 10, so full
// scale is 4000, not 4095.
constexpr std::array<Row, 4> rows12Bit{{
    {1, 0, 400, "V", false},     // 0~10V
    {4, 4000, 2000, "V", true},  // 2~10V
    {1, 0, 200, "MA", false},    // 0~20mA
    {8, 8000, 2000, "mA", true}, // 4~20mA
}};

// Offset binary rows have their zero at 32767 and divide by 32768.
constexpr std::array<Row, 6> rowsProtocol1{{
    {5, -5 * 32767, 32768, "V", false},
    {4, 65535, 65535, "V", false},
    {10, -10 * 32767, 32768, "V", false},
    {8, 2 * 65535, 65535, "V", false},
    {20, -20 * 32767, 32768, "mA", false},
    {16, 4 * 65535, 65535, "mA", false},
}};

constexpr std::array<Row, 6> rowsProtocol2{{
    {5, 0, 65535, "V", false},
    {4, 65535, 65535, "V", false},
    {10, 0, 65535, "V", false},
    {8, 2 * 65535, 65535, "V", false},
    {20, 0, 65535, "mA", false},
    {16, 4 * 65535, 65535, "mA", false},
}};

template <std::size_t N> std::optional<Row> rowAt(const std::array<Row, N> &rows, int p)
{
    // Rejects -1, the position while nothing is chosen, as well as a position past the table; the
    // 12-bit table ends at 3, the other two at 5.
    if (p < 0 || static_cast<std::size_t>(p) >= N)
        return std::nullopt;
    return rows[static_cast<std::size_t>(p)];
}

// The row of a reading code's table for position p, and the decimals its text shows.
std::optional<Row> readingRow(int readingCode, int p, int &decimals)
{
    decimals = 3;
    switch (readingCode) {
    case RawReading12Bit:
        decimals = 2;
        return rowAt(rows12Bit, p);
    case RawReading16BitProtocol1:
        return rowAt(rowsProtocol1, p);
    case RawReading16BitProtocol2:
        return rowAt(rowsProtocol2, p);
    default:
        return std::nullopt;
    }
}

bool isFault(const Row &row, std::uint16_t x)
{
    return row.flagsFaults && (x == 4094 || x == 4095);
}

} // namespace

std::optional<QString> analogText(int readingCode, int p, std::uint16_t x, const QLocale &locale)
{
    int decimals = 3;
    const std::optional<Row> row = readingRow(readingCode, p, decimals);
    if (!row)
        return std::nullopt;
    // Has to come before the formula, which would turn 4094 in the 2~10V row into 20376 / 2000 and
    // show a plausible 10.19V.
    if (row->flagsFaults && x == 4094)
        return QCoreApplication::translate("Device", "开路");
    if (row->flagsFaults && x == 4095)
        return QCoreApplication::translate("Device", "超限");
    return fixedPointText(row->slope * x + row->offset, row->divisor, decimals, locale) +
           QLatin1String(row->unit);
}

std::optional<double> analogValue(int readingCode, int p, std::uint16_t x)
{
    int decimals = 3;
    const std::optional<Row> row = readingRow(readingCode, p, decimals);
    if (!row || isFault(*row, x))
        return std::nullopt;
    return static_cast<double>(row->slope * x + row->offset) / static_cast<double>(row->divisor);
}

} // namespace Device
