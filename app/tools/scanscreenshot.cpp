// Grabs the bus scan window after a scan of a running simulator's line, for the documentation.
// Usage: kt40_scan_screenshot <device or link of kt40sim> <out.png> [RATES]
// (RATES as the window takes them, default 9600,19200.)
#include "SimLinkPlatform.h"
#include "app/AppSetup.h"
#include "app/Language.h"
#include "app/ScanWindow.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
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
    AppLanguage::install(AppLanguage::chooseFromEnvironment());
    installLookAndFeel();

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    frmMain window(tool.platform);
    showAndOpenCom1(window);
    ScanWindow *scan = window.openBusScan();
    scan->findChild<QLineEdit *>(QStringLiteral("rates"))
        ->setText(argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("9600,19200"));
    bool done = false;
    QObject::connect(scan, &ScanWindow::finished, [&done] { done = true; });
    scan->findChild<QPushButton *>(QStringLiteral("start"))->click();
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 300000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done) {
        std::fprintf(stderr, "the scan did not end\n");
        return 1;
    }
    QApplication::processEvents();
    return scan->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
