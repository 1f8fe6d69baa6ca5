// Grabs the bring-up window during and after a bring-up of a running simulator's line, for the
// documentation: station 4 is there already, three spare modules are connected one at each
// prompt through the simulator's control FIFO ("connect"), as an engineer plugs them in, and
// "已接好下一个模块" is pressed.
// Usage: kt40_commission_screenshot <device or link of kt40sim> <its control FIFO> <end.png>
//        <mid.png>
// (kt40sim --module 4 --spare 3 --control FIFO.) mid.png is the window at the prompt for the
// third planned station.
#include "DocTool.h"
#include "SimLinkPlatform.h"
#include "app/CommissionWindow.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <device> <control FIFO> <end.png> <mid.png>\n", argv[0]);
        return 2;
    }
    startAsTheTool();
    const bool english = AppLanguage::installed() == Language::English;
    QTemporaryDir dir;
    QFile plan(dir.filePath(QStringLiteral("line-3.ini")));
    if (!dir.isValid() || !plan.open(QIODevice::WriteOnly))
        return 1;
    plan.write((QStringLiteral("[4]\n"
                               "tag.ch1 = LT-201\n"
                               "[5]\n"
                               "baud = 19200\n"
                               "tag.ch1 = PT-301\n"
                               "tag.ch2 = PT-302\n"
                               "note = ") +
                (english ? QStringLiteral("pump room") : QStringLiteral("泵房")) +
                QStringLiteral("\n"
                               "[6]\n"
                               "type.ch1 = 0~10V\n"
                               "tag.ch1 = FT-310\n"
                               "[7]\n"
                               "upper.ch2 = 80\n"))
                   .toUtf8());
    plan.close();

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    frmMain window(tool.platform);
    showAndOpenCom1(window);
    CommissionWindow *bringUp = window.openCommission();
    bringUp->findChild<QLineEdit *>(QStringLiteral("plan"))->setText(plan.fileName());
    // A short line: the final scan need not reach 247.
    bringUp->findChild<QSpinBox *>(QStringLiteral("scanTo"))->setValue(16);
    bool done = false;
    QObject::connect(bringUp, &CommissionWindow::finished, [&done] { done = true; });
    if (!bringUp->start()) {
        std::fprintf(stderr, "the bring-up did not start: %s\n",
                     qPrintable(bringUp->findChild<QLabel *>(QStringLiteral("status"))->text()));
        return 1;
    }
    auto *connected = bringUp->findChild<QPushButton *>(QStringLiteral("connected"));
    QFile control(QString::fromLocal8Bit(argv[2]));
    if (!control.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    int prompts = 0;
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 300000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!connected->isEnabled())
            continue;
        if (++prompts == 2 && !bringUp->grab().save(QString::fromLocal8Bit(argv[4])))
            return 1;
        control.write("connect\n");
        connected->click();
    }
    if (!done) {
        std::fprintf(stderr, "the bring-up did not end\n");
        return 1;
    }
    QApplication::processEvents();
    return bringUp->grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
