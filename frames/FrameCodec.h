#pragma once

#include "platform/ByteArray.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Hexadecimal text and the CRC-16 of Modbus RTU (initial FFFF, polynomial A001 reflected, no
// final XOR; low byte first on the line). Pure functions, safe on any thread.

// CRC of the first Nums bytes of Data. A count beyond the array covers the whole array; a
// negative count covers nothing.
void GetCRC(const ByteArray &Data, std::int16_t Nums, std::uint8_t &crcL, std::uint8_t &crcH);

// True when the last two of the first Nums bytes are the CRC of the bytes before them. Fewer than
// three bytes, or a count beyond the array, is false.
bool CheckCRC(const ByteArray &Data, std::int16_t Nums);

// "01 03 00 28": two upper-case digits a byte, single blanks between.
QString GetHEXString(const ByteArray &bData);

// Parses pieces of hexadecimal digits (0 to FF) separated by Delimiter, blanks at both ends
// ignored. Fails as a whole on an empty text or on any piece that is empty, not hexadecimal or
// above FF.
std::optional<ByteArray> GetByteArrForHexString(const QString &inHexString,
                                                const QString &Delimiter);

// "300,600, 1200" -> {300, 600, 1200}. Fails as a whole on a piece that is not a number.
std::optional<std::vector<std::int32_t>> initArr_Long(const QString &sArr);
