// Grabs the loop-check window after a check of a running simulator's CH1 and CH2, for the
// documentation: the tool applies each prompted signal through the simulator's control FIFO, as
// a calibrator would, and presses "下一点".
// Usage: kt40_loopcheck_screenshot <device or link of kt40sim> <its control FIFO> <out.png>
//        <out.pdf> <prompt.png>
// out.png is the window at the end, prompt.png at the first prompt after an adjustment, with the
// live reading of the signal before.
#include "DocTool.h"
#include "SimLinkPlatform.h"
#include "app/LoopCheckWindow.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <device> <control FIFO> <out.png> <out.pdf> <prompt.png>\n",
                     argv[0]);
        return 2;
    }
    startAsTheTool();

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    // The PDF named on the command line is written, whether or not it exists.
    tool.messages.answer = true;
    frmMain window(tool.platform);
    showAndOpenCom1(window);
    LoopCheckWindow *check = window.openLoopCheck();
    const bool english = AppLanguage::installed() == Language::English;
    check->findChild<QCheckBox *>(QStringLiteral("ch2"))->setChecked(true);
    check->findChild<QCheckBox *>(QStringLiteral("adjust"))->setChecked(true);
    check->findChild<QLineEdit *>(QStringLiteral("refId"))
        ->setText(QStringLiteral("FLUKE-754 #4471"));
    check->findChild<QLineEdit *>(QStringLiteral("refCert"))
        ->setText(QStringLiteral("CAL-2026-0815"));
    check->findChild<QLineEdit *>(QStringLiteral("refDue"))->setText(QStringLiteral("2027-08-15"));
    check->findChild<QDoubleSpinBox *>(QStringLiteral("refUncertainty"))->setValue(0.05);
    check->findChild<QLineEdit *>(QStringLiteral("operator"))
        ->setText(english ? QStringLiteral("J. Smith") : QStringLiteral("张工"));
    check->findChild<QLineEdit *>(QStringLiteral("site"))
        ->setText(english ? QStringLiteral("Pump station 3") : QStringLiteral("三号泵站"));
    check->findChild<QLineEdit *>(QStringLiteral("output"))
        ->setText(QString::fromLocal8Bit(argv[4]));
    bool done = false;
    QObject::connect(check, &LoopCheckWindow::finished, [&done] { done = true; });
    if (!check->start()) {
        std::fprintf(stderr, "the check did not start: %s\n",
                     qPrintable(check->findChild<QLabel *>(QStringLiteral("status"))->text()));
        return 1;
    }
    // "请施加 12.000 mA 到 CH1" or "Apply 12.000 mA to CH1": the value, its unit, the channel.
    static const QRegularExpression asked(
        QStringLiteral("(\\d+\\.\\d{3}) (mA|V) (?:到|to) CH(\\d)"));
    auto *next = check->findChild<QPushButton *>(QStringLiteral("next"));
    auto *prompt = check->findChild<QLabel *>(QStringLiteral("prompt"));
    QFile control(QString::fromLocal8Bit(argv[2]));
    if (!control.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    bool grabbed = false;
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 300000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!next->isEnabled())
            continue;
        if (!grabbed && prompt->text().startsWith(LoopCheckWindow::tr("调整后: "))) {
            grabbed = true;
            if (!check->grab().save(QString::fromLocal8Bit(argv[5])))
                return 1;
        }
        const auto match = asked.match(prompt->text());
        if (!match.hasMatch()) {
            std::fprintf(stderr, "a prompt without a signal: %s\n", qPrintable(prompt->text()));
            return 1;
        }
        control.write(QStringLiteral("ch%1 %2%3\n")
                          .arg(match.captured(3), match.captured(1), match.captured(2))
                          .toLatin1());
        next->click();
    }
    if (!done) {
        std::fprintf(stderr, "the check did not end\n");
        return 1;
    }
    QApplication::processEvents();
    return check->grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
