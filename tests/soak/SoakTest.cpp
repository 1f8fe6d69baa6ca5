// A bounded soak: several main windows on the production serial layer, each against its own
// kt40sim, click every device button thousands of times in all and run line jobs (save, compare,
// write, scan) between the clicks, while the simulators are restarted with random faults, reply
// timings (early, slow, late), rates and baud mismatches.
// Every value shown, and every reply a job takes, is checked against the simulator's log of the
// reply to that very request and against what the module holds; every job's result against what
// its requests did; the process must survive and its memory stay flat.
//
// Length: KT40_SOAK_SECONDS (default 150, what CI runs), or KT40_SOAK_REQUESTS to run until that
// many requests were sent. A long run goes past ctest's time-out: run the binary itself, e.g.
//   KT40_SOAK_REQUESTS=10000 nice -n 19 build/tests/soak/kt40_soak
// The simulator's log and the monitor box of every episode with a failure are kept, in a folder
// of the run below KT40_SOAK_KEPT (default build/tests/soak/kept-logs).

#include "SoakLane.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <unistd.h>

namespace
{

constexpr int Lanes = 8; // one window waits about 0.5 s per reply
constexpr int GatewayLanes = 2; // of them, behind a gateway (RTU over TCP on loopback)
constexpr int FirstPort = 21;
constexpr int DefaultSeconds = 150;
constexpr qint64 WarmUpMs = 20000;
constexpr qint64 StallMs = 25;
constexpr double AllowedGrowthMb = 20.0;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory in its quarantine (256 MB): resident size grows by design,
// and its leak check at exit stands in for the bound.
constexpr bool MemoryBound = false;
#else
constexpr bool MemoryBound = true;
#endif

int settingOr(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

TEST(Soak, WindowsSurviveFaultyLinesAndShowNothingFalse)
{
    const int seconds = settingOr("KT40_SOAK_SECONDS", DefaultSeconds);
    const int requests = settingOr("KT40_SOAK_REQUESTS", 0);
    const auto seed = static_cast<std::uint32_t>(
        settingOr("KT40_SOAK_SEED", static_cast<int>(std::random_device{}() & 0x7FFFFFFF)));
    std::cout << "soak: ";
    if (requests > 0)
        std::cout << "until " << requests << " requests";
    else
        std::cout << seconds << " s";
    std::cout << ", seed " << seed << " (KT40_SOAK_SEED to repeat)\n";

    // Every simulator is mapped and running before any window lists the ports.
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < Lanes; ++i) {
        sims.push_back(std::make_unique<SimProcess>(FirstPort + i));
        const bool started = i < GatewayLanes
                                 ? sims.back()->startServer(QStringLiteral("--tcp"), {"--still"})
                                 : sims.back()->start({"--still"});
        ASSERT_TRUE(started) << sims.back()->errorText().toStdString();
    }
    SoakTally tally;
    const QString keptRoot = qEnvironmentVariableIsEmpty("KT40_SOAK_KEPT")
                                 ? QStringLiteral(KT40_SOAK_KEPT_LOGS)
                                 : qEnvironmentVariable("KT40_SOAK_KEPT");
    tally.keptFolder = QDir(keptRoot).filePath(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
        QStringLiteral("-seed%1").arg(seed));
    std::vector<std::unique_ptr<SoakLane>> lanes;
    for (int i = 0; i < Lanes; ++i)
        lanes.push_back(std::make_unique<SoakLane>(*sims[static_cast<std::size_t>(i)], tally,
                                                   seed + static_cast<std::uint32_t>(i),
                                                   i < GatewayLanes));

    QElapsedTimer run;
    run.start();
    double warmMb = 0;
    qint64 last = 0;
    auto step = [&](bool issueMore) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
        const qint64 now = run.elapsed();
        // The windows' timers run only here: a handler that holds the loop up and the lanes'
        // own polls before it (a simulator start, a judgement against its log) delay them alike.
        // No lane may count that time as waiting, and what was in flight meanwhile has no sure
        // timing.
        if (now - last > StallMs) {
            for (auto &lane : lanes)
                lane->stalled(now - last);
        }
        for (auto &lane : lanes)
            lane->poll(issueMore);
        last = now;
        if (warmMb == 0 && now >= WarmUpMs)
            warmMb = residentMb();
    };
    auto more = [&] {
        return requests > 0 ? tally.requests < requests : run.elapsed() < qint64{seconds} * 1000;
    };
    while (more())
        step(true);
    const qint64 drainUntil = run.elapsed() + 10000;
    while (run.elapsed() < drainUntil &&
           std::any_of(lanes.begin(), lanes.end(), [](const auto &l) { return l->busy(); }))
        step(false);
    for (auto &lane : lanes)
        lane->finish();
    const double endMb = residentMb();

    char memory[120];
    std::snprintf(memory, sizeof memory, "RSS after warm-up %.1f MB, at end %.1f MB (%+.1f MB)",
                  warmMb, endMb, endMb - warmMb);
    std::cout << "soak summary: " << run.elapsed() / 1000 << " s, " << Lanes << " windows, "
              << tally.episodes << " simulator runs (";
    for (const auto &[timing, count] : tally.timings)
        std::cout << count << " " << timing << ", ";
    std::cout << "by reply timing), requests " << tally.requests << ": decoded and shown exactly "
              << tally.decoded << ", exception replies " << tally.exceptions
              << ", replies that do not fit " << tally.refused << ", no reply " << tally.noReply
              << ", late replies " << tally.late << ", replies near the give-up or in pieces not "
              << "taken " << tally.missed << " (" << tally.unsure
              << " with the loop held up meanwhile); wrong " << tally.wrong << ", stale "
              << tally.stale << ", lost " << tally.lost << ", stuck " << tally.stuck
              << ", unmatched " << tally.unmatched << ", simulator deaths " << tally.simExits
              << ", " << memory << "; the tool's process ran to the end" << std::endl;
    std::cout << "gateways: " << GatewayLanes << " of the windows, " << tally.hangUps
              << " connections closed instead of an answer, " << tally.undelivered
              << " requests sent after that, before the window noticed or reopened" << std::endl;
    std::cout << "line jobs: " << tally.jobRequests << " of the requests, " << tally.jobAnswered
              << " handed their own reply;";
    for (const auto &[job, count] : tally.jobs)
        std::cout << " " << count << " " << job << ",";
    std::cout << " each judged against the simulator's log" << std::endl;
    std::cout << "job results: " << tally.jobsChecked << " jobs checked against the module's "
              << "registers after the job (" << tally.resultsChecked << " rows and values), "
              << tally.falseResults << " false results; " << tally.echoesLost
              << " rows of writes without their echo, " << tally.echoesReadBack
              << " of them read back" << std::endl;
    for (const auto &[rule, count] : tally.failures)
        std::cout << "failures: " << count << " x " << rule << "\n";
    for (const std::string &fault : tally.faults)
        std::cout << "fault: " << fault << "\n";
    if (!tally.keptLogs.empty())
        std::cout << "kept the simulator logs of " << tally.keptLogs.size()
                  << " failed episodes, with every failure in faults.txt, in "
                  << tally.keptFolder.toStdString() << "\n";

    EXPECT_EQ(tally.wrong, 0);
    EXPECT_EQ(tally.stale, 0);
    EXPECT_EQ(tally.lost, 0);
    EXPECT_EQ(tally.stuck, 0);
    EXPECT_EQ(tally.unmatched, 0);
    EXPECT_EQ(tally.simStartFailures, 0);
    EXPECT_EQ(tally.openFailures, 0);
    EXPECT_EQ(tally.simExits, 0);
    // The faults and the timings came and went.
    EXPECT_GT(tally.refused, 0);
    EXPECT_GT(tally.exceptions, 0);
    EXPECT_GT(tally.noReply, 0);
    EXPECT_GT(tally.late, 0);
    EXPECT_GT(tally.timings["early"], 0);
    EXPECT_GT(tally.decoded, (tally.requests - tally.jobRequests) / 2);
    // Line jobs ran between the clicks, and some of them to their end.
    EXPECT_GT(tally.jobAnswered, 0);
    EXPECT_EQ(tally.falseResults, 0);
    EXPECT_GT(tally.jobsChecked, 0);
    EXPECT_GT(tally.hangUps, 0);
    EXPECT_GT(tally.jobs["save done"] + tally.jobs["write done"] + tally.jobs["compare done"], 0);
    for (const Device::Button button : Device::allButtons()) {
        const QString name = Device::buttonName(button);
        EXPECT_GT(tally.sent[name], 0) << name.toStdString();
        EXPECT_GT(tally.decodedBy[name], 0) << name.toStdString();
    }
    ASSERT_GT(warmMb, 0.0) << "the run ended before the warm-up";
    if (MemoryBound) {
        EXPECT_LT(endMb - warmMb, AllowedGrowthMb);
    }
}

} // namespace
