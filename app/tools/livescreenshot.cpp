// Grabs the main window after a few requests to a running simulator, for the documentation.
// Usage: kt40_live_screenshot <device or link of kt40sim> <out.png>
#include "DocTool.h"
#include "SimLinkPlatform.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {
void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <device> <out.png>\n", argv[0]);
        return 2;
    }
    startAsTheTool();

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    Platform &platform = tool.platform;

    frmMain window(platform);
    Ui::frmMain &ui = window.ui();
    showAndOpenCom1(window);
    ui.CHx->setCurrentIndex(1);
    for (QPushButton *b : {ui.Command12, ui.Command40, ui.Command52, ui.Command51, ui.Command49,
                           ui.Command2, ui.Command20, ui.Command7, ui.Command65, ui.Command57,
                           ui.Command58}) {
        b->click();
        runFor(700);
    }
    return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
