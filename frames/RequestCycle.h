#pragma once

#include "platform/ByteArray.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

class cComm;
class MessageBox;
class Timer;

// The main window's half-duplex exchange with the module. SendCommand turns a command text into
// a frame, sends and logs it; a reception that has ended (OnComm) is taken 300 ms later by
// ProcessReply, checked by its CRC, decoded under the pending code and logged.
//
// A reply is decoded only when it fits the request that waits for it (station, function,
// length): a frame that comes without a request waiting, or that belongs to another request, is
// logged and decodes nothing. Bytes that arrived before a request is sent are dropped then.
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

    // The request whose reply is awaited, or nullopt.
    const std::optional<ByteArray> &awaitedRequest() const { return awaited; }
    // The exchange has been given up: a reply that still comes is logged, never decoded.
    void giveUp() { awaited.reset(); }
    // True while ProcessReply runs (a decoder's message box may be open).
    bool processing() const { return inProcessReply; }

    // Code of the reply that is expected; -1 while a search owns the received bytes.
    std::int32_t PendingCmd = 0;
    // The last reply taken from the serial object, CRC included.
    ByteArray RecvFrame;
    // While a search runs the received bytes are the search's: nothing is dropped at a send.
    bool searchOwnsLine = false;

    // The window's monitor box and its logging switch.
    std::function<void(const QString &)> appendMonitor;
    std::function<bool()> allowMonitor;
    // Runs the decoder of a pending code on the reply to the awaited request.
    std::function<void(std::int32_t pendingCmd, const ByteArray &frame)> decode;

signals:
    // A frame went out on the line.
    void commandSent();
    // The awaited request's reply (or its exception form) has been taken and is about to be
    // decoded; the exchange is no longer waiting.
    void answerTaking();
    // ProcessReply took these bytes (possibly none, possibly dropped by the CRC check) and is done
    // with them. answered: they were the awaited request's reply, decoded and logged.
    void replyTaken(const ByteArray &frame, bool answered);

private:
    void oComm_OnComm();
    void onTimer1Tick();
    void dropStaleInput();
    void log(const QString &prefix, const ByteArray &frame);

    cComm &comm;
    Timer &timer1;
    MessageBox &messages;
    std::optional<ByteArray> awaited;
    bool inProcessReply = false;
};
