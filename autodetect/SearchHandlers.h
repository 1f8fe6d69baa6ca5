#pragma once

#include "frames/ReplyFit.h"
#include "platform/ByteArray.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

class cAutoComm;
class cComm;
class EventPump;
class ExchangeGate;
class QComboBox;
class QLineEdit;
class QPushButton;
class RequestCycle;
class Timer;

// The main window's side of a search: the search button, the monitor entries of every attempt
// and the selection of the port and rate found. Each search gets a fresh cAutoComm.
class SearchHandlers : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        QComboBox *ComboPort;
        QComboBox *Combt;
        QComboBox *bt;
        QLineEdit *CH1;
        QLineEdit *just1;
        QLineEdit *fhGPRSaddr;
        QPushButton *Command1;
    };

    SearchHandlers(const Controls &controls, RequestCycle &cycle, cComm &comm, Timer &timer1,
                   EventPump &pump, QPointer<cAutoComm> &oAC,
                   std::function<void(const QString &)> appendMonitor, QObject *parent = nullptr);

    void Command1_Click();
    // While set, a search waits for the exchange on the line and holds the line while it runs.
    void setGate(ExchangeGate *gate) { this->gate = gate; }

    static ByteArray probeFrame();

private:
    void startSearch();
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_RecvData(ByteArray &outData, bool &isContinue);
    void oAC_AllOK();
    void onReplyDoesNotFit(const ByteArray &bytes, Frames::Fit fit);

    Controls controls;
    RequestCycle &cycle;
    cComm &comm;
    Timer &timer1;
    EventPump &pump;
    QPointer<cAutoComm> &oAC;
    std::function<void(const QString &)> appendMonitor;
    ExchangeGate *gate = nullptr;
    bool unfitting = false; // the attempt under way got bytes that do not answer the probe
};
