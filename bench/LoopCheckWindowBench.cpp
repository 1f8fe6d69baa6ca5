// The loop-check window beside kt40ctl loopcheck, on one kt40sim line: station 3 as a
// calibrator's target (--still --settle 500, a control FIFO), CH1 at the default five points,
// samples every 0.2 s, a window of 5, RUNS times each:
//   kt40ctl --address 3 loopcheck FILE.pdf --source SCRIPT   (the script writes each point's
//                                                            control line into the FIFO)
//   "回路校验" for station 3, each prompt's control line written into the FIFO, then "下一点"
// kt40ctl is timed as a whole process (its start counts); the window from "开始" to the end of
// the job, its port opened before and closed after. Both must pass every point; else the bench
// stops. Prints every run, the medians and the bound: the window within 1.2 x kt40ctl.
//   kt40_bench_loopcheck_window [RUNS]     (default 3)

#include "BenchSupport.h"
#include "CtlProgram.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/LoopCheckWindow.h"
#include "app/frmMain.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

namespace
{

constexpr int Port = 1;
constexpr int JobTimeoutMs = 120000;

SimProcess *simulator = nullptr;

[[noreturn]] void fail(const QString &why)
{
    failWith(why, simulator);
}

int exitOf(const QString &json)
{
    QFile file(json);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no %1").arg(json));
    return QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("exit")].toInt(-1);
}

double ctlRun(const QString &pdf, const QString &source)
{
    QProcess process;
    const double start = nowMs();
    process.start(ctlProgram(), {"--port", QStringLiteral("COM%1").arg(Port), "--address", "3",
                                 "loopcheck", pdf, "--force", "--source", source});
    if (!process.waitForFinished(JobTimeoutMs) || process.exitCode() != 0)
        fail(QStringLiteral("kt40ctl loopcheck: ") +
             QString::fromUtf8(process.readAllStandardError()));
    return nowMs() - start;
}

// The window's check to pdf, each prompt answered through control as a calibrator's driver does.
double windowRun(frmMain &window, const QString &pdf, const QString &control)
{
    window.ui().cmdOpenPort->click();
    if (!window.oComm || !window.oComm->PortOpen())
        fail("the window could not open the port");
    LoopCheckWindow *check = window.openLoopCheck();
    check->findChild<QLineEdit *>("output")->setText(pdf);
    auto *next = check->findChild<QPushButton *>("next");
    auto *prompt = check->findChild<QLabel *>("prompt");
    static const QRegularExpression asked(QStringLiteral("(\\d+\\.\\d{3}) (mA|V) 到 CH(\\d)$"));
    QFile fifo(control);
    if (!fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail("cannot open the control FIFO");
    // The prompt is looked at every millisecond: the engineer's, or a driver's, reaction time.
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!next->isEnabled())
            return;
        const auto match = asked.match(prompt->text());
        if (!match.hasMatch())
            fail(QStringLiteral("a prompt without a signal: ") + prompt->text());
        fifo.write(QStringLiteral("3 ch%1 %2%3\n")
                       .arg(match.captured(3), match.captured(1), match.captured(2))
                       .toLatin1());
        next->click();
    });
    Waiter waiter;
    const auto connection =
        QObject::connect(check, &LoopCheckWindow::finished, [&] { waiter.quit(); });
    look.start();
    const double start = nowMs();
    if (!check->start())
        fail(QStringLiteral("the window's check did not start: ") +
             check->findChild<QLabel *>("status")->text());
    if (!waiter.run(JobTimeoutMs))
        fail("the window's check did not end");
    const double ms = nowMs() - start;
    QObject::disconnect(connection);
    window.ui().cmdClosePort->click();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    usePrivateConfigHome();
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    BenchApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString control = dir.filePath(QStringLiteral("cal"));

    SimProcess sim(Port);
    simulator = &sim;
    if (!sim.start({"--address", "3", "--still", "--settle", "500", "--control", control}))
        fail(QStringLiteral("kt40sim: ") + sim.errorText());
    const QString source = dir.filePath(QStringLiteral("source.sh"));
    QFile script(source);
    if (!script.open(QIODevice::WriteOnly))
        fail("cannot write the source script");
    script.write("#!/bin/sh\nprintf '%s ch%s %s%s\\n' \"$1\" \"$2\" \"$3\" \"$4\" > '" +
                 control.toUtf8() + "'\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    installLookAndFeel();
    ProductionPlatform production;
    Platform platform = production.platform();
    production.messages.answer = true;
    frmMain window(platform);
    window.ui().Slaveaddr->setText("3");
    window.ui().ComboPort->setCurrentIndex(
        window.ui().ComboPort->findText(QStringLiteral("COM%1").arg(Port)));
    window.ui().Combt->setCurrentIndex(window.ui().Combt->findText("9600"));

    std::vector<double> ctl;
    std::vector<double> shown;
    QStringList ctlTimes;
    QStringList windowTimes;
    for (int run = 0; run < runs; ++run) {
        ctl.push_back(ctlRun(dir.filePath("ctl.pdf"), source));
        if (exitOf(dir.filePath("ctl.json")) != 0)
            fail("kt40ctl's check did not pass");
        shown.push_back(windowRun(window, dir.filePath("window.pdf"), control));
        if (exitOf(dir.filePath("window.json")) != 0)
            fail("the window's check did not pass");
        ctlTimes << QString::number(ctl.back(), 'f', 0);
        windowTimes << QString::number(shown.back(), 'f', 0);
    }
    const double ctlMedian = summarize(ctl).median;
    const double windowMedian = summarize(shown).median;
    say(QStringLiteral("kt40ctl loopcheck:  %1 ms, median %2 ms")
            .arg(ctlTimes.join(' '))
            .arg(ctlMedian, 0, 'f', 0));
    say(QStringLiteral("the window's check: %1 ms, median %2 ms")
            .arg(windowTimes.join(' '))
            .arg(windowMedian, 0, 'f', 0));
    say(QStringLiteral("window / kt40ctl: %1 (bound 1.2)")
            .arg(windowMedian / ctlMedian, 0, 'f', 3));
    sim.stop();
    return windowMedian <= 1.2 * ctlMedian ? 0 : 1;
}
