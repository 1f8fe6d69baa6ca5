#include "frames/RequestCycle.h"

#include "buildconfig.h"
#include "frames/FrameCodec.h"
#include "frames/ReplyFit.h"
#include "platform/MessageBox.h"
#include "platform/Timer.h"
#include "serial/cComm.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

namespace
{
// A flood is logged by its beginning only.
constexpr std::size_t DroppedShownBytes = 64;
} // namespace

RequestCycle::RequestCycle(cComm &comm, Timer &timer1, MessageBox &messages, QObject *parent)
    : QObject(parent), comm(comm), timer1(timer1), messages(messages)
{
    connect(&timer1, &Timer::tick, this, &RequestCycle::onTimer1Tick);
    connect(&comm, &cComm::OnComm, this, &RequestCycle::oComm_OnComm);
}

void RequestCycle::SendCommand(const QString &text)
{
    std::optional<ByteArray> bytes = GetByteArrForHexString(text, QStringLiteral(" "));
    if (!bytes || bytes->size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max() - 2))
        return;
    // The frame is made at its full length at once: no array grows in place here.
    const auto contentLength = static_cast<std::int16_t>(bytes->size());
    ByteArray frame(bytes->size() + 2);
    std::copy(bytes->begin(), bytes->end(), frame.begin());
    GetCRC(frame, contentLength, frame[frame.size() - 2], frame[frame.size() - 1]);
    if (comm.PortOpen()) {
        if (!searchOwnsLine)
            dropStaleInput();
        awaited = frame;
        comm.SendData(frame);
        log(QCoreApplication::translate("RequestCycle", "发送: "), frame);
        emit commandSent();
    } else {
        messages.show(QCoreApplication::translate("RequestCycle", "串口未打开!"),
                      QCoreApplication::translate("frmMain", BuildConfig::AppTitle),
                      MessageBox::Icon::Information);
    }
}

// Whatever came before the request cannot be its reply: a late answer to a request given up,
// noise. It is logged, so that the engineer sees it, and never reaches a decoder.
void RequestCycle::dropStaleInput()
{
    const ByteArray stale = comm.DiscardInput();
    if (PendingCmd != SearchRunning)
        timer1.setEnabled(false);
    if (stale.empty())
        return;
    QString text = QCoreApplication::translate("RequestCycle", "丢弃: ");
    if (stale.size() > DroppedShownBytes)
        text += QCoreApplication::translate("RequestCycle", "(%1 字节) ").arg(stale.size());
    text += QStringLiteral("\r\n") +
            GetHEXString(ByteArray(stale.begin(),
                                   stale.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                       stale.size(), DroppedShownBytes))));
    if (stale.size() > DroppedShownBytes)
        text += QStringLiteral(" ...");
    if (appendMonitor && (!allowMonitor || allowMonitor()))
        appendMonitor(text);
}

void RequestCycle::oComm_OnComm()
{
    if (PendingCmd == SearchRunning)
        return;
    timer1.setEnabled(false);
    timer1.setEnabled(true);
}

void RequestCycle::onTimer1Tick()
{
    timer1.setEnabled(false);
    if (PendingCmd == SearchRunning)
        return;
    // A decoder's message box lets the timer tick again: the bytes wait for the next tick.
    if (inProcessReply) {
        timer1.setEnabled(true);
        return;
    }
    ProcessReply();
}

void RequestCycle::ProcessReply()
{
    if (PendingCmd == SearchRunning || inProcessReply)
        return;
    inProcessReply = true;
    RecvFrame = comm.GetData();
    bool answered = false;
    // The serial object never holds more than fits the 16-bit count.
    if (RecvFrame.size() >= 2 &&
        RecvFrame.size() <= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()) &&
        CheckCRC(RecvFrame, static_cast<std::int16_t>(RecvFrame.size()))) {
        answered = awaited && Frames::isAnswer(Frames::replyFit(*awaited, RecvFrame));
        if (answered) {
            awaited.reset();
            emit answerTaking();
            if (decode)
                decode(PendingCmd, RecvFrame);
        }
        log(QCoreApplication::translate("RequestCycle", "接收: "), RecvFrame);
    } else if (!RecvFrame.empty()) {
        // Decoded as nothing, but shown: noise on the line must not look like silence.
        log(QCoreApplication::translate("RequestCycle", "接收 (CRC错误): "), RecvFrame);
    }
    inProcessReply = false;
    emit replyTaken(RecvFrame, answered);
}

void RequestCycle::log(const QString &prefix, const ByteArray &frame)
{
    if (appendMonitor && (!allowMonitor || allowMonitor()))
        appendMonitor(prefix + QStringLiteral("\r\n") + GetHEXString(frame));
}
