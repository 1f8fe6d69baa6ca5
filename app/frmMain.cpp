/*
 * Runs the main window: it makes the port object, the request cycle and the gate that shares the
 * line, and gives the tool windows callbacks through which they reach them. Form_Load and
 * wireExchange build these in order of dependence; Form_Unload takes them down, users before what
 * they use, and may run while the window still exists, which is why so many methods test their
 * pointers. A port change goes from the click through the gate to openPort or closePort. Monitor
 * text goes through AppendMonitor, which first puts out any sample text held back during an
 * exchange.
 */
#include "app/frmMain.h"

#include "app/AppSetup.h"
#include "app/CaretRest.h"
#include "app/CommissionWindow.h"
#include "app/ConfigDialog.h"
#include "app/DevicePanel.h"
#include "app/EditableList.h"
#include "app/LiveWindow.h"
#include "app/MonitorBox.h"
#include "app/LineTestWindow.h"
#include "app/LoopCheckWindow.h"
#include "app/ReportWindow.h"
#include "app/ScanWindow.h"
#include "autodetect/SearchHandlers.h"
#include "autodetect/cAutoComm.h"
#include "buildconfig.h"
#include "device/RegisterMap.h"
#include "frames/ExchangeGate.h"
#include "frames/LineJobRunner.h"
#include "frames/RequestCycle.h"
#include "platform/MessageBox.h"
#include "platform/NetworkSerialLibrary.h"
#include "platform/PortMap.h"
#include "platform/SettingsStore.h"
#include "platform/Timer.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <utility>
#include <vector>

namespace
{
const QString ConfigSection = QStringLiteral("Config");
// ComPort and Baudrate hold positions in their lists, not the COM number or the rate: openPort
// writes them so and Form_Load reads them back.
const QString ComPortKey = QStringLiteral("ComPort");
const QString BaudrateKey = QStringLiteral("Baudrate");
const QString TimestampsKey = QStringLiteral("Timestamps");
constexpr int ReplyIntervalMs = 300;
// The port panel's tip on a port behind a gateway, whose line is set up at the gateway.
QString gatewayLineNote()
{
    return frmMain::tr("此端口经网关连接: 线路参数由网关设定, 此处的波特率、停止位和校验不起作用");
}

// Selects position p of the list, or nothing when p is not one of its positions.
void selectPosition(QComboBox *list, int p)
{
    // A saved position 5 with three ports listed gives -1, which leaves nothing chosen; openPort
    // then returns without opening.
    list->setCurrentIndex(p >= 0 && p < list->count() ? p : -1);
}
} // namespace

// Order matters here: setupUi makes the widgets that the rest styles and connects, and Form_Load
// comes last because it fills the lists and makes the objects that the connected handlers work on.
frmMain::frmMain(Platform &platform, QWidget *parent)
    : QWidget(parent), platform(platform), form(std::make_unique<Ui::frmMain>()),
      pollTimer(platform.timers.createTimer(this)), replyTimer(platform.timers.createTimer(this))
{
    initAppResources();
    // useScannedStation puts its question through this member and takes no answer as given when it
    // is empty.
    ask = [this](const QString &question) {
        return QMessageBox::question(this,
                                     QCoreApplication::translate("frmMain", BuildConfig::AppTitle),
                                     question) == QMessageBox::Yes;
    };
    form->setupUi(this);
    applyDesignProperties();
    form->txtMonitor->keepClearOf(form->Command23);
    // What a sample changes: the monitor box's entries and the channels' values.
    layOutWithoutShaping(*form->txtMonitor);
    for (QLineEdit *value : {form->CH1, form->CH2, form->CH3, form->CH4})
        layOutWithoutShaping(*value);
    // A text box fills its own background (the window's colour, under its rounded corners), so
    // that its caret's blink, twice a second while the tool sits idle, repaints the box alone
    // and not the frame around it, whose border and caption cost more to draw than the box.
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        // The line edit inside an editable list is a child of the QComboBox, and is left as it is.
        if (qobject_cast<QComboBox *>(edit->parentWidget()))
            continue;
        edit->setBackgroundRole(QPalette::Window);
        edit->setAutoFillBackground(true);
    }
    // With CustomizeWindowHint only the hints named here apply: a title and a close button, but no
    // minimise or maximise button, to go with the fixed size set next.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setWindowTitle(windowTitle() + QLatin1Char(' ') +
                   QString::fromUtf8(BuildConfig::MakerUrl).toUpper());
    QIcon icon;
    icon.addFile(QStringLiteral(":/kt40/icon24.png"), QSize(24, 24));
    icon.addFile(QStringLiteral(":/kt40/icon48.png"), QSize(48, 48));
    setWindowIcon(icon);

    // The timer is left stopped with its interval set.
    replyTimer->setEnabled(false);
    replyTimer->setInterval(ReplyIntervalMs);

    connect(form->cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(form->cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    connect(form->Command23, &QPushButton::clicked, this, &frmMain::Command23_Click);
    connect(form->txtMonitor, &MonitorBox::liveViewRequested, this, &frmMain::openLiveView);
    const std::pair<void (MonitorBox::*)(), ConfigDialog::Mode> configEntries[] = {
        {&MonitorBox::saveConfigRequested, ConfigDialog::Mode::Save},
        {&MonitorBox::writeConfigRequested, ConfigDialog::Mode::Write},
        {&MonitorBox::compareConfigRequested, ConfigDialog::Mode::Compare}};
    // The pair's second half is copied by name into the lambda, as a structured binding cannot be
    // captured directly before C++20.
    for (const auto &[signal, mode] : configEntries)
        connect(form->txtMonitor, signal, this, [this, mode = mode] {
            // The address goes as typed, unchecked here; a rate of 0 stands for a closed port.
            configDialog()->ask(mode, form->Slaveaddr->text(),
                                {form->ComboPort->currentText(),
                                 oComm && oComm->PortOpen() ? static_cast<int>(oComm->Rate()) : 0});
        });
    connect(new QShortcut(QKeySequence(MonitorBox::LiveViewShortcut), this), &QShortcut::activated,
            this, &frmMain::openLiveView);
    connect(form->txtMonitor, &MonitorBox::busScanRequested, this, &frmMain::openBusScan);
    connect(form->txtMonitor, &MonitorBox::reportRequested, this, &frmMain::openReport);
    connect(form->txtMonitor, &MonitorBox::loopCheckRequested, this, &frmMain::openLoopCheck);
    connect(form->txtMonitor, &MonitorBox::commissionRequested, this, &frmMain::openCommission);
    connect(form->txtMonitor, &MonitorBox::lineTestRequested, this, &frmMain::openLineTest);
    connect(new QShortcut(QKeySequence(MonitorBox::BusScanShortcut), this), &QShortcut::activated,
            this, &frmMain::openBusScan);
    connect(form->txtMonitor, &MonitorBox::languageChosen, this, &frmMain::chooseLanguage);
    // Anything but "1", a missing entry included, leaves the timestamps off.
    form->txtMonitor->setTimestamps(platform.settings.read(ConfigSection, TimestampsKey, {}) ==
                                    QStringLiteral("1"));
    connect(form->txtMonitor, &MonitorBox::timestampsChosen, this,
            [&settings = platform.settings](bool on) {
                settings.write(ConfigSection, TimestampsKey,
                               on ? QStringLiteral("1") : QStringLiteral("0"));
            });
    form->txtMonitor->lineSettings = [this] {
        return form->ComboPort->currentText() + u' ' + lineText();
    };
    new CaretRest(platform.timers, this);

    Form_Load();
}

frmMain::~frmMain()
{
    // A window of its own, not a child: it goes first, as it samples through the objects below.
    delete live;
    // Cleared because the cycle's callbacks still read live through sampleOnLine until Form_Unload
    // deletes the cycle.
    live = nullptr;
    delete scan;
    scan = nullptr;
    delete report;
    report = nullptr;
    delete loopCheck;
    loopCheck = nullptr;
    delete commission;
    commission = nullptr;
    delete lineTest;
    lineTest = nullptr;
    // After a normal close this is the second run: each pointer was nulled or is tested first, so
    // nothing is released twice.
    Form_Unload();
}

// The .ui holds what Designer cannot say: fractional point sizes, highlighted frame captions
// and the initial text of editable lists.
void frmMain::applyDesignProperties()
{
    QList<QWidget *> widgets = findChildren<QWidget *>();
    // findChildren leaves out the window itself. It goes first, so that a child without a size of
    // its own, or one that copies its font below, starts from the window's new font.
    widgets.prepend(this);
    for (QWidget *w : widgets) {
        const QVariant size = w->property("pointSizeF");
        if (size.isValid()) {
            QFont font = w->font();
            font.setPointSizeF(size.toDouble());
            w->setFont(font);
        }
    }
    for (QGroupBox *frame : findChildren<QGroupBox *>()) {
        if (frame->property("highlightCaption").toBool()) {
            QPalette palette = frame->palette();
            palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
            frame->setPalette(palette);
        }
    }
    for (QComboBox *list : findChildren<QComboBox *>()) {
        const QVariant initial = list->property("initialText");
        if (list->isEditable() && initial.isValid()) {
            // The index is cleared before the text is set: a change of index rewrites the edit
            // field and would wipe the initial text.
            list->setCurrentIndex(-1);
            list->setEditText(initial.toString());
            keepTypedTextUnchosen(*list);
        }
    }
}

// Makes the line's objects, then fills the port list and restores the saved choices. wireExchange
// dereferences oComm and passes oAC on, so both must exist before it, and SetButtonState reads the
// port's state from oComm.
void frmMain::Form_Load()
{
    AllowMonitor = true;
    oAC = new cAutoComm(platform.pump, this);
    oComm = new cComm(platform.serial, platform.clock, this);
    form->StopBit->setCurrentIndex(0);
    form->Parity->setCurrentIndex(0);
    oComm->InitObject(pollTimer);
    wireExchange();
    SetButtonState();

    std::vector<std::int32_t> ports;
    const std::int32_t count = oComm->GetComPortList(ports);
    // With no port found the list keeps the entries it has from the .ui, and the user is told.
    if (count > 0) {
        form->ComboPort->clear();
        // Each name says, as its tooltip, what it is mapped to: a device or a gateway.
        const PortMap portMap(platform.settings);
        // Two limits, the reported count and the size of the vector: the loop stops at the
        // smaller, so a count above the size reads nothing past the end.
        for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < ports.size(); ++i) {
            const std::int32_t port = ports[static_cast<std::size_t>(i)];
            form->ComboPort->addItem(QStringLiteral("COM%1").arg(port));
            form->ComboPort->setItemData(form->ComboPort->count() - 1, portMap.devicePath(port),
                                         Qt::ToolTipRole);
        }
        // Chosen before the signal is connected, so the note is not worked out while lineTips is
        // still empty; the direct call below does it once the tips are stored.
        selectPosition(form->ComboPort, platform.settings.readInt(ConfigSection, ComPortKey, 0));
        // The tips from the design are kept here because showLineSettingsNote overwrites them and
        // needs them back when a port without a gateway is chosen.
        for (QWidget *w :
             {static_cast<QWidget *>(form->ComboPort), static_cast<QWidget *>(form->Combt),
              static_cast<QWidget *>(form->StopBit), static_cast<QWidget *>(form->Parity)})
            lineTips.emplace_back(w, w->toolTip());
        showLineSettingsNote();
        connect(form->ComboPort, &QComboBox::currentIndexChanged, this,
                &frmMain::showLineSettingsNote);
    } else {
        platform.messages.show(tr("未发现串口!"), tr("警告"), MessageBox::Icon::Information);
    }
    selectPosition(form->Combt, platform.settings.readInt(ConfigSection, BaudrateKey, 0));
}

// The reply cycle takes Timer1's tick before any search binds it, so that on a shared tick the
// window's handler runs first and the search's step second.
void frmMain::wireExchange()
{
    requestCycle = new RequestCycle(*oComm, *replyTimer, platform.messages, this);
    // Text outside a sample goes straight to the monitor. During a sample it gathers in
    // heldSampleLog, frames joined by line breaks, and comes out as one entry when the gate
    // reports the sample's end, or earlier if other text must be logged.
    requestCycle->appendMonitor = [this](const QString &frame) {
        // Stamped now: a sample's entry may be held until its exchange ends.
        const QString text = form->txtMonitor->stamped(frame);
        if (!sampleOnLine()) {
            AppendMonitor(text);
            return;
        }
        if (!heldSampleLog.isEmpty())
            heldSampleLog += QStringLiteral("\r\n");
        heldSampleLog += text;
    };
    // live needs no test of its own here: sampleOnLine is true only when it exists, and && stops
    // before it otherwise.
    requestCycle->allowMonitor = [this] {
        // What is logged now is a sample's exchange while one is sent or waits.
        return AllowMonitor && !(sampleOnLine() && !live->logsSamples());
    };
    devices = new DevicePanel(*this, *requestCycle, platform.messages, this);
    requestCycle->decode = [this](std::int32_t code, const ByteArray &frame) {
        devices->decode(code, frame);
    };
    // The gate is built on the cycle, and the device panel exists before the gate, so the panel
    // gets it afterwards through setGate.
    gate = new ExchangeGate(*requestCycle, *oComm, *replyTimer, platform.timers, platform.clock,
                            this);
    devices->setGate(gate);
    devices->log = [this](const QString &text) { AppendMonitor(text); };
    connect(gate, &ExchangeGate::sampleEnded, this, &frmMain::releaseSampleLog);
    search = new SearchHandlers(
        SearchHandlers::Controls{form->ComboPort, form->Combt, form->bt, form->CH1, form->just1,
                                 form->fhGPRSaddr, form->Command1},
        *requestCycle, *oComm, *replyTimer, platform.pump, oAC,
        [this](const QString &text) { AppendMonitor(text); }, this);
    search->setGate(gate);
    jobs = new LineJobRunner(*oComm, gate, platform.timers, platform.clock, this);
    // A job's frames are not held back like a sample's. The test of AllowMonitor stands here
    // because this path does not pass the cycle's allowMonitor.
    jobs->appendMonitor = [this](const QString &frame) {
        if (AllowMonitor)
            AppendMonitor(form->txtMonitor->stamped(frame));
    };
}

// 0 once Form_Unload has released the cycle.
std::int32_t frmMain::PendingCmd() const
{
    return requestCycle ? requestCycle->PendingCmd : 0;
}

const ByteArray &frmMain::RecvFrame() const
{
    // The method returns a reference, so the empty frame must outlive the call: a static one does,
    // a local one would dangle.
    static const ByteArray none;
    return requestCycle ? requestCycle->RecvFrame : none;
}

// Only stores the choice: nothing in the running window is retranslated, and the message says that
// the language changes at the next start.
void frmMain::chooseLanguage(Language language)
{
    platform.settings.write(AppLanguage::SettingSection, AppLanguage::SettingKey,
                            AppLanguage::settingValue(language));
    platform.messages.show(language == Language::English ? tr("下次启动时界面为英文 (English)")
                                                         : tr("下次启动时界面为中文"),
                           QCoreApplication::translate("frmMain", BuildConfig::AppTitle),
                           MessageBox::Icon::Information);
}

// Made at the first request and kept, so later requests get the same dialog.
ConfigDialog *frmMain::configDialog()
{
    if (!config)
        config = new ConfigDialog(*jobs, platform.messages, this);
    return config;
}

// Makes the window at the first call and afterwards only brings the same one to the front. Its
// callbacks capture this and look the members up when called, so they see a port or panel that has
// changed or gone since.
LiveWindow *frmMain::openLiveView()
{
    if (!live) {
        LiveWindow::Line line;
        // nullopt without a device panel; otherwise the panel sends the sample, and gives the
        // reason through whyNot.
        line.sendReadAll = [this](QString &whyNot) -> std::optional<int> {
            if (!devices)
                return std::nullopt;
            return devices->sendReadAllSample(whyNot);
        };
        // An empty string means that sampling may go on. The search is tested before the port's
        // state: it closes ports of its own, and the other order could blame a closed port while a
        // search runs.
        line.pauseReason = [this] {
            // The search opens and closes ports of its own while it runs.
            if (gate && gate->searchRuns())
                return tr("正在搜索模块，结束后自动继续");
            if (gate && gate->jobRuns())
                return tr("串口正被扫描或模块配置占用，结束后自动继续");
            if (!requestCycle || !oComm || !oComm->PortOpen())
                return tr("串口未打开，打开后自动继续");
            return QString();
        };
        // portChanges goes up with each opening tried and each close, so a changed number shows
        // that the line was broken in between, even if the port is open again.
        line.lineBreaks = [this] { return portChanges; };
        line.describe = [this] {
            return tr("%1, 站地址 %2")
                .arg(form->ComboPort->currentText(), form->Slaveaddr->text().trimmed());
        };
        // The gate is dereferenced, so the first call has to come between wireExchange and
        // Form_Unload.
        live = new LiveWindow(platform, *gate, std::move(line), this);
        connect(form->ComboPort, &QComboBox::currentIndexChanged, live, &LiveWindow::showTitle);
        connect(form->Slaveaddr, &QLineEdit::textChanged, live, &LiveWindow::showTitle);
        // After a sample without a proper answer the channels are blanked, so that old values do
        // not pass for current ones.
        connect(&live->sampler(), &Live::LiveSampler::sampled, this,
                [this](const Live::LiveSample &sample) {
                    if (sample.sample.outcome != Live::Outcome::Answered && devices)
                        devices->blankSampledChannels();
                });
    }
    live->show();
    live->raise();
    live->activateWindow();
    return live;
}

// Takes over a station found by the scan. The address applies at once; the rate can only be
// prepared for the next opening. With the port open at 9600 and a station found at 19200, the
// monitor gets the note and the user is asked; with both at 9600, or the port closed, it ends
// after the address.
void frmMain::useScannedStation(int address, int rate)
{
    form->Slaveaddr->setText(QString::number(address));
    const int portRate = oComm && oComm->PortOpen() ? static_cast<int>(oComm->Rate()) : 0;
    // Rate 0: found on a gateway's line, which the port reaches whatever its rate.
    if (portRate == 0 || rate == 0 || rate == portRate)
        return;
    // The rate list is locked while the port is open: the module is reached after a reopen.
    AppendMonitor(
        tr("站 %1 在波特率 %2 应答 (停止位 %3, 校验 %4); 串口现为 %5, 须关闭后以 %2 重新打开")
            .arg(address)
            .arg(rate)
            .arg(form->StopBit->currentText(), form->Parity->currentText())
            .arg(portRate));
    const int position = form->Combt->findText(QString::number(rate));
    // A rate that the list does not offer cannot be preselected, so the logged note is all the
    // user gets.
    if (position < 0 || !ask)
        return;
    if (ask(tr("下次打开串口时使用波特率 %1 吗?").arg(rate)))
        form->Combt->setCurrentIndex(position);
}

// Follows the pattern of openLiveView: one window, made at first use. This and the windows below
// share the job runner, and log only while AllowMonitor is set. As they read the lists through
// callbacks, they see the present choice, not the one at their creation.
ScanWindow *frmMain::openBusScan()
{
    if (!scan) {
        ScanWindow::Line line;
        line.runner = jobs;
        // 0 while the port is closed, whatever rate it last had.
        line.portRate = [this] { return oComm && oComm->PortOpen() ? oComm->Rate() : 0; };
        line.ratesMatter = [this] { return ratesMatter(); };
        line.log = [this](const QString &text) {
            if (AllowMonitor)
                AppendMonitor(text);
        };
        line.useAddress = [this](int address, int rate) { useScannedStation(address, rate); };
        line.portName = [this] { return form->ComboPort->currentText(); };
        line.messages = &platform.messages;
        scan = new ScanWindow(std::move(line), this);
        // The port and line it ran on: its stations are that line's only.
        connect(scan, &ScanWindow::finished, this, [this] { scannedOn = portLine(); });
    }
    scan->show();
    scan->raise();
    scan->activateWindow();
    return scan;
}

// Port and character format without the rate: COM3 with a parity entry starting with n and stop
// bits 1 gives "COM3 8N1". 8 data bits are fixed.
QString frmMain::portLine() const
{
    return form->ComboPort->currentText() + QStringLiteral(" 8") +
           form->Parity->currentText().left(1).toUpper() + form->StopBit->currentText();
}

// The rate in place of the port: "9600 8N1" for the same format. openLineTest cuts this text at
// its first space, so the rate must stay first and hold no space.
QString frmMain::lineText() const
{
    return form->Combt->currentText() + QStringLiteral(" 8") +
           form->Parity->currentText().left(1).toUpper() + form->StopBit->currentText();
}

// Asks about the port in oComm's settings, not the one chosen in the list as showLineSettingsNote
// does. True when there is no port object, so rates count unless the port says otherwise.
bool frmMain::ratesMatter() const
{
    return !oComm || oComm->RatesMatter(oComm->Settings().Port);
}

ReportWindow *frmMain::openReport()
{
    if (!report) {
        ReportWindow::Line line;
        line.runner = jobs;
        line.clock = &platform.clock;
        line.shell = &platform.shell;
        line.messages = &platform.messages;
        line.portOpen = [this] { return oComm && oComm->PortOpen(); };
        line.portName = [this] { return form->ComboPort->currentText(); };
        line.lineText = [this] { return lineText(); };
        line.ratesMatter = [this] { return ratesMatter(); };
        // Text that is not a number gives 0, so the window has to deal with a station of 0.
        line.station = [this] { return form->Slaveaddr->text().toInt(); };
        line.portRate = [this] { return oComm ? static_cast<int>(oComm->Rate()) : 0; };
        // The scan window may never have been opened; the report then gets an empty list.
        line.scanned = [this] { return scan ? scan->stations() : std::vector<Scan::Station>{}; };
        line.scannedOn = [this] { return scannedOn; };
        line.portLine = [this] { return portLine(); };
        line.log = [this](const QString &text) {
            if (AllowMonitor)
                AppendMonitor(text);
        };
        report = new ReportWindow(std::move(line), this);
    }
    report->show();
    report->raise();
    report->activateWindow();
    return report;
}

LoopCheckWindow *frmMain::openLoopCheck()
{
    if (!loopCheck) {
        LoopCheckWindow::Line line;
        line.runner = jobs;
        line.shell = &platform.shell;
        line.messages = &platform.messages;
        line.clock = &platform.clock;
        line.portOpen = [this] { return oComm && oComm->PortOpen(); };
        line.portName = [this] { return form->ComboPort->currentText(); };
        line.lineText = [this] { return lineText(); };
        line.ratesMatter = [this] { return ratesMatter(); };
        line.portRate = [this] { return oComm ? static_cast<int>(oComm->Rate()) : 0; };
        line.station = [this] { return form->Slaveaddr->text().toInt(); };
        line.log = [this](const QString &text) {
            if (AllowMonitor)
                AppendMonitor(text);
        };
        loopCheck = new LoopCheckWindow(std::move(line), this);
    }
    loopCheck->show();
    loopCheck->raise();
    loopCheck->activateWindow();
    return loopCheck;
}

CommissionWindow *frmMain::openCommission()
{
    if (!commission) {
        CommissionWindow::Line line;
        line.runner = jobs;
        line.messages = &platform.messages;
        line.clock = &platform.clock;
        line.portOpen = [this] { return oComm && oComm->PortOpen(); };
        line.portName = [this] { return form->ComboPort->currentText(); };
        line.ratesMatter = [this] { return ratesMatter(); };
        // The PC's lists as the module's: "2" is its "2.0"; parity in the same order.
        line.stopBits = [this] {
            // Position 1 of the PC's list picks entry 2 of the module's; any other position, -1
            // included, picks entry 0. value() returns an empty string rather than failing if the
            // entry is not there.
            return Device::listEntries(Device::Control::usart_stop)
                .value(form->StopBit->currentIndex() == 1 ? 2 : 0);
        };
        line.parity = [this] {
            // With nothing chosen the position is -1, which max turns into the first entry.
            return Device::listEntries(Device::Control::usart_PS)
                .value(std::max(form->Parity->currentIndex(), 0));
        };
        line.ratesMatter = [this] {
            return !oComm || oComm->RatesMatter(oComm->Settings().Port);
        };
        line.log = [this](const QString &text) {
            if (AllowMonitor)
                AppendMonitor(text);
        };
        commission = new CommissionWindow(std::move(line), this);
    }
    commission->show();
    commission->raise();
    commission->activateWindow();
    return commission;
}

// Made once like the other tool windows, but it also asks the job runner for the bits per
// character, so jobs must exist whenever that callback runs.
LineTestWindow *frmMain::openLineTest()
{
    if (!lineTest) {
        LineTestWindow::Line line;
        line.runner = jobs;
        line.messages = &platform.messages;
        line.portOpen = [this] { return oComm && oComm->PortOpen(); };
        line.portRate = [this] { return oComm && oComm->PortOpen() ? oComm->Rate() : 0; };
        line.ratesMatter = [this] { return ratesMatter(); };
        line.bitsPerCharacter = [this] { return jobs->bitsPerCharacter(); };
        line.portName = [this] { return form->ComboPort->currentText(); };
        // Drops the part before the first space: "9600 8N1" becomes "8N1".
        line.lineSettings = [this] { return lineText().section(QLatin1Char(' '), 1); };
        line.station = [this] { return form->Slaveaddr->text().toInt(); };
        line.log = [this](const QString &text) {
            if (AllowMonitor)
                AppendMonitor(text);
        };
        lineTest = new LineTestWindow(std::move(line), this);
    }
    lineTest->show();
    lineTest->raise();
    lineTest->activateWindow();
    return lineTest;
}

// 0 when there is no device panel, which cannot be told from a measured 0.
float frmMain::LastValue() const
{
    return devices ? devices->LastValue() : 0.0f;
}

// Runs from closeEvent and again from the destructor. The port closes first; then jobs, search and
// device panel go before the request cycle, as the search and the panel hold references to it.
void frmMain::Form_Unload()
{
    if (oComm)
        oComm->CloseComm();
    // Held clicks would go out through the cycle released below.
    if (gate)
        gate->shutDown();
    delete jobs;
    jobs = nullptr;
    delete search;
    search = nullptr;
    delete devices;
    devices = nullptr;
    delete requestCycle;
    requestCycle = nullptr;
    // A search step lets pending events run, so this may be a close that arrived inside the
    // step. The search is unbound from the line and Timer1 at once, so the rest of the step
    // leaves both alone, and both objects are destroyed once the step has returned, the search
    // object first.
    if (oAC) {
        oAC->InitComm(nullptr, nullptr, {});
        oAC->deleteLater();
        // Nulled at once although the object lives until the event loop deletes it: code that runs
        // in between finds no search object, and a second call skips this block.
        oAC = nullptr;
    }
    if (oComm) {
        oComm->deleteLater();
        oComm = nullptr;
    }
}

void frmMain::showEvent(QShowEvent *event)
{
    // Centred once, before the window is first mapped; later the user's position stands.
    if (!centred) {
        centred = true;
        centreOnScreen(*this);
    }
    QWidget::showEvent(event);
}

// Releases the line at the close itself, not at destruction, so the port is free even if the
// window object lives on.
void frmMain::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

// Sets the buttons from the port's real state, not from what was asked for. openPort and closePort
// call it on every way out, which also undoes the greying in changePortWhenFree.
void frmMain::SetButtonState()
{
    const bool open = oComm && oComm->PortOpen();
    form->ComboPort->setEnabled(!open);
    form->cmdOpenPort->setEnabled(!open);
    form->cmdClosePort->setEnabled(open);
}

// Command1 is switched together with the three lists: off after an opening is tried, on again
// after a close.
void frmMain::setLineSettingsEnabled(bool on)
{
    form->Command1->setEnabled(on);
    form->Combt->setEnabled(on);
    form->StopBit->setEnabled(on);
    form->Parity->setEnabled(on);
}

void frmMain::showLineSettingsNote()
{
    bool ok = false;
    // mid(3) skips the letters "COM": "COM12" gives 12. An empty or other text leaves ok false,
    // and the tips from the design are shown.
    const std::int32_t port = form->ComboPort->currentText().mid(3).toInt(&ok, 10);
    const bool setElsewhere = ok && oComm && !oComm->RatesMatter(port);
    for (const auto &[widget, designTip] : lineTips)
        widget->setToolTip(setElsewhere ? gatewayLineNote() : designTip);
}

// Open and Close change the line under whatever uses it: they wait for an exchange on the line
// and go after it; a search or a line job holds the line for long and has its own stop, so they
// are refused with the reason.
bool frmMain::portChangeRefused()
{
    // Without a gate nothing can hold the line, so the change is not refused.
    const QString why = gate ? gate->busyReason() : QString();
    if (why.isEmpty())
        return false;
    AppendMonitor(tr("串口未改变: ") + why);
    platform.messages.show(why, QCoreApplication::translate("frmMain", BuildConfig::AppTitle),
                           MessageBox::Icon::Information);
    return true;
}

// The button goes grey at once; the change goes when the line is free.
void frmMain::changePortWhenFree(QPushButton *button, void (frmMain::*change)())
{
    if (!oComm || portChangeRefused())
        return;
    // With no gate there is nothing to wait for, and the change runs at once.
    if (!gate) {
        (this->*change)();
        return;
    }
    // A change is already being made; a click that arrives inside it is dropped, not queued.
    if (gate->owner() == ExchangeGate::Owner::PortChange)
        return;
    button->setEnabled(false);
    // The gate calls back once the line is free. If it then turns the change down, neither
    // openPort nor closePort runs to reset the buttons, so SetButtonState does it here.
    gate->whenFree([this, change] {
        if (!gate->changePort([this, change] { (this->*change)(); }))
            SetButtonState();
    });
}

void frmMain::cmdOpenPort_Click()
{
    changePortWhenFree(form->cmdOpenPort, &frmMain::openPort);
}

// Reads the lists when the change is made, not at the click, so a choice altered during the wait
// counts. Each early return restores the buttons, as the click has greyed one of them.
void frmMain::openPort()
{
    // A click held while the line was busy finds the port as the one before it left it.
    if (!oComm || oComm->PortOpen()) {
        SetButtonState();
        return;
    }
    const int portPosition = form->ComboPort->currentIndex();
    const int ratePosition = form->Combt->currentIndex();
    // Without a rate the port cannot open, and Open would lock the rate list until a restart.
    if (portPosition < 0 || ratePosition < 0) {
        SetButtonState();
        return;
    }
    bool ok = false;
    const std::int32_t port = form->ComboPort->currentText().mid(3).toInt(&ok, 10);
    // An entry without a number after its first three letters names no port to open.
    if (!ok) {
        SetButtonState();
        return;
    }
    const std::int32_t rate = form->Combt->currentText().toInt();
    // Stop bits and parity go as list positions, so the order of entries in those two lists is
    // part of the contract with OpenComm.
    oComm->OpenComm(port, rate, form->StopBit->currentIndex(), form->Parity->currentIndex());
    // Counted before the result is known: a failed attempt is a break in the line for the live
    // view too.
    ++portChanges;
    if (!oComm->PortOpen())
        tellGatewayFailure(port);
    SetButtonState();
    // The positions are saved whether or not the port opened, so the next start offers the last
    // choice tried.
    platform.settings.write(ConfigSection, ComPortKey, QString::number(portPosition));
    platform.settings.write(ConfigSection, BaudrateKey, QString::number(ratePosition));
    setLineSettingsEnabled(false);
}

// A serial port that does not open stays silent, as it always has; a gateway says why, since
// nothing else on the desk shows that it refused or did not answer.
void frmMain::tellGatewayFailure(std::int32_t port)
{
    using Reason = PortOpenFailure::Reason;
    // Asked only after an opening that failed. A reason not handled below ends in the default
    // branch, without a log entry or a message.
    const PortOpenFailure failure = platform.serial.openFailure(port);
    QString why;
    switch (failure.reason) {
    case Reason::Refused:
        why = tr("网关 %1 拒绝连接 (网关是否在运行? 端口号是否正确?)").arg(failure.device);
        break;
    case Reason::NoHost:
        // Both texts go in with one arg() call, which replaces the markers in a single pass: a
        // "%2" inside the device name would stay as it is.
        why = tr("找不到主机 %1 (%2)").arg(failure.device, failure.detail);
        break;
    case Reason::NoAnswer:
        why = tr("网关 %1 在 %2 ms 内没有应答")
                  .arg(failure.device, QString::number(NetworkSerialLibrary::ConnectTimeoutMs));
        break;
    default:
        return;
    }
    // The reason is joined on after arg(), so a percent sign in it is not taken for a marker.
    const QString text = tr("COM%1 无法打开: ").arg(port) + why;
    AppendMonitor(text);
    platform.messages.show(text, QCoreApplication::translate("frmMain", BuildConfig::AppTitle),
                           MessageBox::Icon::Warning);
}

void frmMain::cmdClosePort_Click()
{
    changePortWhenFree(form->cmdClosePort, &frmMain::closePort);
}

// Counts as a break for the live view even if the port was closed already, and frees the line
// settings that openPort locked.
void frmMain::closePort()
{
    if (oComm)
        oComm->CloseComm();
    ++portChanges;
    SetButtonState();
    setLineSettingsEnabled(true);
}

// Clears what the box shows; sample text still held in heldSampleLog is untouched and appears when
// it is released.
void frmMain::Command23_Click()
{
    form->txtMonitor->clearToBlank();
}

// Held sample text goes out first, so the monitor keeps the order in which things happened. Text
// logged in the middle of a sample therefore splits it: the part held so far comes before, the
// rest after.
void frmMain::AppendMonitor(const QString &text)
{
    releaseSampleLog();
    form->txtMonitor->append(text);
}

// True from the time a sample waits at the gate until it is no longer being sent; false when the
// live view has not been opened.
bool frmMain::sampleOnLine() const
{
    return live && (live->sampler().sending() || (gate && gate->sampleWaits()));
}

void frmMain::releaseSampleLog()
{
    if (heldSampleLog.isEmpty())
        return;
    // The member is emptied before the box is touched, so a call that comes back here during
    // append finds nothing and the text is not shown twice.
    const QString text = std::exchange(heldSampleLog, QString());
    form->txtMonitor->append(text);
}

QString frmMain::monitorText() const
{
    return form->txtMonitor->text();
}
