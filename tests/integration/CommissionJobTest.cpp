// Bringing up a line from a plan as kt40ctl runs it, in virtual time, against kt40sim's own
// modules: new ones at the factory address connected one at a time when the job asks, the plan
// run again, two new modules at once, a module that does not come back after its restart, a
// rate change, an unplanned module found by the final scan, and a module recovered by the reset.

#include "commission/CommissionJob.h"

#include "FakeSerialLibrary.h"
#include "Module.h"
#include "SimModuleLine.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/JobDriver.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{

using Commission::Outcome;

constexpr int Port = 3;

// Each test adds simulated modules, then calls run(), whose prompt handler plays the engineer. The
// state here outlives a single run(): connected, prompts and backups carry on into the next one in
// the same test, so a second run connects the next unused spare and appends to the same lists.
class CommissionJobTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, and line, link and modules take those above them as
    // constructor arguments, so the order of these five has to stay.
    VirtualClock clock{1000};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    SimModuleLine modules{clock, line, serial, Port};
    // The new modules, connected one at each prompt to connect the next.
    std::vector<std::size_t> spares;
    // Index of the next spare to connect, so the one connected last is at connected - 1.
    std::size_t connected = 0;
    std::vector<Commission::Prompt> prompts;
    QStringList backups; // in the order kept
    Commission::Options options;
    bool powerAtPrompt = true; // the engineer powers the module when asked

    void SetUp() override
    {
        // Has to come before open(), which is given this port.
        serial.setOpenable({Port});
        ASSERT_TRUE(link.open(Port, Ctl::LineSettings{}));
        // Covers the factory address 1, the planned stations 5 to 7 and the stray modules the
        // tests put at 9. A test that places a module above 10 has to widen it.
        options.scanFrom = 1;
        options.scanTo = 10;
    }

    // The spares get consecutive identifiers, so three of them are 100, 101 and 102. They wait at
    // the factory address at 9600 baud, off the line until a prompt connects them.
    void addSpares(int count, std::uint16_t firstId = 100)
    {
        for (int n = 0; n < count; ++n)
            spares.push_back(
                modules.add({1, 9600, static_cast<std::uint16_t>(firstId + n), false}));
    }

    // A parse error fails the test but does not stop it: the plan is still returned and run.
    static Commission::Plan plan(const char *text)
    {
        Commission::Plan plan = Commission::parsePlan(QString::fromUtf8(text), "plan.ini");
        EXPECT_EQ(plan.errors, QStringList());
        return plan;
    }

    // Builds a fresh job, answers its callbacks from the fixture's state and drives it to its end.
    // The job lives only as long as this call, so the result is returned by value.
    Commission::Result run(const Commission::Plan &plan)
    {
        Commission::CommissionJob job(plan, options, clock);
        job.prompted = [&](const Commission::Prompt &prompt) {
            prompts.push_back(prompt);
            // The power prompt gets no proceed(): the job keeps sending the reset by itself, and
            // the module either takes it after being powered or the wait runs out.
            if (prompt.kind == Commission::Prompt::Kind::PowerNow) {
                // If no spare were connected yet, connected - 1 would wrap to a huge index and
                // at() would throw instead of reading outside the vector.
                if (powerAtPrompt)
                    modules.powerUp(spares.at(connected - 1));
                return;
            }
            // Connected before proceed(), so that the module is on the line when the job looks for
            // it. Once the spares are used up the job is still told to go on and finds nothing
            // new.
            if (connected < spares.size())
                modules.connect(spares[connected++]);
            job.proceed();
        };
        // The text returned becomes the row's backup. The saved station is where the module was
        // found, not its planned address: a spare with identifier 100 gives "backup-1-100".
        job.beforeWriting = [&](const Config::SavedStation &saved) {
            backups << QStringLiteral("backup-%1-%2").arg(saved.station).arg(saved.id);
            return backups.back();
        };
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), Ctl::JobEnd::Finished);
        EXPECT_TRUE(job.finished());
        return job.result();
    }

    static std::vector<Outcome> outcomes(const Commission::Result &result)
    {
        std::vector<Outcome> found;
        for (const Commission::StationRow &row : result.stations)
            found.push_back(row.outcome);
        return found;
    }
};

// Three sizes of change: station 5 gets a setting plus a tag and a note, which reach the result
// but not the list of changes, station 6 gets one setting, and station 7 gets its address alone.
constexpr char ThreeStations[] = "[5]\n"
                                 "type.ch1 = 0~10V\n"
                                 "tag.ch1 = PT-301\n"
                                 "note = pump room\n"
                                 "[6]\n"
                                 "upper.ch2 = 42.5\n"
                                 "[7]\n";

TEST_F(CommissionJobTest, BringsUpEachNewModuleAtItsPlannedAddressOneAtATime)
{
    addSpares(3);
    const Commission::Result result = run(plan(ThreeStations));

    ASSERT_EQ(prompts.size(), 3u);
    for (std::size_t i = 0; i < prompts.size(); ++i) {
        EXPECT_EQ(prompts[i].kind, Commission::Prompt::Kind::ConnectNext);
        EXPECT_EQ(prompts[i].station, 5 + static_cast<int>(i));
    }
    EXPECT_EQ(outcomes(result), std::vector<Outcome>(3, Outcome::Done));
    for (std::size_t i = 0; i < 3; ++i) {
        const Commission::StationRow &row = result.stations[i];
        EXPECT_EQ(modules.module(spares[i]).address(), row.station);
        EXPECT_EQ(row.id, QString::number(100 + i));
        // Found at the factory place, then answering at the planned one. The rate stays 9600
        // because the plan names none, which is also why no restart is expected.
        EXPECT_EQ(row.foundAt, (Commission::Place{1, 9600}));
        EXPECT_EQ(row.answersAt, (Commission::Place{row.station, 9600}));
        EXPECT_EQ(row.foundAtEnd, true);
        EXPECT_FALSE(row.restarted);
        EXPECT_EQ(row.backup, QStringLiteral("backup-1-%1").arg(100 + i));
        QStringList changed;
        // Keeps the rows whose value really changed, in the order written, so the comparison also
        // proves that the address goes last: once it is written the module no longer answers at 1.
        for (const Config::WriteRow &written : row.written)
            if (written.changed())
                changed << written.setting->name + QLatin1Char('=') + written.after;
        const QStringList expected[] = {
            {"type.ch1=0~10V", "address=5"}, {"upper.ch2=42.5", "address=6"}, {"address=7"}};
        EXPECT_EQ(changed, expected[i]) << row.station;
    }
    EXPECT_EQ(result.stations[0].tags, (std::map<int, QString>{{1, "PT-301"}}));
    EXPECT_EQ(result.stations[0].note, "pump room");
    EXPECT_TRUE(result.scanned);
    EXPECT_TRUE(result.unplanned.empty());
    EXPECT_EQ(result.exitCode(), 0);
}

TEST_F(CommissionJobTest, APlanRunAgainFindsEveryStationAlreadyDoneAndWritesNothing)
{
    addSpares(3);
    run(plan(ThreeStations));
    // run() appends to this list, so without the clearing the prompts of the first run would fail
    // the check below.
    prompts.clear();
    const int writesBefore = modules.writes;

    const Commission::Result again = run(plan(ThreeStations));

    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(modules.writes, writesBefore);
    EXPECT_EQ(outcomes(again), std::vector<Outcome>(3, Outcome::AlreadyDone));
    for (const Commission::StationRow &row : again.stations) {
        EXPECT_TRUE(row.written.empty());
        // No module had to be looked for at the factory address, so there is no place of finding.
        EXPECT_FALSE(row.foundAt);
        EXPECT_EQ(row.answersAt, (Commission::Place{row.station, 9600}));
    }
    EXPECT_EQ(again.exitCode(), 0);
}

// What a station's row says when the module found for it is not the one new module it should be.
TEST_F(CommissionJobTest, RefusesAModuleThatIsNotOneNewModuleAlone)
{
    struct Case {
        const char *name;
        std::vector<std::uint16_t> ids; // the spares, in the order connected
        bool twoAtOnce;                 // the first prompt connects the first two
        std::vector<Outcome> outcomes;
        const char *reason; // of the last station
    };
    // In the first case both modules stay on the line, so station 6 meets the same garbled answer
    // as station 5. In the other two station 5 succeeds, and the second prompt brings a repeated
    // identifier or nothing at all.
    const Case cases[] = {
        {"two at the factory address",
         {100, 101},
         true,
         {Outcome::Failed, Outcome::Failed},
         "garbled"},
        {"the identifier of one brought up",
         {100, 100},
         false,
         {Outcome::Done, Outcome::Failed},
         "identifier 100 of a module brought up in this run"},
        {"none connected",
         {100},
         false,
         {Outcome::Done, Outcome::Failed},
         "no module answers at the factory address 1 at 9600 baud"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own clock, port and line, so that no module of an earlier case still
        // answers in the next.
        VirtualClock caseClock{1000};
        FakeSerialLibrary caseSerial;
        VirtualLine caseLine{caseClock, caseSerial};
        Ctl::MasterLink caseLink{caseSerial, caseLine, caseClock};
        // Hides the fixture's line, which is a VirtualLine; in this loop the name means the
        // modules.
        SimModuleLine line{caseClock, caseLine, caseSerial, Port};
        caseSerial.setOpenable({Port});
        ASSERT_TRUE(caseLink.open(Port, Ctl::LineSettings{}));
        std::vector<std::size_t> added;
        for (const std::uint16_t id : c.ids)
            added.push_back(line.add({1, 9600, id, false}));
        std::size_t next = 0;
        Commission::CommissionJob job(plan("[5]\n[6]\n"), options, caseClock);
        job.prompted = [&](const Commission::Prompt &) {
            // With twoAtOnce the first prompt starts at n = 2 and connects both, leaving next at
            // 2. The second prompt starts at n = 1, but next has reached added.size(), so it
            // connects nothing.
            for (int n = c.twoAtOnce && next == 0 ? 2 : 1; n > 0 && next < added.size(); --n)
                line.connect(added[next++]);
            job.proceed();
        };
        job.beforeWriting = [](const Config::SavedStation &) { return QStringLiteral("b"); };
        ASSERT_EQ(Ctl::runJob(job, caseLink, Port, Ctl::LineSettings{}), Ctl::JobEnd::Finished);
        EXPECT_EQ(outcomes(job.result()), c.outcomes);
        EXPECT_TRUE(job.result().stations.back().reason.contains(QLatin1String(c.reason)))
            << job.result().stations.back().reason.toStdString();
        // The refusal comes before any write, so the doubtful module keeps its settings.
        EXPECT_TRUE(job.result().stations.back().written.empty());
        EXPECT_EQ(job.result().exitCode(), 5);
    }
}

TEST_F(CommissionJobTest, APlannedRateIsWrittenLastAndTakesEffectAtTheRestart)
{
    addSpares(2);
    const Commission::Result result =
        run(plan("[5]\nbaud = 19200\ntype.ch1 = 0~10V\n[6]\nbaud = 19200\n"));

    EXPECT_EQ(outcomes(result), std::vector<Outcome>(2, Outcome::Done));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(result.stations[i].restarted);
        EXPECT_EQ(modules.rateOf(spares[i]), 19200);
        EXPECT_EQ(result.stations[i].answersAt, (Commission::Place{5 + int(i), 19200}));
    }
    // Only the planned rate is scanned, although both modules started at 9600.
    EXPECT_EQ(result.scanRates, std::vector<int>{19200});
    EXPECT_EQ(result.exitCode(), 0);
    // The rate after the other settings, whatever the plan's order, and the address last.
    std::vector<int> written; // registers written to the first module, up to its address
    // Both modules are written to at address 1 in turn, so collecting stops once 0x1E, the address
    // register, is in the list; what follows belongs to the second module. Function 0x06 writes
    // one register, whose number is sent high byte first: 0x00, 0x1F gives 0x1F.
    for (const SimModuleLine::Request &request : modules.requests)
        if (request.frame[0] == 1 && request.frame[1] == 0x06 &&
            (written.empty() || written.back() != 0x1E))
            written.push_back(request.frame[2] * 256 + request.frame[3]);
    EXPECT_EQ(written, (std::vector<int>{0xC8, 0x1F, 0x1E}));
}

TEST_F(CommissionJobTest, AModuleThatDoesNotComeBackAfterItsRestartFails)
{
    // The last true makes this module stay silent after its restart.
    spares.push_back(modules.add({1, 9600, 100, false, true}));
    options.restartWaitMs = 2500;

    const Commission::Result result = run(plan("[5]\nbaud = 19200\n"));

    const Commission::StationRow &row = result.stations.front();
    EXPECT_EQ(row.outcome, Outcome::Failed);
    EXPECT_TRUE(row.restarted);
    EXPECT_EQ(row.reason, "does not answer at 5 at 19200 baud within 2500 ms of its restart");
    EXPECT_FALSE(row.answersAt);
    EXPECT_EQ(row.foundAtEnd, false);
    // It was asked again until its time was up, not once only nor for ever: the last request
    // before the final scan's first probe (of 001F) went out within the wait's last try.
    const auto &sent = modules.requests;
    // The restart is itself a register write, to 0x0025. The search for the scan starts from it,
    // and both iterators are checked before they are dereferenced.
    const auto restart = std::find_if(sent.begin(), sent.end(), [](const auto &r) {
        return r.frame[1] == 0x06 && r.frame[2] == 0x00 && r.frame[3] == 0x25;
    });
    const auto scan = std::find_if(restart, sent.end(), [](const auto &r) {
        return r.frame[1] == 0x03 && r.frame[3] == 0x1F;
    });
    ASSERT_NE(restart, sent.end());
    ASSERT_NE(scan, sent.end());
    // A distance of 3 means the restart, two tries and then the scan's first probe, so the job
    // asked at least twice.
    EXPECT_GE(std::distance(restart, scan), 3);
    const std::int64_t lastTry = std::prev(scan)->at - restart->at;
    // The last try falls within one answer's wait of the 2500 ms limit: any earlier and the job
    // gave up too soon, at 2500 or later and it asked past its time.
    EXPECT_GE(lastTry, options.restartWaitMs - options.waitMs);
    EXPECT_LT(lastTry, options.restartWaitMs);
    EXPECT_EQ(result.exitCode(), 5);
}

TEST_F(CommissionJobTest, TheFinalScanFindsAModuleThatIsNotPlanned)
{
    addSpares(1);
    // Not a spare: it is on the line from the start, at an address the plan does not have.
    modules.add({9, 9600, 900});
    const Commission::Result result = run(plan("[5]\n"));

    EXPECT_EQ(outcomes(result), std::vector<Outcome>{Outcome::Done});
    ASSERT_EQ(result.unplanned.size(), 1u);
    EXPECT_EQ(result.unplanned[0].place, (Commission::Place{9, 9600}));
    EXPECT_EQ(result.unplanned[0].kind, "found");
    EXPECT_EQ(result.unplanned[0].id, 900);
    // The planned station is done, so the stray alone makes the result incomplete and the exit
    // code 5.
    EXPECT_FALSE(result.complete());
    EXPECT_EQ(result.exitCode(), 5);
}

TEST_F(CommissionJobTest, RecoverSendsTheResetUntilTheModuleTakesItAtPowerUp)
{
    // A used module at an address and rate nobody wrote down: 9 at 19200.
    spares.push_back(modules.add({9, 19200, 100, false}));
    options.recover = true;
    const Commission::Result result = run(plan("[5]\nbaud = 19200\n"));

    // One station, two prompts: first to connect the module, then to power it while the reset goes
    // out.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].kind, Commission::Prompt::Kind::PowerNow);
    const Commission::StationRow &row = result.stations.front();
    EXPECT_TRUE(row.recovered);
    EXPECT_EQ(row.outcome, Outcome::Done) << row.reason.toStdString();
    EXPECT_EQ(modules.module(spares[0]).address(), 5);
    EXPECT_EQ(result.exitCode(), 0);
}

TEST_F(CommissionJobTest, RecoverFailsWhenTheModuleIsNotPoweredWhileTheResetGoesOut)
{
    spares.push_back(modules.add({9, 19200, 100, false}));
    line.sleepFor(5000); // its power-up's reset window has long closed
    options.recover = true;
    // The limit shows up in the reason in seconds, 1500 ms as "1.5 s".
    options.resetWaitMs = 1500;
    powerAtPrompt = false;

    const Commission::Result result = run(plan("[5]\nbaud = 19200\n"));

    const Commission::StationRow &row = result.stations.front();
    EXPECT_FALSE(row.recovered);
    EXPECT_EQ(row.outcome, Outcome::Failed);
    EXPECT_TRUE(row.reason.startsWith("the reset was not taken within 1.5 s"))
        << row.reason.toStdString();
    // A module that did not take the reset keeps its old address and rate.
    EXPECT_EQ(modules.module(spares[0]).address(), 9);
    EXPECT_EQ(modules.rateOf(spares[0]), 19200);
}

TEST_F(CommissionJobTest, TheResultReadsBackFromItsJson)
{
    addSpares(1);
    // The stray puts an unplanned entry into the JSON as well.
    modules.add({9, 9600, 900});
    Commission::Result result = run(plan(ThreeStations));
    // Filled in so that these fields make the round trip with real values, the time with an offset
    // of 3600 s, one hour, from UTC.
    result.at = QDateTime(QDate(2027, 1, 3), QTime(9, 10), QTimeZone(3600));
    result.port = "COM3";
    result.exit = result.exitCode();

    QString error;
    const std::optional<Commission::Result> read =
        Commission::Result::fromJson(result.toJson(), error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->toJson(), result.toJson());
    // Comparing two JSON texts cannot show a field that toJson() leaves out, so the written rows
    // are also compared on the objects themselves.
    EXPECT_EQ(read->stations[0].written.size(), result.stations[0].written.size());
    EXPECT_EQ(read->stations[0].written[0].result(), result.stations[0].written[0].result());
}

} // namespace
