#include "frames/RequestCycle.h"

#include "buildconfig.h"
#include "frames/FrameCodec.h"
#include "platform/MessageBox.h"
#include "platform/Timer.h"
#include "serial/cComm.h"

#include <limits>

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
    ByteArray &frame = *bytes;
    const auto contentLength = static_cast<std::int16_t>(frame.size());
    frame.resize(frame.size() + 2);
    GetCRC(frame, contentLength, frame[frame.size() - 2], frame[frame.size() - 1]);
    if (comm.PortOpen()) {
        comm.SendData(frame);
        log(QStringLiteral("发送: "), frame);
        emit commandSent();
    } else {
        messages.show(QStringLiteral("串口未打开!"), QString::fromUtf8(BuildConfig::AppTitle),
                      MessageBox::Icon::Information);
    }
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
    if (PendingCmd != SearchRunning)
        ProcessReply();
}

void RequestCycle::ProcessReply()
{
    if (PendingCmd == SearchRunning)
        return;
    RecvFrame = comm.GetData();
    // The serial object never holds more than fits the 16-bit count.
    if (RecvFrame.size() >= 2 &&
        RecvFrame.size() <= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()) &&
        CheckCRC(RecvFrame, static_cast<std::int16_t>(RecvFrame.size()))) {
        if (decode)
            decode(PendingCmd, RecvFrame);
        log(QStringLiteral("接收: "), RecvFrame);
    }
    emit replyTaken(RecvFrame);
}

void RequestCycle::log(const QString &prefix, const ByteArray &frame)
{
    if (appendMonitor && (!allowMonitor || allowMonitor()))
        appendMonitor(prefix + QStringLiteral("\r\n") + GetHEXString(frame));
}
