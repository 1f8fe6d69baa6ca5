#pragma once

#include "device/Controls.h"

#include <QStringList>
#include <cstdint>

namespace Device {

// Modbus function codes the module serves.
namespace Function {
inline constexpr std::uint8_t ReadHolding = 0x03;
inline constexpr std::uint8_t ReadInput = 0x04;
inline constexpr std::uint8_t WriteSingle = 0x06;
inline constexpr std::uint8_t WriteMultiple = 0x10;
} // namespace Function

// Register addresses of the module. Per-channel registers are the base plus the channel
// position (0 for CH1 .. 3 for CH4).
namespace Register {
inline constexpr std::uint16_t RawValue = 0x0000;       // per channel
inline constexpr std::uint16_t StationAddress = 0x001E; // unsigned 16-bit
inline constexpr std::uint16_t BaudRate = 0x001F;       // position of bt
inline constexpr std::uint16_t Temperature = 0x0020;    // signed tenths
inline constexpr std::uint16_t Identifier = 0x0021;     // unsigned 16-bit
inline constexpr std::uint16_t StopBits = 0x0022;       // position of usart_stop
inline constexpr std::uint16_t Parity = 0x0023;         // position of usart_PS
inline constexpr std::uint16_t Reset = 0x0024;          // reset key
inline constexpr std::uint16_t Restart = 0x0025;        // restart key
inline constexpr std::uint16_t ChannelValue = 0x0028;   // CH1..CH8 at 0028..002F, signed tenths
inline constexpr std::uint16_t UpperLimit = 0x003C;     // per channel, signed tenths
inline constexpr std::uint16_t LowerLimit = 0x0050;     // per channel, signed tenths
inline constexpr std::uint16_t Calibration = 0x00B4;    // per channel, signed whole
inline constexpr std::uint16_t AnalogType = 0x00C8;     // per channel, position of Analog_type1
inline constexpr std::uint16_t SensorType = 0x00DC;     // type code
inline constexpr std::uint16_t InputEnable = 0x0258;    // per channel, position of CV_EN
} // namespace Register

inline constexpr int ChannelCount = 4; // entries of CHx

// Entries of a list control in position order; empty for controls that are not lists.
const QStringList &listEntries(Control control);

// True when position selects an entry of the list control.
bool isListPosition(Control control, int position);

// "43000" (position 8) is not a rate the PC supports; the bt list never keeps it selected and
// shows "9600" (position 5) instead.
int guardBaudPosition(int position);

// Array_type position -> sensor type code. Positions outside 0..9 leave outData unchanged.
void ListIndex_to_type(std::uint8_t intype, std::uint8_t &outData);

// Sensor type code -> Array_type position. Unknown codes leave outData unchanged.
void type_to_ListIndex(std::uint8_t intype, std::uint8_t &outData);

} // namespace Device
