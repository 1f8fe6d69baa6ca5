/*
 * Steps through the serial ports and, on each, a list of rates, sending the probe until a reply
 * fits and the receiver does not ask for more. One timer drives it: StartAutoDetect arms it, a
 * tick runs the step chosen by detectState, and a step with more to do arms it again. After the
 * probe is sent, either the wait runs out or a reply signal replaces it with a short delay, after
 * which the bytes are read and judged. InitComm must come first, because it supplies the port,
 * timer and probe.
 */
#include "autodetect/cAutoComm.h"

#include "frames/FrameCodec.h"
#include "frames/SearchProbe.h"
#include "platform/EventPump.h"
#include "platform/Timer.h"
#include "serial/cComm.h"

#include <algorithm>

namespace
{
constexpr std::int32_t Idle = 0;
constexpr std::int32_t NextAttempt = 1;
constexpr std::int32_t WaitingForReply = 2;
constexpr std::int32_t ReplySignalled = 3;

// A reply may arrive in pieces: a further signal restarts this delay, so the bytes are read once
// no signal has come for 300 ms.
constexpr int ReplySignalIntervalMs = 300;
constexpr int BetweenAttemptsMs = 10;
} // namespace

cAutoComm::cAutoComm(EventPump &pump, QObject *parent)
    : QObject(parent), pump(pump), arrBaudList(initArr_Long(QString::fromLatin1(Search::rateList()))
                                                   .value_or(std::vector<std::int32_t>{}))
{
}

cAutoComm::~cAutoComm() = default;

void cAutoComm::InitComm(cComm *oFrmComm, Timer *oFrmTimer, const ByteArray &arrSendBuff)
{
    if (oFrmComm)
        oFrmComm->CloseComm();
    if (oFrmTimer) {
        oFrmTimer->setEnabled(false);
        oFrmTimer->setInterval(ReplySignalIntervalMs);
    }
    if (oComm)
        disconnect(oComm, nullptr, this, nullptr);
    if (oTimer)
        disconnect(oTimer, nullptr, this, nullptr);
    oComm = oFrmComm;
    oTimer = oFrmTimer;
    if (oComm) {
        connect(oComm, &cComm::OnComm, this, &cAutoComm::onReplySignal);
        connect(oComm, &cComm::OnSend, this, &cAutoComm::oComm_OnSend);
    }
    if (oTimer)
        connect(oTimer, &Timer::tick, this, &cAutoComm::onStep);
    arrProbe = arrSendBuff;
    detectState = Idle;
    comPort = 0;
    baudIndex = -1;
}

void cAutoComm::StartAutoDetect()
{
    detectState = NextAttempt;
    // Port 0 with index -1 makes the first step move on to port 1 and start its rates.
    comPort = 0;
    baudIndex = -1;
    oneRatePort = false;
    // Bytes from before the search are no attempt's reply: joined to one, they would hide it.
    if (oComm)
        oComm->DiscardInput();
    if (oTimer)
        oTimer->setEnabled(true);
}

void cAutoComm::GetCRC(const ByteArray &Data, std::int16_t Nums, std::uint8_t &crcL,
                       std::uint8_t &crcH) const
{
    ::GetCRC(Data, Nums, crcL, crcH);
}

bool cAutoComm::CheckCRC(const ByteArray &Data, std::int16_t Nums) const
{
    return ::CheckCRC(Data, Nums);
}

QString cAutoComm::GetHEXString(const ByteArray &bData) const
{
    return ::GetHEXString(bData);
}

std::optional<ByteArray> cAutoComm::GetByteArrForHexString(const QString &inHexString,
                                                           const QString &Delimiter) const
{
    return ::GetByteArrForHexString(inHexString, Delimiter);
}

std::int32_t cAutoComm::Baudrate() const
{
    if (baudIndex < 0 || static_cast<std::size_t>(baudIndex) >= arrBaudList.size())
        return 0;
    return arrBaudList[static_cast<std::size_t>(baudIndex)];
}

void cAutoComm::restartTimer(int intervalMs)
{
    if (!oTimer)
        return;
    oTimer->setEnabled(false);
    oTimer->setInterval(intervalMs);
    oTimer->setEnabled(true);
}

void cAutoComm::onReplySignal()
{
    restartTimer(ReplySignalIntervalMs);
    detectState = ReplySignalled;
}

void cAutoComm::oComm_OnSend(const ByteArray &SendBytes)
{
    Q_UNUSED(SendBytes);
}

void cAutoComm::onStep()
{
    // Turns the timer into a one-shot: a step that does not arm it again leaves the search at
    // rest.
    if (oTimer)
        oTimer->setEnabled(false);
    switch (detectState) {
    case NextAttempt:
        stepNextAttempt();
        break;
    case WaitingForReply:
        stepNoReply();
        break;
    case ReplySignalled:
        stepReplySignalled();
        break;
    default:
        break;
    }
}

// Every emit and event pump below may run receivers that release this object; they do so
// with deleteLater, so the object stays valid until the step returns.
void cAutoComm::stepNextAttempt()
{
    const auto lastIndex = static_cast<std::int32_t>(arrBaudList.size()) - 1;
    // A new port is due at the start, after the last rate, or after a port where one rate is
    // enough. With three rates the index runs 0, 1, 2 and then falls back to -1 for the next port.
    if (baudIndex == lastIndex || comPort == 0 || oneRatePort) {
        baudIndex = -1;
        ++comPort;
        if (comPort > LastPort) {
            emit AllOK();
            return;
        }
        oneRatePort = oComm && !oComm->RatesMatter(comPort);
        if (oneRatePort) {
            const auto one = std::find(arrBaudList.begin(), arrBaudList.end(), Search::OneRate);
            // One less than the wanted index, because ++baudIndex follows: a rate at index 2 gives
            // 1 here and 2 below. If the list lacks it, -1 leads to the first rate.
            baudIndex = one == arrBaudList.end()
                            ? -1
                            : static_cast<std::int32_t>(one - arrBaudList.begin()) - 1;
        }
    }
    ++baudIndex;
    const std::int32_t rate = Baudrate();
    if (rate == 0)
        return; // an empty rate list: nothing to try
    emit StartDetect(comPort, rate);
    if (oComm) {
        oComm->CloseComm();
        pump.processEvents();
    }
    if (oComm)
        oComm->OpenComm(comPort, rate, 0, 0);
    if (oComm && oComm->PortOpen()) {
        oComm->SendData(arrProbe);
        pump.processEvents();
        detectState = WaitingForReply;
        restartTimer(Search::replyWaitMs(rate, arrProbe.size()));
        return;
    }
    emit EndDetect(comPort, rate, false);
    // The port did not open, so its other rates are skipped: the last index sends the next step on
    // to the next port.
    baudIndex = lastIndex;
    restartTimer(BetweenAttemptsMs);
    detectState = NextAttempt;
}

void cAutoComm::stepNoReply()
{
    if (oComm)
        oComm->CloseComm();
    restartTimer(BetweenAttemptsMs);
    detectState = NextAttempt;
    const std::int32_t rate = Baudrate();
    if (rate != 0)
        emit EndDetect(comPort, rate, false);
}

void cAutoComm::stepReplySignalled()
{
    if (oComm)
        arrRecvData = oComm->GetData();
    ContinueSearch = false;
    if (oComm)
        oComm->CloseComm();
    const std::int32_t rate = Baudrate();
    // Bytes that do not fit do not end the search. They are signalled before EndDetect, so a
    // receiver can name the reason when the attempt closes.
    if (const Frames::Fit fit = Frames::replyFit(arrProbe, arrRecvData); !Frames::isAnswer(fit)) {
        emit replyDoesNotFit(arrRecvData, fit);
        if (rate != 0)
            emit EndDetect(comPort, rate, false);
        restartTimer(BetweenAttemptsMs);
        detectState = NextAttempt;
        return;
    }
    // comPort and baudIndex still point at this attempt, so a receiver can ask for its port and
    // rate. It may set ContinueSearch, which goes by reference, to keep the search going.
    emit RecvData(arrRecvData, ContinueSearch);
    if (rate != 0)
        emit EndDetect(comPort, rate, true);
    if (!ContinueSearch) {
        emit AllOK();
        return;
    }
    restartTimer(BetweenAttemptsMs);
    detectState = NextAttempt;
}
