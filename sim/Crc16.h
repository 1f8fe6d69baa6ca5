#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// CRC-16 of Modbus RTU (initial FFFF, polynomial A001 reflected). On the line the low byte goes
// first. The simulator keeps its own copy so that it shares no code with the tool.
namespace Crc16
{
std::uint16_t of(const std::uint8_t *data, std::size_t length);
// True when the frame's last two bytes are the CRC of the bytes before them.
bool checks(const Bytes &frame);
// Replaces the frame's last two bytes with the CRC of the bytes before them.
void seal(Bytes &frame);
} // namespace Crc16
