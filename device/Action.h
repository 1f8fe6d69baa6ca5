#pragma once

#include "device/Controls.h"

#include <QString>
#include <ostream>

namespace Device {

// One step of a button handler or a reply decoder, for the window to carry out in order.
struct Action {
    enum class Kind { SetPendingCmd, SetText, SetPosition, ShowMessage, Send };

    Kind kind = Kind::SetPendingCmd;
    Control control = Control::CH1; // SetText, SetPosition
    int number = 0;                 // SetPendingCmd: the code; SetPosition: the position, -1 none
    QString text;                   // SetText, ShowMessage; Send: the command text without CRC

    static Action setPendingCmd(int code) { return {Kind::SetPendingCmd, Control::CH1, code, {}}; }
    static Action setText(Control control, const QString &text)
    {
        return {Kind::SetText, control, 0, text};
    }
    static Action setPosition(Control control, int position)
    {
        return {Kind::SetPosition, control, position, {}};
    }
    static Action showMessage(const QString &text)
    {
        return {Kind::ShowMessage, Control::CH1, 0, text};
    }
    static Action send(const QString &commandText)
    {
        return {Kind::Send, Control::CH1, 0, commandText};
    }

    friend bool operator==(const Action &, const Action &) = default;
};

// Readable form for logs and test failures: SetText(CH1, " ").
std::ostream &operator<<(std::ostream &out, const Action &action);

} // namespace Device
