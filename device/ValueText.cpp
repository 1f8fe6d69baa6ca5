/*
 * Converts between text and numbers for device values: typed entries become doubles, and decoded
 * integers become display strings. Parsing collects the digits itself and leaves only the final
 * conversion to Qt. The display side works in integers, handling sign and magnitude apart, and
 * takes just the decimal separator from the locale. The functions keep no state between calls, so
 * they can be called in any order.
 */
#include "device/ValueText.h"

#include <QCoreApplication>
#include <QStringView>
#include <cmath>
#include <cstdlib>

namespace Device {

std::optional<double> parseNumber(const QString &text, const QLocale &locale)
{
    const QString entry = text.trimmed();
    qsizetype at = 0;
    const auto take = [&](const QString &token) {
        // An empty token must count as no match: every string starts with it, so an empty locale
        // sign would otherwise make the entry negative.
        if (token.isEmpty() || !QStringView(entry).mid(at).startsWith(token))
            return false;
        at += token.size();
        return true;
    };

    bool negative = false;
    if (take(QStringLiteral("-")) || take(locale.negativeSign()))
        negative = true;
    else if (!take(QStringLiteral("+")))
        take(locale.positiveSign());

    QString whole;
    QString fraction;
    bool separatorSeen = false;
    while (at < entry.size()) {
        const QChar c = entry[at];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (separatorSeen ? fraction : whole) += c;
            ++at;
        } else if (!separatorSeen && (take(QStringLiteral(".")) || take(locale.decimalPoint()))) {
            // From here a second separator of either kind ends in the rejecting branch, so "1.2.3"
            // gives nullopt.
            separatorSeen = true;
        } else {
            return std::nullopt;
        }
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    const QString plain = (negative ? QStringLiteral("-") : QString()) +
                          (whole.isEmpty() ? QStringLiteral("0") : whole) + QLatin1Char('.') +
                          (fraction.isEmpty() ? QStringLiteral("0") : fraction);
    bool ok = false;
    const double value = plain.toDouble(&ok);
    // A numeral too long for a double is still a number, just out of every range.
    if (!ok && !std::isinf(value))
        return std::nullopt;
    return value;
}

double roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest < 0.5)
        return below;
    if (rest > 0.5)
        return below + 1.0;
    // Exact half: -0.5 has floor -1, which is odd, so the result is 0.
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

QString hexByte(std::int64_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    QString text;
    text += QLatin1Char(digits[byte >> 4]);
    text += QLatin1Char(digits[byte & 0x0F]);
    return text;
}

QString tenthsText(int value, const QLocale &locale)
{
    const int magnitude = std::abs(value);
    // The sign is written apart because -5 / 10 is 0 and would lose it.
    QString text = value < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 10);
    if (magnitude % 10 != 0)
        text += locale.decimalPoint() + QString::number(magnitude % 10);
    return text;
}

QString tenthsWithErrorText(int value, const QLocale &locale)
{
    // The module reports a failed measurement as F800 hex.
    return value == -2048 ? QCoreApplication::translate("Device", "错误")
                          : tenthsText(value, locale);
}

QString wholeText(int value)
{
    return QString::number(value);
}

QString fixedPointText(std::int64_t numerator, std::int64_t denominator, int decimals,
                       const QLocale &locale)
{
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const std::int64_t scaled = numerator * scale;
    const std::uint64_t magnitude =
        scaled < 0 ? static_cast<std::uint64_t>(-scaled) : static_cast<std::uint64_t>(scaled);
    const auto divisor = static_cast<std::uint64_t>(denominator);
    std::uint64_t units = magnitude / divisor;
    // Doubling the remainder tests for a half without fractions: 1/8 at two decimals gives 100 / 8
    // = 12, remainder 4, so 13.
    if (2 * (magnitude % divisor) >= divisor)
        ++units;

    // Padding keeps a digit before the separator: 13 becomes "013", then "0.13".
    const QString digits = QString::number(units).rightJustified(decimals + 1, QLatin1Char('0'));
    const qsizetype split = digits.size() - decimals;
    QString text = (scaled < 0 && units != 0) ? QStringLiteral("-") : QString();
    text += digits.left(split);
    if (decimals > 0)
        text += locale.decimalPoint() + digits.mid(split);
    return text;
}

} // namespace Device
