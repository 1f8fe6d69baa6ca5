// Memory of the main window on the production serial layer, offscreen: resident size (VmRSS)
// after start-up (window shown, port open on kt40sim), after 100,000 logged frames and after
// 200,000 (the monitor box keeps the last 100,000 entries). Idle CPU is kt40_bench_idle's.

#include "BenchSupport.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/frmMain.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QApplication>

#include <memory>

namespace
{

constexpr int Port = 1;
constexpr int Frames = 100000;

// As RequestCycle logs a frame: a direction line and the frame in hex.
void logFrames(frmMain &window, int count)
{
    const QString sent = QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02");
    const QString received = QStringLiteral("接收: \r\n01 03 02 01 F4 B8 53");
    for (int i = 0; i < count; ++i) {
        window.AppendMonitor(i % 2 == 0 ? sent : received);
        // The event loop runs between two exchanges; without it the scroll bar's queued
        // notices pile up, 22 MiB of them over 100,000 frames.
        if (i % 2 == 1)
            QCoreApplication::processEvents();
    }
}

double mib(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    usePrivateConfigHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    installLookAndFeel();
    SimProcess sim(Port);
    if (!sim.start({QStringLiteral("--still")})) {
        say(QStringLiteral("kt40sim: ") + sim.errorText());
        return 1;
    }
    ProductionPlatform production;
    Platform platform = production.platform();
    auto window = std::make_unique<frmMain>(platform);
    Ui::frmMain &ui = window->ui();
    window->show();
    Waiter settle;
    settle.run(200);
    const long afterShow = residentKiB();
    ui.ComboPort->setCurrentIndex(ui.ComboPort->findText(QStringLiteral("COM%1").arg(Port)));
    ui.Combt->setCurrentIndex(ui.Combt->findText(QStringLiteral("9600")));
    ui.cmdOpenPort->click();
    if (!window->oComm->PortOpen()) {
        say(QStringLiteral("COM%1 did not open").arg(Port));
        return 1;
    }
    settle.run(200);
    const long afterOpen = residentKiB();

    logFrames(*window, Frames);
    const long after100k = residentKiB();
    const qsizetype lines100k = window->monitorText().count(QStringLiteral("\r\n"));
    logFrames(*window, Frames);
    const long after200k = residentKiB();
    say(QStringLiteral("== memory (resident size, VmRSS)"));
    say(QStringLiteral("  window shown                %1 MiB").arg(mib(afterShow), 0, 'f', 1));
    say(QStringLiteral("  port open (after start-up)  %1 MiB").arg(mib(afterOpen), 0, 'f', 1));
    say(QStringLiteral("  after 100,000 logged frames %1 MiB (monitor holds %2 lines)")
            .arg(mib(after100k), 0, 'f', 1)
            .arg(lines100k));
    say(QStringLiteral("  after 200,000 logged frames %1 MiB").arg(mib(after200k), 0, 'f', 1));
    return 0;
}
