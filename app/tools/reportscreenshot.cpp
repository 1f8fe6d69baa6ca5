// Grabs the report window after a report of a running simulator's line, for the documentation.
// Usage: kt40_report_screenshot <device or link of kt40sim> <out.png> <out.pdf> [STATIONS]
// (STATIONS as the window's list takes them, default 1-3.)
#include "DocTool.h"
#include "SimLinkPlatform.h"
#include "app/ReportWindow.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <device> <out.png> <out.pdf> [STATIONS]\n", argv[0]);
        return 2;
    }
    startAsTheTool();

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    // The PDF named on the command line is written, whether or not it exists.
    tool.messages.answer = true;
    frmMain window(tool.platform);
    showAndOpenCom1(window);
    ReportWindow *report = window.openReport();
    report->findChild<QComboBox *>(QStringLiteral("source"))->setCurrentIndex(ReportWindow::List);
    report->findChild<QLineEdit *>(QStringLiteral("stations"))
        ->setText(argc == 5 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("1-3"));
    report->findChild<QDoubleSpinBox *>(QStringLiteral("seconds"))->setValue(5);
    const bool english = AppLanguage::installed() == Language::English;
    report->findChild<QLineEdit *>(QStringLiteral("operator"))
        ->setText(english ? QStringLiteral("J. Smith") : QStringLiteral("张工"));
    report->findChild<QLineEdit *>(QStringLiteral("site"))
        ->setText(english ? QStringLiteral("Pump station 3") : QStringLiteral("三号泵站"));
    report->findChild<QLineEdit *>(QStringLiteral("output"))
        ->setText(QString::fromLocal8Bit(argv[3]));
    bool done = false;
    QObject::connect(report, &ReportWindow::finished, [&done] { done = true; });
    report->findChild<QPushButton *>(QStringLiteral("start"))->click();
    if (!runUntilDone(done, 300000)) {
        std::fprintf(stderr, "the report did not end\n");
        return 1;
    }
    QApplication::processEvents();
    return report->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
