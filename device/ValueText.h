#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace Device {

// Reads an entry typed by the user: blanks around it, an optional sign, digits with at most one
// decimal separator (the locale's or '.'). No digit grouping, no exponent. nullopt when the text
// is not such a number.
std::optional<double> parseNumber(const QString &text, const QLocale &locale);

// Nearest whole number, exact halves to the even one: 12.5 -> 12, 13.5 -> 14, -0.5 -> 0.
double roundHalfEven(double value);

// The low byte of value as two upper-case hexadecimal digits (two's complement): -1 -> "FF".
QString hexByte(std::int64_t value);

// Display forms of decoded values. Only the decimal separator follows the locale; no grouping.
QString tenthsText(int value, const QLocale &locale);          // 253 -> 25.3, 250 -> 25, -5 -> -0.5
QString tenthsWithErrorText(int value, const QLocale &locale); // as tenthsText; -2048 -> 错误
QString wholeText(int value);                                  // -128

// numerator / denominator (denominator > 0) with exactly `decimals` decimals, computed exactly
// and rounded to the nearest, halves away from zero. A value that rounds to zero has no sign.
QString fixedPointText(std::int64_t numerator, std::int64_t denominator, int decimals,
                       const QLocale &locale);

} // namespace Device
