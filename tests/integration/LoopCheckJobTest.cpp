// The loop check's job as kt40ctl runs it, in virtual time: a module behind a calibrator that
// applies each prompted point, its readings settling, noisy or never still, a gain error that
// the adjustment trims, and a station that stops answering during the check.

#include "loopcheck/LoopCheckJob.h"

#include "CalibratedModule.h"
#include "FakeSerialLibrary.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/JobDriver.h"

#include <gtest/gtest.h>

namespace
{

using LoopCheck::PointResult;

constexpr int Port = 3;
constexpr int Station = 3;

// Drives the job itself, without the command line or its files. run() hooks a scripted calibrator
// and a backup to the job and notes when each was called, so the tests can check the order and the
// timing of the steps as well as the result.
class LoopCheckJobTest : public ::testing::Test
{
protected:
    VirtualClock clock{1000};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    CalibratedModule module{clock, line, Station};
    std::vector<LoopCheck::Prompt> prompts;
    // Holds the applied prompts alone, so after a skip its entries no longer line up with those of
    // prompts.
    std::vector<std::int64_t> appliedAt;
    // What the calibrator does at each prompt: true applies it, false skips it.
    std::function<bool(const LoopCheck::Prompt &)> calibrator = [](const LoopCheck::Prompt &) {
        return true;
    };
    // Stays at -1 until the job asks for the backup, which is how a test tells that it did.
    std::int64_t backedUpAt = -1;
    // Zero both when the backup came first and when there was none, so it proves the order only
    // together with backedUpAt.
    std::size_t writesBeforeBackup = 0;

    void SetUp() override
    {
        serial.setOpenable({Port});
        // The job needs a line that is already open. If this fails, the body of the test is not
        // run.
        ASSERT_TRUE(link.open(Port, Ctl::LineSettings{}));
    }

    // The job's defaults with the station filled in. Tests change what they are about and rely on
    // the rest, such as the five points and the tolerance of 0.5 % of span.
    static LoopCheck::Options options()
    {
        LoopCheck::Options o;
        o.station = Station;
        return o;
    }

    // Runs a job to its end and returns a copy of its result, since the job itself is gone after
    // the call. The vectors of the fixture are added to and not cleared, which matters to a test
    // that calls this more than once.
    LoopCheck::Result run(LoopCheck::Options o, Ctl::JobEnd end = Ctl::JobEnd::Finished)
    {
        LoopCheck::LoopCheckJob job(std::move(o), clock);
        // The calibrator answers from inside the callback, so the job has to accept skip() or
        // applied() before the callback returns.
        job.prompted = [&](const LoopCheck::Prompt &prompt) {
            prompts.push_back(prompt);
            if (!calibrator(prompt)) {
                job.skip();
                return;
            }
            // The signal has to be on the module before job.applied(), after which the job starts
            // to read. Percent becomes a fraction: 50 gives 0.5.
            module.apply(prompt.channel, prompt.percent / 100.0);
            appliedAt.push_back(clock.now());
            job.applied();
        };
        // The job hands over the settings it read and waits for a name, which it keeps in
        // result.backup. Counting the writes at this moment shows whether the backup came before
        // them.
        job.beforeAdjusting = [&](const Config::SavedStation &saved) {
            EXPECT_EQ(saved.station, Station);
            backedUpAt = clock.now();
            writesBeforeBackup = module.calibrationWrites.size();
            return QStringLiteral("backup.ini");
        };
        EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), end);
        EXPECT_TRUE(job.finished());
        return job.result();
    }

    // Reduces the points to their results, so that a whole list can be compared at once.
    static std::vector<PointResult> results(const std::vector<LoopCheck::Point> &points)
    {
        std::vector<PointResult> r;
        for (const LoopCheck::Point &p : points)
            r.push_back(p.result);
        return r;
    }
};

TEST_F(LoopCheckJobTest, EachPointAppliedReadFromAStableWindowWithItsRawValue)
{
    // A range that does not start at zero, so that mixing up percent and engineering units shows:
    // 50 % is a reading of 50 here, but 0 % is -50 and 100 % is 150.
    module.channels[0].lower = -50;
    module.channels[0].upper = 150;
    module.channels[0].settleMs = 100;
    LoopCheck::Options o = options();
    o.points = {0, 50, 100};
    const LoopCheck::Result result = run(o);

    ASSERT_EQ(result.channels.size(), 1u);
    const LoopCheck::Channel &ch = result.channels[0];
    EXPECT_EQ(ch.type, "4~20mA");
    EXPECT_EQ(ch.lower, -50);
    EXPECT_EQ(ch.upper, 150);
    EXPECT_EQ(result.identifier, "4711");
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[1].text(), "station 3 CH1: apply 12.000 mA");
    ASSERT_EQ(ch.asFound.size(), 3u);
    // The lower limit plus the share of a span of 200: -50 + 0.5 × 200 = 50.
    const std::vector<double> expected{-50, 50, 150};
    const std::vector<int> raw{0, 2000, 4000};
    for (std::size_t i = 0; i < 3; ++i) {
        const LoopCheck::Point &p = ch.asFound[i];
        EXPECT_EQ(p.result, PointResult::Pass) << i;
        EXPECT_EQ(p.expected, expected[i]) << i;
        EXPECT_EQ(p.reading, expected[i]) << i;
        // Compared exactly because the simulated module adds no noise unless a test asks for it.
        EXPECT_EQ(p.error, 0.0) << i;
        EXPECT_EQ(p.raw, raw[i]) << i;
        // The raw value runs from 0 to 4000 over the 16 mA: 2000 gives 4 + 8 = 12 mA.
        EXPECT_EQ(p.rawSignal, 4 + 16 * raw[i] / 4000.0) << i;
    }
    EXPECT_FALSE(ch.adjusted);
    EXPECT_EQ(ch.calibration.before, 0);
    EXPECT_EQ(ch.calibration.after, 0);
    EXPECT_EQ(result.exit, 0);
    EXPECT_TRUE(module.calibrationWrites.empty());
}

// Settled: the window follows the settling at once; noisy within the band: it is still taken;
// never still: the point is unstable when the settle time-out is up, and the next point follows.
TEST_F(LoopCheckJobTest, StabilitySettledNoisyAndNeverSettling)
{
    struct Case {
        const char *name;
        // How long the module's reading takes to follow a new signal, and below it how far the
        // reading keeps moving afterwards.
        int settleMs;
        double noise;
        PointResult result;
        std::int64_t atMostMs; // from the signal applied to the next prompt
    };
    const std::vector<Case> cases{
        {"settled", 100, 0, PointResult::Pass, 1800},
        {"noisy within the band", 0, 0.05, PointResult::Pass, 1300},
        {"never still", 0, 0.5, PointResult::Unstable, 5300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The times of an earlier case would otherwise stay in front, and appliedAt[0] and [1]
        // would be measured from the wrong run.
        prompts.clear();
        appliedAt.clear();
        module.channels[0].settleMs = c.settleMs;
        module.channels[0].noise = c.noise;
        // Back to the bottom of the range, so that each case starts with the same full step up to
        // 100 %.
        module.channels[0].applied = 0;
        module.channels[0].from = 0;
        LoopCheck::Options o = options();
        // Full scale first, so there is a step to settle. The second point is there for its time
        // stamp, which marks the end of the first.
        o.points = {100, 0};
        o.settleTimeoutMs = 5000;
        const LoopCheck::Result result = run(o);
        ASSERT_EQ(result.channels[0].asFound.size(), 2u);
        const LoopCheck::Point &p = result.channels[0].asFound[0];
        EXPECT_EQ(p.result, c.result);
        ASSERT_EQ(appliedAt.size(), 2u);
        // From the signal at the first point to the signal at the second, which is the time the
        // job spent settling and sampling.
        const std::int64_t took = appliedAt[1] - appliedAt[0];
        EXPECT_LE(took, c.atMostMs);
        if (c.result == PointResult::Unstable) {
            // The job may not give up early: the settle time-out has to run its full 5000 ms. The
            // upper limit of 5300 leaves little beyond it.
            EXPECT_GE(took, 5000);
            EXPECT_FALSE(p.reading);
            EXPECT_EQ(result.exit, 5);
        } else {
            // Noise is allowed for here: a point that is noisy within the band counts as stable,
            // but its reading need not be exactly 100.
            EXPECT_NEAR(*p.reading, 100, 0.1);
            // A window of five samples, 0.2 s apart, after the settling.
            EXPECT_GE(took, 800);
        }
    }
}

TEST_F(LoopCheckJobTest, EveryResultKindAndTheExitItGives)
{
    // Each case runs the points 0 and 100 %. The hidden error acts on the gain and does not show
    // at 0 %, so where there is neither noise nor a skip the first point passes and the second
    // decides the exit.
    struct Case {
        const char *name;
        double hiddenError;
        bool guardBand;
        double noise;
        bool skipFirst;
        std::vector<PointResult> results;
        int exit;
    };
    // At 100 % of 0..100 the hidden error e gives e / 10 % of span.
    const std::vector<Case> cases{
        {"pass", 3, false, 0, false, {PointResult::Pass, PointResult::Pass}, 0},
        {"fail", 6, false, 0, false, {PointResult::Pass, PointResult::Fail}, 5},
        {"indeterminate", 3, true, 0, false, {PointResult::Pass, PointResult::Indeterminate}, 5},
        {"guard band pass", 1, true, 0, false, {PointResult::Pass, PointResult::Pass}, 0},
        {"unstable", 0, false, 1, false, {PointResult::Unstable, PointResult::Unstable}, 5},
        {"skipped", 0, false, 0, true, {PointResult::Skipped, PointResult::Pass}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        module.channels[0].hiddenError = c.hiddenError;
        module.channels[0].noise = c.noise;
        int n = 0;
        // Skips the first prompt where the case asks for it, and applies the others. It is set
        // anew at each turn because it refers to that turn's case and counter.
        calibrator = [&](const LoopCheck::Prompt &) { return !(c.skipFirst && n++ == 0); };
        LoopCheck::Options o = options();
        o.points = {0, 100};
        o.settleTimeoutMs = 2000;
        o.guardBand = c.guardBand;
        // Given in all cases, but it weighs in the decision under the guard band alone. An error
        // of 0.3 passes without it; with it 0.3 + 0.25 = 0.55 exceeds 0.5 and the point is
        // indeterminate, while 0.1 + 0.25 = 0.35 still passes.
        o.reference.uncertaintyPctSpan = 0.25;
        const LoopCheck::Result result = run(o);
        EXPECT_EQ(results(result.channels[0].asFound), c.results);
        EXPECT_EQ(result.exit, c.exit);
    }
}

TEST_F(LoopCheckJobTest, AStationThatStopsAnsweringEndsTheCheckWithWhatWasDone)
{
    // Counted in replies, so a change in how many requests the job makes for the settings or a
    // point moves the place where the station falls silent.
    module.answers = 40; // the settings and the first point
    LoopCheck::Options o = options();
    o.channels = {1, 2};
    const LoopCheck::Result result = run(o);
    // Both channels are listed because their settings were read before the first point.
    ASSERT_EQ(result.channels.size(), 2u);
    const std::vector<LoopCheck::Point> &points = result.channels[0].asFound;
    // A lower bound, as the test does not fix at which point the replies run out. It asks for a
    // first point that passed and a last one without a reply.
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.front().result, PointResult::Pass);
    EXPECT_EQ(points.back().result, PointResult::NoReply);
    // The points not reached are left out here, while a stop by the operator records them as
    // skipped.
    EXPECT_TRUE(result.channels[1].asFound.empty());
    EXPECT_EQ(result.problem, "no reply from station 3");
    EXPECT_EQ(result.verdict(), LoopCheck::Verdict::NoReply);
    EXPECT_EQ(result.exit, 1);
}

TEST_F(LoopCheckJobTest, AStationThatNeverAnswersGivesNoChannels)
{
    module.answers = 0;
    const LoopCheck::Result result = run(options());
    EXPECT_TRUE(result.channels.empty());
    // The settings are read first, so nobody is asked to apply a signal to a station that does not
    // answer.
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(result.exit, 1);
}

// A gain error of 1.5 % at full scale: a trial write, the slope measured, the value that cancels
// it; the settings backed up before the first write; then the points as left.
TEST_F(LoopCheckJobTest, TheAdjustmentConvergesOnAMeasuredSlope)
{
    module.channels[0].hiddenError = 15;
    // A calibration that is not zero at the start shows that the job works from the value it read
    // and does not assume zero.
    module.channels[0].calibration = 4;
    LoopCheck::Options o = options();
    o.adjust = true;
    const LoopCheck::Result result = run(o);
    const LoopCheck::Channel &ch = result.channels[0];
    EXPECT_EQ(ch.asFound.back().result, PointResult::Fail);
    // With 4 held the error is (15 + 4) / 10 = 1.9 %. The trial goes ten steps down to -6 and
    // leaves 0.9 %, so a step is worth 0.1 %, and nine more give -15.
    EXPECT_EQ(module.calibrationWrites, (std::vector<int>{-6, -15}));
    // Has its meaning together with the next check, which shows that a backup was made at all.
    EXPECT_EQ(writesBeforeBackup, 0u);
    EXPECT_GE(backedUpAt, 0);
    EXPECT_EQ(result.backup, "backup.ini");
    ASSERT_EQ(ch.adjustment.size(), 2u);
    EXPECT_EQ(ch.adjustment[0].confirmed, LoopCheck::CalibrationWrite::Confirmed::Echo);
    EXPECT_EQ(ch.adjustment[1].held, -15);
    EXPECT_EQ(ch.adjustment[1].reading, 100);
    EXPECT_TRUE(ch.adjusted);
    EXPECT_EQ(ch.calibration.before, 4);
    EXPECT_EQ(ch.calibration.after, -15);
    // The points as left are measured again in full, not just the one that was adjusted.
    EXPECT_EQ(results(ch.asLeft), std::vector<PointResult>(5, PointResult::Pass));
    EXPECT_EQ(prompts.back().stage, LoopCheck::Prompt::Stage::AsLeft);
    // The verdict follows the points as left, so the failure as found does not raise the exit
    // status.
    EXPECT_EQ(result.exit, 0);
}

TEST_F(LoopCheckJobTest, AWriteWithoutItsEchoIsReadBack)
{
    module.channels[0].hiddenError = 15;
    module.channels[0].calibration = 4;
    // The module carries out the write but does not confirm it, so the job has to read the value
    // back to know what is held.
    module.echoesWrites = false;
    LoopCheck::Options o = options();
    o.adjust = true;
    const LoopCheck::Result result = run(o);
    const LoopCheck::Channel &ch = result.channels[0];
    // A missing echo alone is no failure: the adjustment goes on and ends at the same value as
    // with echoes.
    EXPECT_EQ(ch.problem, "");
    ASSERT_EQ(ch.adjustment.size(), 2u);
    EXPECT_EQ(ch.adjustment[0].confirmed, LoopCheck::CalibrationWrite::Confirmed::ReadBack);
    EXPECT_EQ(ch.adjustment[0].held, -6);
    EXPECT_EQ(ch.calibration.after, -15);
}

// An error beyond the calibration's reach: every write within -128..127, then as left it fails.
// A trim that flattens out: three writes and no more.
TEST_F(LoopCheckJobTest, TheAdjustmentStaysInRangeAndStopsAfterThreeWrites)
{
    struct Case {
        const char *name;
        double hiddenError;
        // How the module's reading follows the calibration: with 1 each step is worth the same,
        // and with a smaller power the later steps bring less, so a slope measured near zero
        // promises too much.
        double trimPower;
        std::vector<int> writes;
    };
    // With an error of 200 the trial shows 0.1 % a step, which would call for -200; the write is
    // held at -128 and the adjustment ends there, as there is nothing further to try. The opposite
    // sign ends at 127.
    const std::vector<Case> cases{{"beyond the range", 200, 1, {-10, -128}},
                                  {"beyond the range, falling", -200, 1, {10, 127}},
                                  {"a trim that flattens", 15, 0.6, {-10, -37, -69}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        module.channels[0].hiddenError = c.hiddenError;
        module.channels[0].trimPower = c.trimPower;
        // Each case has to start from zero, since the module keeps the last value written in the
        // one before.
        module.channels[0].calibration = 0;
        module.calibrationWrites.clear();
        LoopCheck::Options o = options();
        o.adjust = true;
        o.points = {100};
        // Tighter than the default, so that what the flattening trim leaves after three writes
        // still counts as a failure.
        o.tolerancePctSpan = 0.1;
        const LoopCheck::Result result = run(o);
        EXPECT_EQ(module.calibrationWrites, c.writes);
        const LoopCheck::Channel &ch = result.channels[0];
        // The record must give the value the module really holds, even where the adjustment did
        // not reach its aim.
        EXPECT_EQ(ch.calibration.after, module.channels[0].calibration);
        EXPECT_EQ(results(ch.asLeft), std::vector<PointResult>{PointResult::Fail});
        EXPECT_EQ(result.exit, 5);
    }
}

TEST_F(LoopCheckJobTest, AStopSkipsWhatIsLeftAfterTheExchangeOnTheLine)
{
    LoopCheck::Options o = options();
    o.channels = {1, 2};
    // Built here and not through run(), whose calibrator can apply or skip but not stop.
    LoopCheck::LoopCheckJob job(o, clock);
    int n = 0;
    job.prompted = [&](const LoopCheck::Prompt &prompt) {
        // The third prompt. It is answered by stop() alone, without applied() or skip(), and the
        // job has to finish from there.
        if (n++ == 2) {
            job.stop();
            return;
        }
        module.apply(prompt.channel, prompt.percent / 100.0);
        job.applied();
    };
    // A stop is an orderly end for the driver: the job finishes by itself and its result can be
    // read.
    EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), Ctl::JobEnd::Finished);
    const LoopCheck::Result &result = job.result();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(results(result.channels[0].asFound),
              (std::vector<PointResult>{PointResult::Pass, PointResult::Pass, PointResult::Skipped,
                                        PointResult::Skipped, PointResult::Skipped}));
    // The second channel was never begun, yet all its points are in the record, so the reader can
    // see what was left undone.
    EXPECT_EQ(result.channels[1].asFound.size(), 5u);
    EXPECT_EQ(result.exit, 5);
}

} // namespace
