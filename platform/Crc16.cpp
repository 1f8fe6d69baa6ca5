/*
 * Works bit by bit without a table, low bit first; a count of zero returns FFFF without reading
 * data.
 */
#include "platform/Crc16.h"

std::uint16_t crc16(const std::uint8_t *data, std::size_t count)
{
    std::uint16_t c = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        c ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001u)
                         : static_cast<std::uint16_t>(c >> 1);
    }
    return c;
}
