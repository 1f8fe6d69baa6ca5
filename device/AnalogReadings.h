#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace Device
{

// Reply codes of the three raw converter readings.
inline constexpr int RawReading16BitProtocol1 = 60;
inline constexpr int RawReading16BitProtocol2 = 61;
inline constexpr int RawReading12Bit = 62;

// The MAV text of raw value x for a reading code and the Analog_type1 position p ("6.00V",
// "开路"). nullopt when the reading's table has no row for p, so MAV keeps what it shows.
std::optional<QString> analogText(int readingCode, int p, std::uint16_t x, const QLocale &locale);
// The same reading as a number in its unit (volts or milliamperes); nullopt where the table has
// no row for p, and for open circuit and over range.
std::optional<double> analogValue(int readingCode, int p, std::uint16_t x);

} // namespace Device
