/*
 * Runs a search from the press of the button to its end and reports it in the monitor. With a gate
 * set, a press first waits for a free line; then a new engine takes over the port and timer and
 * calls back through signals. An answer selects its port and rate in the lists and stops the
 * engine. The line is claimed before the engine starts and released when the search ends, through
 * the gate or, without one, through the request cycle.
 */
#include "autodetect/SearchHandlers.h"

#include "autodetect/cAutoComm.h"
#include "frames/ExchangeGate.h"
#include "frames/FrameCodec.h"
#include "frames/RequestCycle.h"
#include "frames/SearchProbe.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

SearchHandlers::SearchHandlers(const Controls &controls, RequestCycle &cycle, cComm &comm,
                               Timer &timer1, EventPump &pump, QPointer<cAutoComm> &oAC,
                               std::function<void(const QString &)> appendMonitor,
                               QObject *parent)
    : QObject(parent), controls(controls), cycle(cycle), comm(comm), timer1(timer1), pump(pump),
      oAC(oAC), appendMonitor(std::move(appendMonitor))
{
    connect(controls.Command1, &QPushButton::clicked, this, &SearchHandlers::Command1_Click);
}

ByteArray SearchHandlers::probeFrame()
{
    return Search::probeFrame();
}

void SearchHandlers::Command1_Click()
{
    if (!gate) {
        startSearch();
        return;
    }
    // The button goes grey at once, even when the search waits for the line.
    controls.Command1->setEnabled(false);
    gate->whenFree([this] { startSearch(); });
}

void SearchHandlers::startSearch()
{
    controls.CH1->setText(QStringLiteral(" "));
    controls.bt->setCurrentIndex(0);
    controls.just1->setText(QStringLiteral(" "));
    controls.fhGPRSaddr->setText(QStringLiteral(" "));
    const ByteArray probe = probeFrame();
    controls.Command1->setEnabled(false);
    if (gate) {
        gate->searchStarted();
    } else {
        cycle.PendingCmd = RequestCycle::SearchRunning;
        cycle.searchOwnsLine = true;
    }

    if (oAC)
        oAC->deleteLater();
    oAC = new cAutoComm(pump, parent());
    connect(oAC, &cAutoComm::StartDetect, this, &SearchHandlers::oAC_StartDetect);
    connect(oAC, &cAutoComm::EndDetect, this, &SearchHandlers::oAC_EndDetect);
    connect(oAC, &cAutoComm::RecvData, this, &SearchHandlers::oAC_RecvData);
    connect(oAC, &cAutoComm::AllOK, this, &SearchHandlers::oAC_AllOK);
    connect(oAC, &cAutoComm::replyDoesNotFit, this, &SearchHandlers::onReplyDoesNotFit);
    // InitComm hands over the port, timer and probe and resets the engine, so it has to come
    // before StartAutoDetect.
    oAC->InitComm(&comm, &timer1, probe);
    oAC->StartAutoDetect();
}

void SearchHandlers::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate)
{
    unfitting = false;
    appendMonitor(tr("开始检测: COM-%1, 波特率 = %2").arg(CurCommPort).arg(CurBaudrate));
}

void SearchHandlers::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK)
{
    // A reply that does not fit is signalled before the attempt ends, so the flag tells it from
    // silence. A port that did not open sets no flag either and reads as a timeout.
    const QString outcome = isOK ? tr("通讯正常") : unfitting ? tr("回答不符") : tr("通讯超时");
    unfitting = false;
    appendMonitor(tr("完成检测: COM-%1, 波特率 = %2, %3")
                      .arg(CurCommPort)
                      .arg(CurBaudrate)
                      .arg(outcome));
}

// Shown, so that noise on a port never looks like silence, and never selected.
void SearchHandlers::onReplyDoesNotFit(const ByteArray &bytes, Frames::Fit fit)
{
    appendMonitor(tr("收到 (%1): \r\n    ").arg(Frames::fitTextTranslated(fit)) +
                  GetHEXString(bytes));
    unfitting = true;
}

void SearchHandlers::oAC_RecvData(ByteArray &outData, bool &isContinue)
{
    if (!oAC)
        return;
    appendMonitor(tr("收到: \r\n    ") + oAC->GetHEXString(outData));
    // Handed back by reference: false makes the engine end the search at this first answer.
    isContinue = false;

    const int port = controls.ComboPort->findText(QStringLiteral("COM%1").arg(oAC->ComPort()),
                                                  Qt::MatchExactly);
    if (port >= 0)
        controls.ComboPort->setCurrentIndex(port);

    const std::int32_t rate = oAC->Baudrate();
    // Entries are compared as numbers, and text that is not a number is skipped. A rate missing
    // from the list leaves the selection as it was.
    for (int i = 0; i < controls.Combt->count(); ++i) {
        bool ok = false;
        const int entry = controls.Combt->itemText(i).toInt(&ok);
        if (ok && entry == rate) {
            controls.Combt->setCurrentIndex(i);
            break;
        }
    }
}

// Reached after an answer and also when the last port gave none, so the button and the line are
// released in one place.
void SearchHandlers::oAC_AllOK()
{
    appendMonitor(tr("检测完成!"));
    // Raised from inside the engine's own step: release it once that step has returned.
    if (oAC)
        oAC->deleteLater();
    oAC = nullptr;
    controls.Command1->setEnabled(true);
    if (gate)
        gate->searchEnded();
    else
        cycle.searchOwnsLine = false;
}
