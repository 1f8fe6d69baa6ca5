#pragma once

#include <cstdint>
#include <vector>

// A zero-based array of bytes: frames, receive buffers and command bytes.
using ByteArray = std::vector<std::uint8_t>;
