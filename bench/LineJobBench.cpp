// The window's line jobs beside kt40ctl's, on one line in one run: kt40sim with three modules on
// a pseudo-terminal (frames ended at their length, as a module timing 3.5 characters takes
// them), then in turn, RUNS times:
//   scan      kt40ctl --json scan --rates 9600,19200 (addresses 1-247) | the scan window, same
//   save      kt40ctl save FILE                                        | "保存模块配置..."
//   verify    kt40ctl verify FILE                                      | "比较模块配置..."
//   preview   kt40ctl verify FILE (4 settings differ)                  | "写入模块配置..." up to
//                                                                        its preview
//   write     kt40ctl apply FILE                                       | then "写入"
//   report    kt40ctl --address 1,200 report FILE.pdf --seconds 2      | "调试报告", the same
// kt40ctl is timed as a whole process (its start, about 60 ms, counts); the window from the
// click or menu entry to the end of the job, its port opened before and closed after (kt40ctl
// cannot open a port the window holds). Both must find the three modules, save the same
// settings, find the module equal to the file, write it whole and report both stations; else the
// bench stops.
//   kt40_bench_linejobs [RUNS]     (default 3)

#include "BenchSupport.h"
#include "CtlProgram.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/ConfigDialog.h"
#include "app/MonitorBox.h"
#include "app/ReportWindow.h"
#include "app/ScanWindow.h"
#include "app/frmMain.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace
{

constexpr int Port = 1;
constexpr int JobTimeoutMs = 300000;

// The simulator of the run, stopped before a failure ends the process (std::exit runs no
// destructor of main's).
SimProcess *simulator = nullptr;

[[noreturn]] void fail(const QString &why)
{
    failWith(why, simulator);
}

struct CtlRun {
    int exit = -1;
    QString out;
    double ms = 0;
};

CtlRun kt40ctl(const QStringList &arguments)
{
    QProcess process;
    const double start = nowMs();
    process.start(ctlProgram(),
                  QStringList{"--port", QStringLiteral("COM%1").arg(Port)} + arguments);
    if (!process.waitForFinished(JobTimeoutMs))
        fail(QStringLiteral("kt40ctl %1 did not end").arg(arguments.join(' ')));
    CtlRun run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
               QString::fromUtf8(process.readAllStandardOutput()), nowMs() - start};
    return run;
}

class Bench
{
public:
    explicit Bench(Platform &platform) : window(platform)
    {
        window.ui().Slaveaddr->setText("1");
        window.ui().ComboPort->setCurrentIndex(
            window.ui().ComboPort->findText(QStringLiteral("COM%1").arg(Port)));
        window.ui().Combt->setCurrentIndex(window.ui().Combt->findText("9600"));
    }

    // The scan window over 1-247 at 9600 and 19200; the stations it found.
    double scan(int &stations)
    {
        openPort();
        ScanWindow *scanWindow = window.openBusScan();
        scanWindow->findChild<QSpinBox *>("to")->setValue(247);
        scanWindow->findChild<QLineEdit *>("rates")->setText("9600,19200");
        Waiter waiter;
        const auto connection =
            QObject::connect(scanWindow, &ScanWindow::finished, [&] { waiter.quit(); });
        const double start = nowMs();
        scanWindow->findChild<QPushButton *>("start")->click();
        if (!waiter.run(JobTimeoutMs))
            fail("the window's scan did not end");
        const double ms = nowMs() - start;
        QObject::disconnect(connection);
        stations = scanWindow->findChild<QTableWidget *>("stations")->rowCount();
        closePort();
        return ms;
    }

    // A menu entry of the monitor box with `path` as the file chosen, until its step is done;
    // for "writeConfig" (its preview) then "写入", timed apart, until the write is done too.
    double config(const char *entry, const QString &path, QString &table, double *writeMs = nullptr,
                  const std::function<void()> &previewed = {})
    {
        openPort();
        ConfigDialog &dialog = *window.configDialog();
        dialog.chooseFile = [path](ConfigDialog::Mode, QWidget *) { return path; };
        std::unique_ptr<QMenu> menu(window.findChild<MonitorBox *>()->createContextMenu());
        const double start = nowMs();
        menu->findChild<QAction *>(QString::fromLatin1(entry))->trigger();
        waitForStep(dialog, entry);
        const double ms = nowMs() - start;
        if (previewed)
            previewed();
        if (writeMs) {
            auto *send = dialog.findChild<QPushButton *>("send");
            if (!send->isEnabled())
                fail("nothing to write");
            const double writing = nowMs();
            send->click();
            waitForStep(dialog, "write");
            *writeMs = nowMs() - writing;
        }
        auto *cells = dialog.findChild<QTableWidget *>("table");
        table.clear();
        for (int r = 0; r < cells->rowCount(); ++r)
            for (int c = 0; c < cells->columnCount(); ++c)
                table += (cells->item(r, c) ? cells->item(r, c)->text() : QString()) + '|';
        dialog.hide();
        closePort();
        return ms;
    }

    // The report window over `stations` for `seconds`, written to `pdf`; its verdict table.
    double report(const QString &stations, double seconds, const QString &pdf, int &rows)
    {
        openPort();
        ReportWindow *reportWindow = window.openReport();
        reportWindow->findChild<QComboBox *>("source")->setCurrentIndex(ReportWindow::List);
        reportWindow->findChild<QLineEdit *>("stations")->setText(stations);
        reportWindow->findChild<QDoubleSpinBox *>("seconds")->setValue(seconds);
        reportWindow->findChild<QLineEdit *>("output")->setText(pdf);
        Waiter waiter;
        const auto connection =
            QObject::connect(reportWindow, &ReportWindow::finished, [&] { waiter.quit(); });
        const double start = nowMs();
        reportWindow->findChild<QPushButton *>("start")->click();
        if (!reportWindow->running())
            fail("the window's report did not start");
        if (!waiter.run(JobTimeoutMs))
            fail("the window's report did not end");
        const double ms = nowMs() - start;
        QObject::disconnect(connection);
        if (reportWindow->writtenPdf() != pdf)
            fail("the window's report wrote no PDF");
        rows = reportWindow->findChild<QTableWidget *>("verdicts")->rowCount();
        reportWindow->hide();
        closePort();
        return ms;
    }

private:
    void openPort()
    {
        window.ui().cmdOpenPort->click();
        if (!window.oComm->PortOpen())
            fail("the window did not open the port");
    }
    void closePort()
    {
        // The window closes the port once the line is free: after a job's settling.
        window.ui().cmdClosePort->click();
        for (int waited = 0; waited < 2000 && window.oComm->PortOpen(); waited += 10) {
            Waiter settle;
            QTimer::singleShot(10, [&] { settle.quit(); });
            settle.run(1000);
        }
        if (window.oComm->PortOpen())
            fail("the window did not close the port");
    }
    static void waitForStep(ConfigDialog &dialog, const char *what)
    {
        Waiter waiter;
        const auto connection =
            QObject::connect(&dialog, &ConfigDialog::stepDone, [&] { waiter.quit(); });
        if (!waiter.run(JobTimeoutMs))
            fail(QStringLiteral("the window's %1 did not end").arg(QLatin1String(what)));
        QObject::disconnect(connection);
    }

    frmMain window;
};

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char **argv)
{
    usePrivateConfigHome();
    QTemporaryDir dir;
    // kt40ctl's and the window's backups before a write go here, not to the user's.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    BenchApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    SimProcess sim(Port);
    simulator = &sim;
    if (!sim.start({"--still", "--frame-end", "length", "--module", "1", "--module",
                    "7:baud=19200,types=0~10V/0~10V/0~20mA/0~20mA", "--module",
                    "200:types=2~10V/4~20mA/2~10V/4~20mA"}))
        fail(QStringLiteral("kt40sim: ") + sim.errorText());
    ProductionPlatform production;
    Platform platform = production.platform();
    installLookAndFeel();
    Bench bench(platform);

    // Two settings files that differ in four settings: each write changes exactly those.
    const QString fileA = dir.filePath("a.ini");
    const QString fileB = dir.filePath("b.ini");
    writeFile(fileA, "upper.ch1 = 12.3\nlower.ch2 = -0.5\ntype.ch3 = 0~10V\ncal.ch1 = -7\n");
    writeFile(fileB, "upper.ch1 = 15\nlower.ch2 = 1.5\ntype.ch3 = 4~20mA\ncal.ch1 = 3\n");
    if (kt40ctl({"apply", fileA}).exit != 0)
        fail("kt40ctl apply did not set the module up");

    std::map<QString, std::vector<double>> ctlMs;
    std::map<QString, std::vector<double>> windowMs;
    // Requests the module got for the job under way, from kt40sim's log.
    const QRegularExpression received(QStringLiteral("\\brx\\b"));
    qsizetype logged = sim.log().count(received);
    std::map<QString, std::pair<qsizetype, qsizetype>> requests; // job: kt40ctl's, the window's
    const auto sent = [&] {
        const qsizetype now = sim.log().count(received);
        return now - std::exchange(logged, now);
    };
    const QStringList jobs{"scan", "save", "verify", "preview", "write", "report"};
    say(QStringLiteral("  load before: %1").arg(QString::fromLatin1([] {
        QFile f("/proc/loadavg");
        return f.open(QIODevice::ReadOnly) ? f.readAll().left(14) : QByteArray();
    }())));
    for (int run = 0; run < runs; ++run) {
        CtlRun scan = kt40ctl({"--json", "scan", "--rates", "9600,19200"});
        if (scan.exit != 0 || scan.out.count("\"status\":\"found\"") != 3)
            fail("kt40ctl scan did not find the three modules: " + scan.out);
        ctlMs["scan"].push_back(scan.ms);
        requests["scan"].first = sent();
        int stations = 0;
        windowMs["scan"].push_back(bench.scan(stations));
        requests["scan"].second = sent();
        if (stations != 3)
            fail(QStringLiteral("the window's scan found %1 stations, not 3").arg(stations));

        const QString savedByCtl = dir.filePath(QStringLiteral("ctl%1.ini").arg(run));
        const QString savedByWindow = dir.filePath(QStringLiteral("window%1.ini").arg(run));
        CtlRun save = kt40ctl({"save", savedByCtl});
        if (save.exit != 0)
            fail("kt40ctl save failed");
        ctlMs["save"].push_back(save.ms);
        requests["save"].first = sent();
        QString table;
        windowMs["save"].push_back(bench.config("saveConfig", savedByWindow, table));
        requests["save"].second = sent();
        if (!QFile::exists(savedByWindow))
            fail("the window saved nothing");

        CtlRun verify = kt40ctl({"verify", savedByCtl});
        if (verify.exit != 0)
            fail("kt40ctl verify found a difference: " + verify.out);
        ctlMs["verify"].push_back(verify.ms);
        requests["verify"].first = sent();
        windowMs["verify"].push_back(bench.config("compareConfig", savedByCtl, table));
        requests["verify"].second = sent();

        // kt40ctl writes B over A, the window A over B: four settings each, and the same
        // comparison first (the window's preview, kt40ctl's verify of the file to write).
        CtlRun preview = kt40ctl({"verify", fileB});
        if (preview.exit != 5)
            fail("kt40ctl verify found no difference: " + preview.out);
        ctlMs["preview"].push_back(preview.ms);
        requests["preview"].first = sent();
        CtlRun apply = kt40ctl({"apply", fileB});
        if (apply.exit != 0)
            fail("kt40ctl apply failed: " + apply.out);
        ctlMs["write"].push_back(apply.ms);
        requests["write"].first = sent();
        double writeMs = 0;
        windowMs["preview"].push_back(bench.config("writeConfig", fileA, table, &writeMs,
                                                   [&] { requests["preview"].second = sent(); }));
        windowMs["write"].push_back(writeMs);
        requests["write"].second = sent();
        if (kt40ctl({"verify", fileA}).exit != 0)
            fail("the window's write left the module unlike its file: " + table);
        sent();

        // Two stations at the line's rate (7 is at 19200), two samples each.
        const QString ctlPdf = dir.filePath(QStringLiteral("ctl%1.pdf").arg(run));
        CtlRun report =
            kt40ctl({"--address", "1,200", "report", ctlPdf, "--seconds", "2"});
        if (report.exit != 0 || !QFile::exists(ctlPdf))
            fail("kt40ctl report failed: " + report.out);
        ctlMs["report"].push_back(report.ms);
        requests["report"].first = sent();
        int rows = 0;
        windowMs["report"].push_back(
            bench.report("1,200", 2, dir.filePath(QStringLiteral("window%1.pdf").arg(run)), rows));
        requests["report"].second = sent();
        if (rows != 2)
            fail(QStringLiteral("the window reported %1 stations, not 2").arg(rows));
    }
    say(QStringLiteral("  %1 runs each; median (all runs, ms)").arg(runs));
    for (const QString &job : jobs) {
        const Summary c = summarize(ctlMs[job]);
        const Summary w = summarize(windowMs[job]);
        QStringList cAll;
        QStringList wAll;
        for (double ms : ctlMs[job])
            cAll << QString::number(ms, 'f', 0);
        for (double ms : windowMs[job])
            wAll << QString::number(ms, 'f', 0);
        say(QStringLiteral("  %1  kt40ctl %2 (%3; %4 requests)  window %5 (%6; %7 requests)  "
                           "window / kt40ctl %8")
                .arg(job, -7)
                .arg(c.median, 8, 'f', 0)
                .arg(cAll.join(' '))
                .arg(requests[job].first)
                .arg(w.median, 8, 'f', 0)
                .arg(wAll.join(' '))
                .arg(requests[job].second)
                .arg(w.median / c.median, 0, 'f', 2));
    }
    return 0;
}
