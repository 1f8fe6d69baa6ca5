/*
 * Prints an action as its kind with only the fields that kind uses, so a position shows its number
 * and a message its text.
 */
#include "device/Action.h"

namespace Device {

std::ostream &operator<<(std::ostream &out, const Action &action)
{
    // Escapes line ends so that an action stays on one line: A, CR, LF, B prints as "A\r\nB".
    const auto quoted = [](const QString &text) {
        QString escaped = text;
        escaped.replace(QLatin1String("\r"), QLatin1String("\\r"));
        escaped.replace(QLatin1String("\n"), QLatin1String("\\n"));
        return '"' + escaped.toStdString() + '"';
    };
    switch (action.kind) {
    case Action::Kind::SetPendingCmd:
        return out << "SetPendingCmd(" << action.number << ')';
    case Action::Kind::SetText:
        return out << "SetText(" << controlName(action.control).toStdString() << ", "
                   << quoted(action.text) << ')';
    case Action::Kind::SetPosition:
        return out << "SetPosition(" << controlName(action.control).toStdString() << ", "
                   << action.number << ')';
    case Action::Kind::ShowMessage:
        return out << "ShowMessage(" << quoted(action.text) << ')';
    case Action::Kind::Send:
        return out << "Send(" << quoted(action.text) << ')';
    }
    // Reached only by a value outside the enumeration; nothing is printed then.
    return out;
}

} // namespace Device
