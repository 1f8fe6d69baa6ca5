#pragma once

#include "frames/FrameCodec.h"
#include "platform/ByteArray.h"

#include <cstdint>
#include <initializer_list>

// Frames as the module sends them, for tests.
namespace ReplyFrames {

// The bytes with their CRC-16 appended.
inline ByteArray withCrc(ByteArray bytes)
{
    const auto n = static_cast<std::int16_t>(bytes.size());
    bytes.resize(bytes.size() + 2);
    GetCRC(bytes, n, bytes[bytes.size() - 2], bytes[bytes.size() - 1]);
    return bytes;
}

// Station 1's reply to a read of CH1..CH4, raw register values in tenths.
inline ByteArray readAllReply(std::uint16_t ch1, std::uint16_t ch2 = 20, std::uint16_t ch3 = 30,
                              std::uint16_t ch4 = 40)
{
    ByteArray content{0x01, 0x03, 0x08};
    for (const std::uint16_t v : {ch1, ch2, ch3, ch4}) {
        content.push_back(static_cast<std::uint8_t>(v >> 8));
        content.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return withCrc(content);
}

} // namespace ReplyFrames
