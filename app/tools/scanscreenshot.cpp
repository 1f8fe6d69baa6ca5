// Grabs the bus scan window after a scan of a running simulator's line, for the documentation.
// Usage: kt40_scan_screenshot <device or link of kt40sim> <out.png> [RATES]
// (RATES as the window takes them, default 9600,19200.)
#include "DocTool.h"
#include "SimLinkPlatform.h"
#include "app/ScanWindow.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <device> <out.png> [RATES]\n", argv[0]);
        return 2;
    }
    startAsTheTool();

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    frmMain window(tool.platform);
    showAndOpenCom1(window);
    ScanWindow *scan = window.openBusScan();
    scan->findChild<QLineEdit *>(QStringLiteral("rates"))
        ->setText(argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("9600,19200"));
    bool done = false;
    QObject::connect(scan, &ScanWindow::finished, [&done] { done = true; });
    scan->findChild<QPushButton *>(QStringLiteral("start"))->click();
    if (!runUntilDone(done, 300000)) {
        std::fprintf(stderr, "the scan did not end\n");
        return 1;
    }
    QApplication::processEvents();
    return scan->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
