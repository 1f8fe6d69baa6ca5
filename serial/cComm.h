#pragma once

#include "platform/ByteArray.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

class Clock;
class SerialLibrary;
class Timer;

// Line settings of the port, as codes of the serial library.
struct CommSettings {
    bool IsOpen = false;
    std::int32_t Port = 1;
    std::int16_t BaudCode = 12; // 9600
    std::int16_t ParityCode = 0;
    std::int16_t DataBitsCode = 3; // 8 bits
    std::int16_t StopBitsCode = 0; // 1 stop bit
    std::int16_t HwFlow = 0;
    std::int16_t SwFlow = 0;
    std::int16_t DtrState = 1;
    std::int16_t RtsState = 1;
};

// The serial port object: lists the ports that can be opened, opens one with its line settings,
// writes frames and collects incoming bytes by polling from a window timer. A reception ends when
// the line has been quiet for more than IdleTimeout ms; OnComm then tells the receivers, who take
// the bytes with GetData.
class cComm : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReadBuffSize = 1024;
    static constexpr int RecvBuffSize = 20480;
    static constexpr int PollIntervalMs = 50;

    cComm(SerialLibrary &library, const Clock &clock, QObject *parent = nullptr);
    ~cComm() override;

    void InitObject(Timer *oFrmTimer);
    std::int32_t GetComPortList(std::vector<std::int32_t> &outComPortList);
    // 0 opened, 1 refused by the library, 2 already open, 3 baud rate not in the table.
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                          std::int32_t Parity);
    void CloseComm();
    void SendData(const ByteArray &arrData);
    ByteArray GetData();
    // Takes and returns everything received so far, collected or still waiting in the library,
    // and ends a reception under way without OnComm: nothing of it can belong to what is sent
    // next. At most RecvBuffSize bytes are returned; the rest of a flood is counted as dropped.
    ByteArray DiscardInput();

    // For a reader that must not wait for the poll (a line job): takes at most `most` bytes,
    // those collected and what has arrived in the library since, leaving the rest for later.
    ByteArray TakeArrived(std::size_t most);
    // Calls arrived once, as soon as bytes arrive; true when it will (false: bytes are already
    // waiting, the port is not open or the library cannot tell). A later call replaces it.
    bool WatchArrival(std::function<void()> arrived);
    void StopWatchingArrival();

    // The open port's rate in baud (0 when its code is not in the table).
    std::int32_t Rate() const;
    // Puts the open port at another rate, its other settings as they are; false when the rate
    // is not in the table or the library refuses it (the port then keeps its old rate).
    bool SetRate(std::int32_t Baudrate);

    std::int32_t DataLen() const { return dataLen; }
    bool PortOpen() const { return settings.IsOpen; }
    // The open port has gone (a gateway closed its connection, the adapter was pulled).
    bool PortLost() const;
    // False for a port whose line rate is set elsewhere (a gateway): its rate setting is moot.
    bool RatesMatter(std::int32_t ComPort) const;

    const CommSettings &Settings() const { return settings; }
    std::int32_t IdleTimeout() const { return idleTimeout; }
    // Bytes that arrived while the accumulation buffer was full and were dropped.
    std::uint64_t droppedBytes() const { return dropped; }

signals:
    void OnComm();
    void OnSend(const ByteArray &SendBytes);

private:
    bool SetupComm();
    void onTick();
    // Reads what has arrived into the accumulation buffer; what the library's read returned.
    int collect();
    bool watchLibrary();

    SerialLibrary &library;
    const Clock &clock;
    QPointer<Timer> oTimer;
    ByteArray arrReadBuff;
    ByteArray arrRecvBuff;
    std::int32_t dataLen = 0;
    std::uint32_t lastRecvTick = 0;
    bool isIdle = true;
    std::int32_t idleTimeout = 100;
    CommSettings settings;
    std::uint64_t dropped = 0;
    std::function<void()> arrival;
};
