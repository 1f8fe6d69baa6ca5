// Grabs the line test window after a test of a running simulator's line, for the documentation.
// Usage: kt40_linetest_screenshot <device or link of kt40sim> <out.png> STATIONS RATES COUNT
// [CHART-STATION] (STATIONS and RATES as the window takes them; the chart shows CHART-STATION,
// else the first station).
#include "DocTool.h"
#include "SimLinkPlatform.h"
#include "app/LineTestWindow.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s <device> <out.png> STATIONS RATES COUNT [CHART-STATION]\n",
                     argv[0]);
        return 2;
    }
    startAsTheTool();

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    frmMain window(tool.platform);
    showAndOpenCom1(window);
    LineTestWindow *test = window.openLineTest();
    test->findChild<QLineEdit *>(QStringLiteral("stations"))
        ->setText(QString::fromLocal8Bit(argv[3]));
    test->findChild<QLineEdit *>(QStringLiteral("rates"))->setText(QString::fromLocal8Bit(argv[4]));
    test->findChild<QSpinBox *>(QStringLiteral("count"))
        ->setValue(QString::fromLocal8Bit(argv[5]).toInt());
    bool done = false;
    QObject::connect(test, &LineTestWindow::finished, [&done] { done = true; });
    if (!test->start()) {
        std::fprintf(stderr, "the test did not start: %s\n",
                     qPrintable(test->findChild<QLabel *>(QStringLiteral("status"))->text()));
        return 1;
    }
    if (!runUntilDone(done, 600000)) {
        std::fprintf(stderr, "the test did not end\n");
        return 1;
    }
    if (argc == 7) {
        auto *chartStation = test->findChild<QComboBox *>(QStringLiteral("chartStation"));
        chartStation->setCurrentIndex(
            chartStation->findData(QString::fromLocal8Bit(argv[6]).toInt()));
    }
    QApplication::processEvents();
    return test->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
