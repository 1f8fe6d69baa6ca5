/*
 * Gives the window's controls and buttons their names as text and lists the buttons for code that
 * goes through them all. The two name functions are plain lookups without shared state, and the
 * list is built once and then handed out by reference. A button is entered by hand in both
 * buttonName() and allButtons(), and nothing here checks that the two agree, so a new one has to
 * be added to each.
 */
#include "device/Controls.h"

namespace Device {

// Returns the enumerator's own spelling, including its case and underscores. The printed form of
// SetText and SetPosition actions is built from it, so changing a string here changes that output
// too.
QString controlName(Control control)
{
    // Without a default label, a compiler that checks switches over enumerations can warn when a
    // new control has no case.
    switch (control) {
    case Control::CH1:
        return QStringLiteral("CH1");
    case Control::CH2:
        return QStringLiteral("CH2");
    case Control::CH3:
        return QStringLiteral("CH3");
    case Control::CH4:
        return QStringLiteral("CH4");
    case Control::CH5:
        return QStringLiteral("CH5");
    case Control::CH6:
        return QStringLiteral("CH6");
    case Control::CH7:
        return QStringLiteral("CH7");
    case Control::CH8:
        return QStringLiteral("CH8");
    case Control::fhGPRSaddr:
        return QStringLiteral("fhGPRSaddr");
    case Control::bt:
        return QStringLiteral("bt");
    case Control::NtcTemp:
        return QStringLiteral("NtcTemp");
    case Control::random_ID:
        return QStringLiteral("random_ID");
    case Control::usart_stop:
        return QStringLiteral("usart_stop");
    case Control::usart_PS:
        return QStringLiteral("usart_PS");
    case Control::Array_type:
        return QStringLiteral("Array_type");
    case Control::Analog_type1:
        return QStringLiteral("Analog_type1");
    case Control::just1:
        return QStringLiteral("just1");
    case Control::Conversion_H:
        return QStringLiteral("Conversion_H");
    case Control::Conversion_L:
        return QStringLiteral("Conversion_L");
    case Control::CV_EN:
        return QStringLiteral("CV_EN");
    case Control::Sensor_EN:
        return QStringLiteral("Sensor_EN");
    // CH_data16Bit is also the beginning of two other names, so a search of printed actions for it
    // finds all three unless the following comma is included.
    case Control::CH_data16BitSU:
        return QStringLiteral("CH_data16BitSU");
    case Control::CH_data16Bit:
        return QStringLiteral("CH_data16Bit");
    case Control::CH_data16BitX2:
        return QStringLiteral("CH_data16BitX2");
    case Control::MAV:
        return QStringLiteral("MAV");
    }
    // Only a value outside the listed controls gets here, such as an integer cast to Control; the
    // result is a null string, which prints as nothing.
    return {};
}

// Works like controlName(), with the enumerator's spelling as the result and a null string for a
// value that has no case.
QString buttonName(Button button)
{
    switch (button) {
    case Button::Command2:
        return QStringLiteral("Command2");
    case Button::Command3:
        return QStringLiteral("Command3");
    case Button::Command6:
        return QStringLiteral("Command6");
    case Button::Command7:
        return QStringLiteral("Command7");
    case Button::Command8:
        return QStringLiteral("Command8");
    case Button::Command9:
        return QStringLiteral("Command9");
    case Button::Command10:
        return QStringLiteral("Command10");
    case Button::Command11:
        return QStringLiteral("Command11");
    case Button::Command12:
        return QStringLiteral("Command12");
    case Button::Command13:
        return QStringLiteral("Command13");
    case Button::Command14:
        return QStringLiteral("Command14");
    case Button::Command15:
        return QStringLiteral("Command15");
    case Button::Command20:
        // The numbers have gaps, here from 15 to 20, so a name cannot be made by counting up from
        // the first button.
        return QStringLiteral("Command20");
    case Button::Command21:
        return QStringLiteral("Command21");
    case Button::Command25:
        return QStringLiteral("Command25");
    case Button::Command26:
        return QStringLiteral("Command26");
    case Button::Command27:
        return QStringLiteral("Command27");
    case Button::Command28:
        return QStringLiteral("Command28");
    case Button::Command29:
        return QStringLiteral("Command29");
    case Button::Command30:
        return QStringLiteral("Command30");
    case Button::Command31:
        return QStringLiteral("Command31");
    case Button::Command40:
        return QStringLiteral("Command40");
    case Button::Command41:
        return QStringLiteral("Command41");
    case Button::Command42:
        return QStringLiteral("Command42");
    case Button::Command43:
        return QStringLiteral("Command43");
    case Button::Command44:
        return QStringLiteral("Command44");
    case Button::Command45:
        return QStringLiteral("Command45");
    case Button::Command46:
        return QStringLiteral("Command46");
    case Button::Command47:
        return QStringLiteral("Command47");
    case Button::Command48:
        return QStringLiteral("Command48");
    case Button::Command49:
        return QStringLiteral("Command49");
    case Button::Command50:
        return QStringLiteral("Command50");
    case Button::Command51:
        return QStringLiteral("Command51");
    case Button::Command52:
        return QStringLiteral("Command52");
    case Button::Command57:
        return QStringLiteral("Command57");
    case Button::Command58:
        return QStringLiteral("Command58");
    case Button::Command59:
        return QStringLiteral("Command59");
    case Button::Command60:
        return QStringLiteral("Command60");
    case Button::Command64:
        return QStringLiteral("Command64");
    case Button::Command65:
        return QStringLiteral("Command65");
    }
    return {};
}

// Holds the same forty buttons as buttonName(), in rising order of their numbers. A position in
// the list is not a button's number: index 2 is Command6.
const std::vector<Button> &allButtons()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The language makes this first initialisation happen once even when several
    // threads call together, and the vector is const afterwards.
    static const std::vector<Button> buttons{
        Button::Command2,  Button::Command3,  Button::Command6,  Button::Command7,
        Button::Command8,  Button::Command9,  Button::Command10, Button::Command11,
        Button::Command12, Button::Command13, Button::Command14, Button::Command15,
        Button::Command20, Button::Command21, Button::Command25, Button::Command26,
        Button::Command27, Button::Command28, Button::Command29, Button::Command30,
        Button::Command31, Button::Command40, Button::Command41, Button::Command42,
        Button::Command43, Button::Command44, Button::Command45, Button::Command46,
        Button::Command47, Button::Command48, Button::Command49, Button::Command50,
        Button::Command51, Button::Command52, Button::Command57, Button::Command58,
        Button::Command59, Button::Command60, Button::Command64, Button::Command65,
    };
    return buttons;
}

} // namespace Device
