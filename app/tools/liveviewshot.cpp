// Samples a running simulator in the live view for a while, then grabs the live view (a scale
// per channel at "10 分钟", and the channels stacked at "1 小时": <live>-stacked.png) and the
// main window, for the documentation.
// Usage: kt40_live_view_shot <device or link of kt40sim> <live.png> <main.png> [seconds] [csv]
#include "DocTool.h"
#include "SimLinkPlatform.h"
#include "app/LiveWindow.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <device> <live.png> <main.png> [seconds] [csv]\n", argv[0]);
        return 2;
    }
    startAsTheTool();
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 180;

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    Platform &platform = tool.platform;

    frmMain window(platform);
    showAndOpenCom1(window);

    LiveWindow &live = *window.openLiveView();
    live.move(window.x() + 40, window.y() + 40);
    if (argc > 5)
        live.startRecording(QString::fromLocal8Bit(argv[5]));
    auto *span = live.findChild<QComboBox *>(QStringLiteral("span"));
    span->setCurrentIndex(1); // 10 分钟
    live.findChild<QPushButton *>(QStringLiteral("startStop"))->click();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const QString livePath = QString::fromLocal8Bit(argv[2]);
    bool ok = live.grab().save(livePath) && window.grab().save(QString::fromLocal8Bit(argv[3]));
    live.findChild<QComboBox *>(QStringLiteral("scales"))->setCurrentIndex(1); // stacked
    span->setCurrentIndex(2);                                                  // 1 小时
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QString stacked = livePath;
    stacked.replace(QStringLiteral(".png"), QStringLiteral("-stacked.png"));
    ok = live.grab().save(stacked) && ok;
    std::printf("samples %d answered %d missing %d\n", live.sampler().sent(),
                live.sampler().answered(), live.sampler().missing());
    return ok ? 0 : 1;
}
