/*
 * Ties list positions in the window to the values that the module's registers carry. Apart from
 * sensor types, which go through a code table searched in both directions, the position itself is
 * the register value, so reordering a list changes what is written and how replies are shown. One
 * range check, based on list length, serves both requests and decoders.
 */
#include "device/RegisterMap.h"

#include <array>

namespace Device {

namespace {

// Type codes by Array_type position; thermocouples start at 10 hex.
constexpr std::array<std::uint8_t, 10> sensorTypeCodes{0x00, 0x01, 0x10, 0x11, 0x12,
                                                       0x13, 0x14, 0x15, 0x16, 0x17};

} // namespace

const QStringList &listEntries(Control control)
{
    static const QStringList baud{"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                  "19200", "38400", "43000", "56000", "57600", "115200"};
    static const QStringList stopBits{"1.0", "1.5", "2.0"};
    static const QStringList parity{"NONE", "ODD", "EVEN", "MASK", "SPACE"};
    static const QStringList analogType{"0~10V", "2~10V", "0~20mA", "4~20mA"};
    static const QStringList enable{QStringLiteral("关闭"), QStringLiteral("开启")};
    // The order must match sensorTypeCodes: K is position 2, and index 2 there holds 0x10.
    static const QStringList sensorType{"PT100", "PT1000", "K", "J", "R", "S", "T", "E", "B", "N"};
    static const QStringList none;
    switch (control) {
    case Control::bt:
        return baud;
    case Control::usart_stop:
        return stopBits;
    case Control::usart_PS:
        return parity;
    case Control::Analog_type1:
        return analogType;
    case Control::CV_EN:
    case Control::Sensor_EN:
        return enable;
    case Control::Array_type:
        return sensorType;
    default:
        return none;
    }
}

bool isListPosition(Control control, int position)
{
    // A control that is not a list has no entries, so every position is refused for it; -1, no
    // choice, is refused for all.
    return position >= 0 && position < listEntries(control).size();
}

int guardBaudPosition(int position)
{
    return position == 8 ? 5 : position;
}

void ListIndex_to_type(std::uint8_t intype, std::uint8_t &outData)
{
    // Position 9 gives 0x17. A caller that must notice a position past the table has to preset
    // outData.
    if (intype < sensorTypeCodes.size())
        outData = sensorTypeCodes[intype];
}

void type_to_ListIndex(std::uint8_t intype, std::uint8_t &outData)
{
    for (std::size_t position = 0; position < sensorTypeCodes.size(); ++position) {
        if (sensorTypeCodes[position] == intype) {
            outData = static_cast<std::uint8_t>(position);
            return;
        }
    }
}

} // namespace Device
