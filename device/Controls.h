#pragma once

#include <QString>
#include <vector>

namespace Device {

// Main-window controls that the device requests and replies write to.
enum class Control {
    CH1,
    CH2,
    CH3,
    CH4,
    CH5,
    CH6,
    CH7,
    CH8,
    fhGPRSaddr,
    bt,
    NtcTemp,
    random_ID,
    usart_stop,
    usart_PS,
    Array_type,
    Analog_type1,
    just1,
    Conversion_H,
    Conversion_L,
    CV_EN,
    Sensor_EN,
    CH_data16BitSU,
    CH_data16Bit,
    CH_data16BitX2,
    MAV,
};

// Every button of the main window that sends a request to the module, visible and hidden.
enum class Button {
    Command2,
    Command3,
    Command6,
    Command7,
    Command8,
    Command9,
    Command10,
    Command11,
    Command12,
    Command13,
    Command14,
    Command15,
    Command20,
    Command21,
    Command25,
    Command26,
    Command27,
    Command28,
    Command29,
    Command30,
    Command31,
    Command40,
    Command41,
    Command42,
    Command43,
    Command44,
    Command45,
    Command46,
    Command47,
    Command48,
    Command49,
    Command50,
    Command51,
    Command52,
    Command57,
    Command58,
    Command59,
    Command60,
    Command64,
    Command65,
};

// The objectName of the control or button in the main window's layout ("CH1", "Command8").
QString controlName(Control control);
QString buttonName(Button button);

// Every device button, for wiring the window and for tests that must cover them all.
const std::vector<Button> &allButtons();

} // namespace Device
