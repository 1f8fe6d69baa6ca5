/*
 * Converts between frame bytes and hexadecimal text, computes and checks frame checksums, and
 * reads comma-separated integer lists. CheckCRC recomputes the checksum through GetCRC, so the two
 * agree on how it is calculated. GetByteArrForHexString with a single blank as Delimiter reads
 * back what GetHEXString writes, except for an empty text, which it refuses.
 */
#include "frames/FrameCodec.h"

#include "platform/Crc16.h"

#include <QStringList>

#include <algorithm>

void GetCRC(const ByteArray &Data, std::int16_t Nums, std::uint8_t &crcL, std::uint8_t &crcH)
{
    // Negative counts are raised to 0 before the cast, which would otherwise turn them into huge
    // sizes and cover the whole array.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max<std::int16_t>(Nums, 0)), Data.size());
    const std::uint16_t c = crc16(Data.data(), count);
    crcL = static_cast<std::uint8_t>(c & 0xFF);
    crcH = static_cast<std::uint8_t>(c >> 8);
}

bool CheckCRC(const ByteArray &Data, std::int16_t Nums)
{
    if (Nums < 3 || static_cast<std::size_t>(Nums) > Data.size())
        return false;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    GetCRC(Data, static_cast<std::int16_t>(Nums - 2), low, high);
    return low == Data[static_cast<std::size_t>(Nums - 2)] &&
           high == Data[static_cast<std::size_t>(Nums - 1)];
}

QString GetHEXString(const ByteArray &bData)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QString text;
    // Returns before the reserve below, where 0 * 3 - 1 would wrap around in unsigned arithmetic.
    if (bData.empty())
        return text;
    text.reserve(static_cast<qsizetype>(bData.size() * 3 - 1));
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char(digits[bData[i] >> 4]);
        text += QLatin1Char(digits[bData[i] & 0x0F]);
    }
    return text;
}

std::optional<ByteArray> GetByteArrForHexString(const QString &inHexString,
                                                const QString &Delimiter)
{
    qsizetype first = 0;
    qsizetype last = inHexString.size();
    while (first < last && inHexString[first] == QLatin1Char(' '))
        ++first;
    while (last > first && inHexString[last - 1] == QLatin1Char(' '))
        --last;
    const QString trimmed = inHexString.mid(first, last - first);
    if (trimmed.isEmpty() || Delimiter.isEmpty())
        return std::nullopt;
    ByteArray bytes;
    for (const QString &piece : trimmed.split(Delimiter, Qt::KeepEmptyParts)) {
        // toUInt alone would accept a 0x prefix, so the characters are checked first. A doubled
        // delimiter leaves an empty piece, which fails here.
        const bool allHex = !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                   (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                   (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        });
        bool ok = false;
        const uint value = allHex ? piece.toUInt(&ok, 16) : 0;
        if (!ok || value > 0xFF)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::optional<std::vector<std::int32_t>> initArr_Long(const QString &sArr)
{
    std::vector<std::int32_t> values;
    // Empty pieces are kept so that "300," or an empty text fails instead of yielding a shorter
    // list.
    for (const QString &piece : sArr.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        bool ok = false;
        const int value = piece.trimmed().toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}
