// The live view's cost over a long run and at rest.
//
//   kt40_bench_live virtual [samples] [span]86,400 samples at 1 s in virtual time: the main window
//   and
//                                        the live view on the fake serial library, a scripted
//                                        module answering every read-all; per sample the wall time
//                                        of the exchange, the decoding, the chart update and its
//                                        painting; resident size; the chart's point count.
//   kt40_bench_live cpu [seconds] [windows]  the production platform, kt40sim on COM1, sampling
//                                        at 1 s with the window shown (run it under Xvfb with
//                                        QT_QPA_PLATFORM=xcb): CPU time of the process from
//                                        /proc/self/stat over windows of that many seconds, and
//                                        their median.
//   ... nolog                            either, samples not logged in the monitor box
//   ("记入监视框"
//                                        off); buttons' exchanges are logged all the same.

#include "BenchSupport.h"
#include "ReplyFrames.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/LiveWindow.h"
#include "app/TrendChart.h"
#include "app/frmMain.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Port = 1;

double mib(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

// CPU time of the calling thread in milliseconds: what a step costs, whatever else the machine
// runs meanwhile.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// utime + stime of this process from /proc/self/stat, in milliseconds.
double procCpuMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which is in parentheses and may hold blanks).
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts the chart's draws: a sample whose picture would not change is not drawn.
int *countDraws(LiveWindow &live)
{
    static int draws = 0;
    draws = 0;
    if (auto *chart = live.findChild<TrendChart *>(QStringLiteral("chart")))
        QObject::connect(chart, &QCustomPlot::afterReplot, chart, [] { ++draws; });
    return &draws;
}

void openCom1(frmMain &window)
{
    Ui::frmMain &ui = window.ui();
    ui.Slaveaddr->setText(QStringLiteral("1"));
    ui.ComboPort->setCurrentIndex(ui.ComboPort->findText(QStringLiteral("COM%1").arg(Port)));
    ui.Combt->setCurrentIndex(ui.Combt->findText(QStringLiteral("9600")));
    ui.cmdOpenPort->click();
}

// Values that drift, a spike now and then, CH3 at the error value every 500th sample and every
// 1000th request without a reply.
std::optional<ByteArray> moduleReply(std::int64_t n)
{
    if (n % 1000 == 999)
        return std::nullopt;
    const double t = static_cast<double>(n);
    auto tenths = [](double v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 10))); };
    return ReplyFrames::readAllReply(tenths(20 + 5 * std::sin(t / 300) + (n % 7919 == 0 ? 60 : 0)),
                                     tenths(12 + 8 * std::sin(t / 1100)),
                                     n % 500 == 0 ? std::uint16_t{0xF800} : tenths(50 + 30 * std::cos(t / 4000)),
                                     tenths(-5 + 2 * std::sin(t / 60)));
}

int runVirtual(int samples, int span, bool logSamples)
{
    FakePlatform fp;
    Platform platform = fp.platform();
    fp.serial.setOpenable({Port});
    // The fake keeps a record of calls and writes for tests; here it would be the fake's growth.
    fp.serial.setLogging(false);
    // Wakes the poll when bytes arrive, as the tool's serial layer does: the poll sleeps on a
    // quiet line instead of ticking 20 times a sample.
    fp.serial.setWakes(true);
    std::int64_t requests = 0;
    fp.serial.setResponder([&](int port, const ByteArray &) {
        if (auto reply = moduleReply(requests++))
            fp.serial.feed(port, *reply);
    });
    auto window = std::make_unique<frmMain>(platform);
    window->show();
    openCom1(*window);
    if (!window->oComm->PortOpen()) {
        say(QStringLiteral("COM1 did not open on the fake library"));
        return 1;
    }
    LiveWindow &live = *window->openLiveView();
    live.findChild<QComboBox *>(QStringLiteral("span"))->setCurrentIndex(span);
    live.findChild<QCheckBox *>(QStringLiteral("logSamples"))->setChecked(logSamples);
    // The samples' wall clock runs with the virtual one, a day in a day's time.
    const QDateTime wallStart = QDateTime::currentDateTime();
    live.sampler().wallClock = [&] { return wallStart.addMSecs(fp.clock.now()); };
    QCoreApplication::processEvents();
    live.findChild<QPushButton *>(QStringLiteral("startStop"))->click();
    const int *draws = countDraws(live);

    std::vector<double> perSample, wall;
    perSample.reserve(static_cast<std::size_t>(samples));
    wall.reserve(static_cast<std::size_t>(samples));
    int maxPoints = 0;
    long rssAt1k = 0, rssAt50k = 0;
    const long rssStart = residentKiB();
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < samples; ++i) {
        const double c0 = threadCpuMs();
        const double t0 = nowMs();
        fp.clock.advance(1000);
        QCoreApplication::processEvents(); // the chart's repaint
        perSample.push_back(threadCpuMs() - c0);
        wall.push_back(nowMs() - t0);
        maxPoints = std::max(maxPoints, live.chartPointCount());
        if (i % 1000 == 0) {
            fp.serial.port(Port).written.clear();
            fp.serial.port(Port).writeTimeoutsDuringWrite.clear();
        }
        if (i == 999)
            rssAt1k = residentKiB();
        if (i == 49999)
            rssAt50k = residentKiB();
    }
    const long rssEnd = residentKiB();
    say(QStringLiteral("== live view, %1 samples at 1 s in virtual time (%2 s wall), samples %3 in "
                       "the monitor box")
            .arg(samples)
            .arg(static_cast<double>(total.elapsed()) / 1000.0, 0, 'f', 1)
            .arg(logSamples ? "logged" : "not logged"));
    say(QStringLiteral("  samples sent %1, answered %2, missing %3")
            .arg(live.sampler().sent())
            .arg(live.sampler().answered())
            .arg(live.sampler().missing()));
    const Summary s = summarize(perSample);
    say(QStringLiteral("  CPU ms per sample (exchange, decoding, monitor, chart update and paint) ") +
        describe(s, 3));
    say(QStringLiteral("  wall ms per sample, the same ") + describe(summarize(wall), 3));
    say(QStringLiteral("  goal: median < 1 ms: %1").arg(s.median < 1.0 ? "met" : "MISSED"));
    say(QStringLiteral("  chart points, most at any time: %1 (4 lines, plot %2 px wide); store holds %3 entries")
            .arg(maxPoints)
            .arg(live.findChild<QWidget *>(QStringLiteral("chart"))->width())
            .arg(live.trend().heldEntries()));
    say(QStringLiteral("  chart drawn for %1 of %2 samples").arg(*draws).arg(samples));
    say(QStringLiteral("  resident: start %1 MiB, after 1,000 samples %2, after 50,000 %3, end %4 MiB")
            .arg(mib(rssStart), 0, 'f', 1)
            .arg(mib(rssAt1k), 0, 'f', 1)
            .arg(mib(rssAt50k), 0, 'f', 1)
            .arg(mib(rssEnd), 0, 'f', 1));
    const qsizetype monitorEntries = window->monitorText().count(QStringLiteral("\r\n")) / 2;
    say(QStringLiteral("  monitor box: room for %1 entries of two lines (it keeps the last %2; each sample "
                       "logs its request and its reply, two lines each)")
            .arg(monitorEntries)
            .arg(100000));
    if (samples >= 50000)
        say(QStringLiteral("  growth after the monitor box is full (50,000 to %1 samples): %2 MiB; goal < 16 MiB: %3")
                .arg(samples)
                .arg(mib(rssEnd - rssAt50k), 0, 'f', 1)
                .arg(mib(rssEnd - rssAt50k) < 16 ? "met" : "MISSED"));
    return 0;
}

// The live view alone, without the main window's exchange and monitor box: its own growth.
int runViewOnly(int samples, int span)
{
    FakePlatform fp;
    Platform platform = fp.platform();
    auto window = std::make_unique<frmMain>(platform);
    LiveWindow &live = *window->openLiveView();
    live.findChild<QComboBox *>(QStringLiteral("span"))->setCurrentIndex(span);
    QCoreApplication::processEvents();
    const int *draws = countDraws(live);
    const long rssStart = residentKiB();
    const QDateTime start = QDateTime::currentDateTime();
    std::vector<double> perSample, updateOnly, wall;
    perSample.reserve(static_cast<std::size_t>(samples));
    updateOnly.reserve(static_cast<std::size_t>(samples));
    int maxPoints = 0;
    for (int i = 0; i < samples; ++i) {
        Live::LiveSample sample;
        sample.time = start.addSecs(i);
        sample.elapsedSeconds = i;
        sample.station = 1;
        sample.sample = Live::readAllSample(moduleReply(i), 1, QLocale());
        const double c0 = threadCpuMs();
        const double t0 = nowMs();
        live.record(sample);
        const double c1 = threadCpuMs();
        QCoreApplication::processEvents();
        perSample.push_back(threadCpuMs() - c0);
        updateOnly.push_back(c1 - c0);
        wall.push_back(nowMs() - t0);
        maxPoints = std::max(maxPoints, live.chartPointCount());
    }
    const long rssEnd = residentKiB();
    say(QStringLiteral("== live view alone (record + chart update + paint), %1 samples").arg(samples));
    say(QStringLiteral("  CPU ms per sample, record and chart update ") + describe(summarize(updateOnly), 3));
    say(QStringLiteral("  CPU ms per sample, with the chart's paint   ") + describe(summarize(perSample), 3));
    say(QStringLiteral("  wall ms per sample, with the chart's paint  ") + describe(summarize(wall), 3));
    say(QStringLiteral("  chart points, most at any time: %1; drawn for %2 of %3 samples")
            .arg(maxPoints)
            .arg(*draws)
            .arg(samples));
    say(QStringLiteral("  resident growth %1 MiB (start %2, end %3); goal < 16 MiB: %4")
            .arg(mib(rssEnd - rssStart), 0, 'f', 1)
            .arg(mib(rssStart), 0, 'f', 1)
            .arg(mib(rssEnd), 0, 'f', 1)
            .arg(mib(rssEnd - rssStart) < 16 ? "met" : "MISSED"));
    return 0;
}

int runCpu(int seconds, int windows, bool logSamples)
{
    SimProcess sim(Port);
    if (!sim.start({QStringLiteral("--seed"), QStringLiteral("7")})) {
        say(QStringLiteral("kt40sim: ") + sim.errorText());
        return 1;
    }
    ProductionPlatform production;
    // The serial layer itself, as the tool has it: the write timer in between does not pass on
    // the wake on arriving bytes, so the poll would tick 20 times a second on a quiet line.
    Platform platform{production.clock,    production.timers, production.qtSerial,
                      production.settings, production.messages, production.shell,
                      production.pump};
    auto window = std::make_unique<frmMain>(platform);
    window->show();
    openCom1(*window);
    if (!window->oComm->PortOpen()) {
        say(QStringLiteral("COM1 did not open"));
        return 1;
    }
    LiveWindow &live = *window->openLiveView();
    live.findChild<QCheckBox *>(QStringLiteral("logSamples"))->setChecked(logSamples);
    live.findChild<QPushButton *>(QStringLiteral("startStop"))->click();
    Waiter warm;
    warm.run(10000); // first samples, fonts and chart set up
    say(QStringLiteral("== live view sampling kt40sim at 1 s, platform %1, %2 windows of %3 s, "
                       "samples %4 in the monitor box")
            .arg(QGuiApplication::platformName())
            .arg(windows)
            .arg(seconds)
            .arg(logSamples ? "logged" : "not logged"));
    std::vector<double> percents;
    for (int w = 0; w < windows; ++w) {
        const int sentBefore = live.sampler().sent();
        const double cpu0 = procCpuMs();
        const double rusage0 = cpuMs();
        const double t0 = nowMs();
        Waiter waiter;
        waiter.run(seconds * 1000);
        const double wall = nowMs() - t0;
        const double percent = (procCpuMs() - cpu0) * 100.0 / wall;
        percents.push_back(percent);
        say(QStringLiteral("  window %1: %2 s, %3 samples, CPU (/proc/self/stat utime+stime) %4 % "
                           "of a core; getrusage %5 %")
                .arg(w + 1)
                .arg(wall / 1000.0, 0, 'f', 1)
                .arg(live.sampler().sent() - sentBefore)
                .arg(percent, 0, 'f', 3)
                .arg((cpuMs() - rusage0) * 100.0 / wall, 0, 'f', 3));
    }
    std::sort(percents.begin(), percents.end());
    const double median = percents[percents.size() / 2];
    say(QStringLiteral("  answered in all %1, missing %2")
            .arg(live.sampler().answered())
            .arg(live.sampler().missing()));
    say(QStringLiteral("  median %1 % of a core; goal <= 0.3 %: %2")
            .arg(median, 0, 'f', 3)
            .arg(median <= 0.3 ? "met" : "MISSED"));
    say(QStringLiteral("  resident %1 MiB").arg(mib(residentKiB()), 0, 'f', 1));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    usePrivateConfigHome();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("virtual");
    if (mode != QStringLiteral("cpu") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    installLookAndFeel();
    // A last argument "nolog": samples are not logged in the monitor box.
    const bool logSamples = QString::fromLocal8Bit(argv[argc - 1]) != QStringLiteral("nolog");
    if (mode == QStringLiteral("cpu")) {
        const int windows = argc > 3 ? std::atoi(argv[3]) : 1;
        return runCpu(argc > 2 ? std::atoi(argv[2]) : 120, std::max(windows, 1), logSamples);
    }
    const int samples = argc > 2 ? std::atoi(argv[2]) : 86400;
    // The time axis: 0 1 min, 1 10 min, 2 1 h, 3 everything (the most points).
    const int span = argc > 3 ? std::atoi(argv[3]) : 3;
    say(QStringLiteral("time axis: %1").arg(QStringList{"1 min", "10 min", "1 h", "everything"}.value(span)));
    if (const int r = runViewOnly(samples, span))
        return r;
    return runVirtual(samples, span, logSamples);
}
