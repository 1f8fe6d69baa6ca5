#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16 of the Modbus RTU frame (polynomial A001 reflected, start FFFF) over count bytes. Both
// the frame codec and a gateway's framing need it; it knows nothing of frames.
std::uint16_t crc16(const std::uint8_t *data, std::size_t count);
