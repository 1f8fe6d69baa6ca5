#pragma once

#include "platform/ByteArray.h"

#include <QObject>

#include <cstdint>
#include <functional>

class cComm;
class MessageBox;
class Timer;

// The main window's half-duplex exchange with the module. SendCommand turns a command text into
// a frame, sends and logs it; a reception that has ended (OnComm) is taken 300 ms later by
// ProcessReply, checked by its CRC, decoded under the pending code and logged.
class RequestCycle : public QObject
{
    Q_OBJECT
public:
    static constexpr std::int32_t SearchRunning = -1;

    // Connects the reply timer's tick and the serial object's OnComm; connect this before
    // anything else shares the timer, so that this tick handler runs first.
    RequestCycle(cComm &comm, Timer &timer1, MessageBox &messages, QObject *parent = nullptr);

    void SendCommand(const QString &text);
    void ProcessReply();

    // Code of the reply that is expected; -1 while a search owns the received bytes.
    std::int32_t PendingCmd = 0;
    // The last reply taken from the serial object, CRC included.
    ByteArray RecvFrame;

    // The window's monitor box and its logging switch.
    std::function<void(const QString &)> appendMonitor;
    std::function<bool()> allowMonitor;
    // Runs the decoder of a pending code on a reply whose CRC checks.
    std::function<void(std::int32_t pendingCmd, const ByteArray &frame)> decode;

signals:
    // A frame went out on the line.
    void commandSent();
    // ProcessReply took these bytes (possibly none, possibly dropped by the CRC check) and is done
    // with them: decoded and logged when they checked.
    void replyTaken(const ByteArray &frame);

private:
    void oComm_OnComm();
    void onTimer1Tick();
    void log(const QString &prefix, const ByteArray &frame);

    cComm &comm;
    Timer &timer1;
    MessageBox &messages;
};
