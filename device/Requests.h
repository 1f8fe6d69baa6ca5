#pragma once

#include "device/Action.h"
#include "device/Controls.h"

#include <QLocale>
#include <QString>
#include <vector>

namespace Device {

// What a request handler reads from the main window. Positions are -1 while nothing is chosen.
struct RequestInputs {
    QString Slaveaddr = QStringLiteral("0");
    int CHx = -1;
    int bt = -1;
    int usart_stop = -1;
    int usart_PS = -1;
    int Analog_type1 = -1;
    int CV_EN = -1;
    int Sensor_EN = -1;
    int Array_type = -1;
    QString Conversion_H;
    QString Conversion_L;
    QString just1;
    QString fhGPRSaddr;
    QLocale locale;
};

// Everything the click handler of `button` does, in order: PendingCmd, clears, check messages
// and the command text for SendCommand. Entries that are not numbers or do not fit their
// register are refused with a message and nothing is sent.
std::vector<Action> requestActions(Button button, const RequestInputs &inputs);

// What the window clears when the exchange of pendingCmd ends without a value (no reply, or an
// answer that gives none, such as an exception reply), for the reads
// whose click leaves their control as it was (module temperature, sensor type, input enable):
// an older value must not stand as if it were the answer.
std::vector<Action> unansweredActions(int pendingCmd);

} // namespace Device
