#pragma once

#include "buildconfig.h"
#include "device/Action.h"
#include "platform/ByteArray.h"

#include <QLocale>
#include <cstdint>
#include <vector>

namespace Device {

// What the reply decoders read and keep between replies.
struct DecodeState {
    float LastValue = 0.0f; // last signed 16-bit value decoded, kept from reply to reply
    int Analog_type1 = -1;  // position p at decoding time, for the raw readings
    QLocale locale;
    std::uint16_t resetKey = static_cast<std::uint16_t>(BuildConfig::ResetKey);
};

// Nums = the signed 16-bit value of the high byte a and the low byte B.
void byte_to_Integer(float &Nums, std::uint8_t a, std::uint8_t B);

// The control updates (and the "复位成功" message) for a CRC-checked reply received while
// pendingCmd was set. A reply that does not fit its request (an exception reply, or too short
// for the bytes its decoder reads) gives nothing and leaves LastValue as it was. Codes without a
// decoder give nothing.
std::vector<Action> decodeActions(int pendingCmd, const ByteArray &RecvFrame, DecodeState &state);

} // namespace Device
