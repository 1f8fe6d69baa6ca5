#pragma once

#include "frames/ReplyFit.h"
#include "frames/SearchProbe.h"
#include "platform/ByteArray.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <vector>

class cComm;
class EventPump;
class Timer;

// The search for the port and baud rate at which a module answers. It tries ports 1 to 16, on
// each the rates of its list in ascending order (a port whose rate is set elsewhere, a gateway,
// at Search::OneRate only): opens the port, sends the probe and waits for
// the serial object to signal a reply. It works the caller's serial object and is stepped by the
// caller's timer; it owns neither. Every attempt and the first reply are reported by signals.
// Only a reply that answers the probe (its CRC checks and it fits the probe, its exception form
// included) is a module found; other bytes are reported as such and the search goes on.
class cAutoComm : public QObject
{
    Q_OBJECT
public:
    static constexpr int LastPort = Search::LastPort;

    explicit cAutoComm(EventPump &pump, QObject *parent = nullptr);
    ~cAutoComm() override;

    void InitComm(cComm *oFrmComm, Timer *oFrmTimer, const ByteArray &arrSendBuff);
    void StartAutoDetect();

    // The frame codec, as members.
    void GetCRC(const ByteArray &Data, std::int16_t Nums, std::uint8_t &crcL,
                std::uint8_t &crcH) const;
    bool CheckCRC(const ByteArray &Data, std::int16_t Nums) const;
    QString GetHEXString(const ByteArray &bData) const;
    std::optional<ByteArray> GetByteArrForHexString(const QString &inHexString,
                                                    const QString &Delimiter) const;

    std::int32_t ComPort() const { return comPort; }
    // The rate of the current or last attempt; 0 before the first attempt.
    std::int32_t Baudrate() const;

    std::int32_t DetectState() const { return detectState; }

signals:
    void RecvData(ByteArray &outData, bool &isContinue);
    void StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void AllOK();
    // Bytes came for the attempt that do not answer the probe: no module found there.
    void replyDoesNotFit(const ByteArray &bytes, Frames::Fit fit);

private:
    void onStep();
    void onReplySignal();
    void oComm_OnSend(const ByteArray &SendBytes);
    void stepNextAttempt();
    void stepNoReply();
    void stepReplySignalled();
    void restartTimer(int intervalMs);

    EventPump &pump;
    std::int32_t detectState = 0;
    std::vector<std::int32_t> arrBaudList;
    std::int32_t comPort = 0;
    std::int32_t baudIndex = -1;
    bool oneRatePort = false;
    ByteArray arrProbe;
    ByteArray arrRecvData;
    bool ContinueSearch = false;
    QPointer<cComm> oComm;
    QPointer<Timer> oTimer;
};
