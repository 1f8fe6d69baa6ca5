#pragma once

#include "app/Language.h"
#include "platform/ByteArray.h"
#include "platform/Platform.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class cAutoComm;
class cComm;
class ConfigDialog;
class DevicePanel;
class ExchangeGate;
class LineJobRunner;
class LiveWindow;
class QPushButton;
class RequestCycle;
class ReportWindow;
class LoopCheckWindow;
class CommissionWindow;
class LineTestWindow;
class ScanWindow;
class SearchHandlers;
class Timer;

namespace Ui
{
class frmMain;
}

// The main window: owns the serial port object and the search object, carries the port panel,
// the device controls and the monitor box. Constructing it loads it (start-up); closing it or
// destroying it unloads it.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    explicit frmMain(Platform &platform, QWidget *parent = nullptr);
    ~frmMain() override;

    void SetButtonState();
    void AppendMonitor(const QString &text);
    // The monitor box's text with CR LF line breaks.
    QString monitorText() const;

    Ui::frmMain &ui() { return *form; }

    // The window's timers; the serial port object polls on timerPCComm.
    Timer *timerPCComm() const { return pollTimer; }
    Timer *Timer1() const { return replyTimer; }

    // The request and reply cycle: SendCommand, ProcessReply, PendingCmd and RecvFrame.
    RequestCycle &cycle() const { return *requestCycle; }
    std::int32_t PendingCmd() const;
    const ByteArray &RecvFrame() const;
    float LastValue() const;

    // The live view "实时监测": made on first use, raised when opened again.
    LiveWindow *openLiveView();
    LiveWindow *liveView() const { return live; }
    ExchangeGate *exchangeGate() const { return gate; }
    // The bus scan "总线扫描": made on first use, raised when opened again.
    ScanWindow *openBusScan();
    // A scan's row double-clicked: its address into "站地址"; found at another rate than the
    // open port's, the monitor box says so and the rate is offered for the next open.
    void useScannedStation(int address, int rate);
    // A yes-or-no question; tests put their own.
    std::function<bool(const QString &question)> ask;
    // Remembers the language for the next start and says so.
    void chooseLanguage(Language language);
    ScanWindow *busScan() const { return scan; }
    // The commissioning report "调试报告": made on first use, raised when opened again.
    ReportWindow *openReport();
    // The loop check "回路校验": made on first use, raised when opened again.
    LoopCheckWindow *openLoopCheck();
    // The bring-up "批量调试": made on first use, raised when opened again.
    CommissionWindow *openCommission();
    // The line test "通信测试": made on first use, raised when opened again.
    LineTestWindow *openLineTest();
    // The port's name and line without the rate, "COM1 8N1".
    QString portLine() const;
    // The line with the rate, "9600 8N1".
    QString lineText() const;
    // False on a gateway's port, which sets its line itself; true before a port is chosen.
    bool ratesMatter() const;
    // Runs line jobs (a bus scan, a module's configuration) on the open port.
    LineJobRunner *lineJobs() const { return jobs; }
    // The module configuration's dialog, for the station in "站地址"; made on first use.
    ConfigDialog *configDialog();

    QPointer<cComm> oComm;
    QPointer<cAutoComm> oAC;
    bool AllowMonitor = false;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void applyDesignProperties();
    // A sample of the live view is being sent or waits for its reply.
    bool sampleOnLine() const;
    // A sample's frames go into the monitor box together when its exchange ends, in the order
    // they came: the box, and the window around it, is drawn once per sample instead of once
    // for the request and again for the reply. Anything else logged lets them go first.
    void releaseSampleLog();
    void Form_Load();
    void Form_Unload();
    void wireExchange();
    // On a port whose line is set up elsewhere (a gateway) the port panel's tips say that its
    // rate, stop bits and parity mean nothing there.
    void showLineSettingsNote();
    void cmdOpenPort_Click();
    void openPort();
    void tellGatewayFailure(std::int32_t port);
    void cmdClosePort_Click();
    void closePort();
    bool portChangeRefused();
    void changePortWhenFree(QPushButton *button, void (frmMain::*change)());
    void Command23_Click();
    void setLineSettingsEnabled(bool on);

    Platform &platform;
    std::unique_ptr<Ui::frmMain> form;
    std::vector<std::pair<QWidget *, QString>> lineTips; // the port panel's tips as designed
    QString heldSampleLog;
    Timer *const pollTimer;
    Timer *const replyTimer;
    RequestCycle *requestCycle = nullptr;
    DevicePanel *devices = nullptr;
    SearchHandlers *search = nullptr;
    ExchangeGate *gate = nullptr;
    LineJobRunner *jobs = nullptr;
    LiveWindow *live = nullptr;
    ConfigDialog *config = nullptr;
    ScanWindow *scan = nullptr;
    QString scannedOn; // the port and line of the last scan, "COM1 8N1"
    ReportWindow *report = nullptr;
    LoopCheckWindow *loopCheck = nullptr;
    CommissionWindow *commission = nullptr;
    LineTestWindow *lineTest = nullptr;
    bool centred = false;
    int portChanges = 0; // each Open and Close: the live view's line breaks there
};
