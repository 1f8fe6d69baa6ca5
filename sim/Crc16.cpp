/*
 * Computes, checks and writes the two CRC bytes that end a frame; checking and sealing both run
 * the same computation over everything before those two bytes.
 */
#include "Crc16.h"

namespace Crc16
{

std::uint16_t of(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

bool checks(const Bytes &frame)
{
    // Two CRC bytes need at least one byte before them; the test also keeps size() - 2 from
    // wrapping around.
    if (frame.size() < 3)
        return false;
    const std::uint16_t crc = of(frame.data(), frame.size() - 2);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

void seal(Bytes &frame)
{
    if (frame.size() < 2)
        return;
    const std::uint16_t crc = of(frame.data(), frame.size() - 2);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}

} // namespace Crc16
