// The search (the hidden button Command1) from the click to "检测完成!", on the production
// serial layer, against the time its own rules give:
//   300 ms before the first attempt
//   + for each attempt: the reply wait when the port opened (80 bits of probe at the rate,
//     times 4.5, at least 100 ms), then 10 ms to the next step
// With no port openable that is 300 + 16 x 10 = 460 ms. With a module that never answers on
// COM1, COM1 costs its rates' reply waits as well.

#include "BenchSupport.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/frmMain.h"
#include "autodetect/cAutoComm.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{

constexpr double StartMs = 300;
constexpr double BetweenAttemptsMs = 10;
constexpr double ProbeBits = 8 * 10;

struct Run
{
    double total = 0;
    double design = 0;
    double busy = 0;
    double inAttempt = 0;  // StartDetect to EndDetect of the attempts that did not open, summed
    double betweenSteps = 0; // EndDetect to the next StartDetect beyond the 10 ms, summed
    double openedBeyondWait = 0; // StartDetect to EndDetect beyond the reply wait, summed
    int attempts = 0;
    int opened = 0;
};

// Maps COM1 to COM16 to paths that do not exist; a simulator maps its own port afterwards.
void mapMissing(const QString &configHome)
{
    for (int port = 1; port <= cAutoComm::LastPort; ++port)
        SimProcess::mapPort(port, QDir(configHome).filePath(QStringLiteral("missing/ttyNONE%1").arg(port)));
}

bool searchOnce(frmMain &window, Run &run)
{
    Ui::frmMain &ui = window.ui();
    Waiter waiter;
    auto *app = static_cast<BenchApplication *>(QCoreApplication::instance());
    double click = 0;
    std::vector<int> rates;
    std::vector<bool> sent;
    std::vector<double> starts, ends;
    QTimer::singleShot(20, Qt::PreciseTimer, [&] {
        app->resetWatch();
        click = nowMs();
        ui.Command1->click();
        QObject::connect(window.oAC, &cAutoComm::StartDetect, [&](std::int32_t, std::int32_t rate) {
            starts.push_back(nowMs());
            rates.push_back(rate);
            sent.push_back(false);
        });
        QObject::connect(window.oAC, &cAutoComm::EndDetect, [&] { ends.push_back(nowMs()); });
        QObject::connect(window.oComm, &cComm::OnSend, window.oAC, [&] {
            if (!sent.empty())
                sent.back() = true;
        });
        QObject::connect(window.oAC, &cAutoComm::AllOK, [&] {
            run.total = nowMs() - click;
            waiter.quit();
        });
    });
    if (!waiter.run(30000))
        return false;
    run.busy = app->longestEventMs();
    run.attempts = static_cast<int>(rates.size());
    run.design = StartMs;
    const auto replyWait = [](int rate) {
        return std::max(std::nearbyint(ProbeBits / rate * 4.5 * 1000.0), 100.0);
    };
    for (std::size_t i = 0; i < rates.size() && i < ends.size(); ++i) {
        if (!sent[i])
            run.inAttempt += ends[i] - starts[i];
        else
            run.openedBeyondWait += ends[i] - starts[i] - replyWait(rates[i]);
        if (i + 1 < starts.size())
            run.betweenSteps += starts[i + 1] - ends[i] - BetweenAttemptsMs;
    }
    for (std::size_t i = 0; i < rates.size(); ++i) {
        if (sent[i]) {
            ++run.opened;
            run.design += replyWait(rates[i]);
        }
        run.design += BetweenAttemptsMs;
    }
    // Let the released engine go before the next search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

bool measure(const QString &title, frmMain &window, int count)
{
    std::vector<double> total, overhead, busy, inAttempt, between, opened;
    Run first;
    for (int i = 0; i < count; ++i) {
        Run run;
        if (!searchOnce(window, run)) {
            say(title + QStringLiteral(": the search did not end"));
            return false;
        }
        if (i == 0)
            first = run;
        total.push_back(run.total);
        overhead.push_back(run.total - run.design);
        busy.push_back(run.busy);
        inAttempt.push_back(run.inAttempt / std::max(1, run.attempts - run.opened));
        between.push_back(run.betweenSteps / std::max(1, run.attempts - 1));
        if (run.opened > 0)
            opened.push_back(run.openedBeyondWait / run.opened);
    }
    const Summary o = summarize(overhead);
    say(QStringLiteral("== search, ") + title);
    say(QStringLiteral("  attempts %1, of which opened %2; design time %3 ms")
            .arg(first.attempts)
            .arg(first.opened)
            .arg(first.design, 0, 'f', 0));
    say(QStringLiteral("  click to 检测完成!    ") + describe(summarize(total)));
    say(QStringLiteral("  beyond design time    ") + describe(o));
    say(QStringLiteral("    per attempt that did not open, StartDetect to EndDetect ") +
        describe(summarize(inAttempt), 2));
    if (!opened.empty())
        say(QStringLiteral("    per attempt that opened, StartDetect to EndDetect beyond the "
                           "reply wait ") +
            describe(summarize(opened), 2));
    say(QStringLiteral("    per step, EndDetect to the next StartDetect beyond 10 ms ") +
        describe(summarize(between), 2));
    say(QStringLiteral("  longest event handling ") + describe(summarize(busy), 2));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const QString configHome = usePrivateConfigHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    installLookAndFeel();
    const int none = argc > 1 ? std::atoi(argv[1]) : 10;
    const int silent = argc > 2 ? std::atoi(argv[2]) : 3;
    mapMissing(configHome);
    bool ok = true;
    {
        ProductionPlatform production;
        Platform platform = production.platform();
        frmMain window(platform);
        window.show();
        ok = measure(QStringLiteral("no port openable (COM1-16 mapped to missing paths)"), window,
                     none) && ok;
    }
    if (silent > 0) {
        SimProcess sim(1);
        if (!sim.start({QStringLiteral("--silent")})) {
            say(QStringLiteral("kt40sim: ") + sim.errorText());
            return 1;
        }
        ProductionPlatform production;
        Platform platform = production.platform();
        frmMain window(platform);
        window.show();
        ok = measure(QStringLiteral("kt40sim --silent on COM1, COM2-16 missing"), window, silent) &&
             ok;
    }
    return ok ? 0 : 1;
}
