// Request latency at 9600 and 300 baud: from the click on a read button to the decoded value in
// the window, on the production serial layer against kt40sim on a pseudo-terminal.
//
// Design time of one exchange, for a reply that reaches the tool at time a:
//   wire time of request and reply (10 bits a byte)
//   + wait from a to the next poll tick (0-50 ms; the poll timer's phase, taken per sample)
//   + quiet-time detection: OnComm comes at the first poll whose millisecond tick count is
//     more than 100 past the count of the poll that read the reply. That is the third poll
//     (150 ms) or, when the truncation of the counter falls so, the second (100 ms); the bench
//     takes which one it was from the poll ticks it saw
//   + 300 ms reply timer.
// kt40sim adds its own time before it answers: 20 ms to see the end of the request frame and a
// 3 ms turnaround. That is the module's time, not the tool's: it is taken out of the overhead.
//
// Overhead = measured - design - module's time. Besides, the click handler's own duration and
// the longest event handling during the exchange (how long the window could not
// react) are measured.

#include "BenchSupport.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/frmMain.h"
#include "platform/Timer.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{

constexpr int Port = 1;
constexpr int PollMs = cComm::PollIntervalMs;
constexpr double ReplyTimerMs = 300;
constexpr double SimTurnaroundMs = 3;
constexpr int RequestBytes = 8;  // 01 03 00 28 00 01 + CRC
constexpr int ReplyBytes = 7;    // 01 03 02 hi lo + CRC

// kt40sim's own time in an exchange beyond the wire time of request and reply: its reply's first
// byte comes its turnaround after the request has crossed the wire, at least the 3.5 characters
// (1.75 ms above 19200 baud) that end the frame, and is in at once (no character time of its own).
double simModuleMs(int rate)
{
    const double charMs = 10 * 1000.0 / rate;
    return std::max(SimTurnaroundMs, rate > 19200 ? 1.75 : 3.5 * charMs) - charMs;
}

struct Sample
{
    double total = 0;      // click to decoded
    double design = 0;     // wire + phase + quiet detection + reply timer
    double overhead = 0;   // total - design - the module's time
    double handler = 0;    // the click handler itself
    double write = 0;      // the write to the port, in the click handler
    double busy = 0;       // longest busy stretch of the event loop
    double clickToRead = 0;
    double readToOnComm = 0;
    double onCommToDecoded = 0;
    double readLateness = 0; // the reading poll tick after its due time
    double quiet = 0;        // reading poll to OnComm by the design's rule: 100 or 150 ms
};

struct Result
{
    int rate = 0;
    std::vector<Sample> samples;
    int lateReads = 0; // replies read one poll later than their arrival time predicts
    int restarts = 0;  // poll ticks so late that the timer counted its interval anew
    bool ok = true;
};

Result measure(int rate, int count)
{
    Result result;
    result.rate = rate;
    SimProcess sim(Port);
    if (!sim.start({QStringLiteral("--baud"), QString::number(rate), QStringLiteral("--still"),
                    QStringLiteral("--seed"), QStringLiteral("3")})) {
        say(QStringLiteral("kt40sim: ") + sim.errorText());
        result.ok = false;
        return result;
    }
    ProductionPlatform production;
    Platform platform = production.platform();
    auto window = std::make_unique<frmMain>(platform);
    Ui::frmMain &ui = window->ui();
    window->show();
    ui.Slaveaddr->setText(QStringLiteral("1"));
    ui.ComboPort->setCurrentIndex(ui.ComboPort->findText(QStringLiteral("COM%1").arg(Port)));
    ui.Combt->setCurrentIndex(ui.Combt->findText(QString::number(rate)));

    ui.cmdOpenPort->click();
    if (!window->oComm->PortOpen()) {
        say(QStringLiteral("COM%1 did not open").arg(Port));
        result.ok = false;
        return result;
    }

    Waiter waiter;
    auto *app = static_cast<BenchApplication *>(QCoreApplication::instance());
    // The poll timer started inside the open click; every tick is recorded, so that when each
    // was due can be told afterwards.
    std::vector<double> ticks;
    struct Raw
    {
        double click = 0, clickEnd = 0, read = -1, onComm = -1, decoded = -1, write = 0;
        long readTick = 0, onCommTick = 0;
        double busy = 0;
    };
    Raw now;
    std::vector<Raw> raws;
    // Connected after the serial object's own tick handler, so it runs after the read.
    QObject::connect(window->timerPCComm(), &Timer::tick, [&] {
        ticks.push_back(nowMs());
        if (now.read < 0 && now.click > 0 && window->oComm->DataLen() > 0) {
            now.read = ticks.back();
            now.readTick = static_cast<long>(ticks.size());
        }
    });
    // Raised inside the serial object's tick, before the handler above counts that tick.
    QObject::connect(window->oComm, &cComm::OnComm, [&] {
        if (now.onComm < 0) {
            now.onComm = nowMs();
            now.onCommTick = static_cast<long>(ticks.size()) + 1;
        }
    });
    QObject::connect(ui.CH1, &QLineEdit::textChanged, [&](const QString &text) {
        if (text != QStringLiteral(" ") && now.click > 0 && now.decoded < 0) {
            now.decoded = nowMs();
            waiter.quit();
        }
    });

    const double wire = (RequestBytes + ReplyBytes) * 10 * 1000.0 / rate;
    const double moduleTime = simModuleMs(rate);
    auto *random = QRandomGenerator::global();
    const int warmUp = 2;
    for (int i = 0; i < warmUp + count; ++i) {
        ui.CH1->setText(QStringLiteral(" "));
        now = Raw{};
        // Clicks at random phases of the poll timer, from inside the event loop as a user's.
        QTimer::singleShot(20 + random->bounded(PollMs), Qt::PreciseTimer, [&] {
            app->resetWatch();
            now.click = nowMs();
            ui.Command8->click();
            now.clickEnd = nowMs();
            now.write = production.serial.lastWriteMs;
        });
        if (!waiter.run(5000 + 4 * static_cast<int>(wire)) || now.read < 0 || now.onComm < 0) {
            say(QStringLiteral("%1 baud: no decoded value within the time-out").arg(rate));
            result.ok = false;
            return result;
        }
        now.busy = app->longestEventMs();
        if (i >= warmUp)
            raws.push_back(now);
    }

    // Ticks are due every 50 ms from the timer's start. The poll sleeps while the line is quiet
    // and wakes on its period when bytes arrive, and a tick later than a whole interval makes
    // the timer start its count again from then; so the ticks fall in runs, split after a gap of
    // more than 1.5 intervals, and in each run tick j (from 1) was due at anchor + j x 50 ms, the
    // anchor being where the least late tick of the run puts it.
    std::vector<std::size_t> runStart{0};
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        if (ticks[k] - ticks[k - 1] > 1.5 * PollMs && k + 1 < ticks.size())
            runStart.push_back(k + 1);
    }
    std::vector<double> anchor;
    for (std::size_t r = 0; r < runStart.size(); ++r) {
        const std::size_t end = r + 1 < runStart.size() ? runStart[r + 1] : ticks.size();
        double a = ticks[runStart[r]] - PollMs;
        for (std::size_t k = runStart[r]; k < end; ++k)
            a = std::min(a, ticks[k] - static_cast<double>(k - runStart[r] + 1) * PollMs);
        anchor.push_back(a);
    }
    // The run and the due time of tick number `tick` (from 1).
    const auto runOf = [&](long tick) {
        std::size_t r = 0;
        while (r + 1 < runStart.size() && static_cast<long>(runStart[r + 1]) < tick)
            ++r;
        return r;
    };
    const auto due = [&](long tick) {
        const std::size_t r = runOf(tick);
        return anchor[r] + static_cast<double>(tick - static_cast<long>(runStart[r])) * PollMs;
    };
    result.restarts = static_cast<int>(runStart.size()) - 1;
    for (const Raw &r : raws) {
        Sample s;
        s.total = r.decoded - r.click;
        // The reply reaches the tool the module's time plus the wire time after the write, and
        // is due to be read at the first poll tick from then.
        const double arrival = r.clickEnd + moduleTime + wire;
        const double a = anchor[runOf(r.readTick)];
        const double dueRead = a + std::ceil((arrival - a) / PollMs) * PollMs;
        s.quiet = static_cast<double>(r.onCommTick - r.readTick) * PollMs;
        s.design = wire + (dueRead - arrival) + s.quiet + ReplyTimerMs;
        s.overhead = s.total - s.design - moduleTime;
        s.handler = r.clickEnd - r.click;
        s.write = r.write;
        s.busy = r.busy;
        s.clickToRead = r.read - r.click;
        s.readToOnComm = r.onComm - r.read;
        s.onCommToDecoded = r.decoded - r.onComm;
        s.readLateness = r.read - due(r.readTick);
        if (r.read - dueRead > PollMs / 2.0)
            ++result.lateReads;
        result.samples.push_back(s);
    }
    ui.cmdClosePort->click();
    return result;
}

std::vector<double> field(const Result &r, double Sample::*member)
{
    std::vector<double> values;
    for (const Sample &s : r.samples)
        values.push_back(s.*member);
    return values;
}

void report(const Result &r)
{
    const double wire = (RequestBytes + ReplyBytes) * 10 * 1000.0 / r.rate;
    const Summary overhead = summarize(field(r, &Sample::overhead));
    const Summary handler = summarize(field(r, &Sample::handler));
    const Summary busy = summarize(field(r, &Sample::busy));
    say(QStringLiteral("== request latency, %1 baud (read CH1: %2 + %3 bytes, wire %4 ms)")
            .arg(r.rate)
            .arg(RequestBytes)
            .arg(ReplyBytes)
            .arg(wire, 0, 'f', 1));
    say(QStringLiteral("  click to decoded      ") + describe(summarize(field(r, &Sample::total))));
    say(QStringLiteral("  design time           ") + describe(summarize(field(r, &Sample::design))));
    say(QStringLiteral("  overhead beyond design and kt40sim's %1 ms: ")
            .arg(simModuleMs(r.rate), 0, 'f', 1) +
        describe(overhead));
    say(QStringLiteral("    click to poll that read the reply  ") +
        describe(summarize(field(r, &Sample::clickToRead))));
    say(QStringLiteral("    that poll's lateness                ") +
        describe(summarize(field(r, &Sample::readLateness)), 2));
    int early = 0;
    for (const Sample &s : r.samples)
        early += s.quiet < 125 ? 1 : 0;
    say(QStringLiteral("    quiet-time detection by the design's rule: 100 ms in %1, 150 ms in %2 "
                       "samples")
            .arg(early)
            .arg(r.samples.size() - static_cast<std::size_t>(early)));
    say(QStringLiteral("    read to OnComm (design 100 or 150)  ") +
        describe(summarize(field(r, &Sample::readToOnComm))));
    say(QStringLiteral("    OnComm to decoded (design 300)      ") +
        describe(summarize(field(r, &Sample::onCommToDecoded))));
    say(QStringLiteral("  click handler         ") + describe(handler, 2));
    say(QStringLiteral("    of which the write to the port  ") +
        describe(summarize(field(r, &Sample::write)), 2));
    say(QStringLiteral("  longest event handling during the exchange ") +
        describe(busy, 2));
    if (r.lateReads > 0 || r.restarts > 0)
        say(QStringLiteral("  replies read a poll later than due: %1; poll runs after a gap (a "
                           "sleep on the quiet line or a late tick): %2")
                .arg(r.lateReads)
                .arg(r.restarts));
    say(QStringLiteral("  goal: median overhead < 10 ms: %1; no freeze beyond the write: busy "
                       "median %2 ms")
            .arg(overhead.median < 10 ? QStringLiteral("met") : QStringLiteral("MISSED"))
            .arg(busy.median, 0, 'f', 2));
}

} // namespace

int main(int argc, char **argv)
{
    usePrivateConfigHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    installLookAndFeel();
    int fast = 30;
    int slow = 15;
    if (argc > 1)
        fast = std::atoi(argv[1]);
    if (argc > 2)
        slow = std::atoi(argv[2]);
    bool ok = true;
    for (const auto &[rate, count] : {std::pair{9600, fast}, std::pair{300, slow}}) {
        const Result r = measure(rate, count);
        ok = ok && r.ok;
        if (!r.samples.empty())
            report(r);
    }
    return ok ? 0 : 1;
}
