// The report's one verdict for the whole line, from its stations, the stations expected and not
// found, what the scan found on the line and a connection lost.

#include "report/ReportDocument.h"

#include <gtest/gtest.h>

namespace
{

using Report::Verdict;

Report::StationReport station(Verdict verdict)
{
    Report::StationReport s;
    s.samplesSent = 1;
    s.samplesAnswered = 1;
    switch (verdict) {
    case Verdict::Pass:
        s.checks.push_back({"ch1", "1 ± 0", "1.0", true, {}});
        break;
    case Verdict::Fail:
        s.checks.push_back({"ch1", "1 ± 0", "2.0", false, "1 of 1 readings outside the band"});
        break;
    case Verdict::NoAnswer:
        s.problem = "no reply from station 1 to id";
        break;
    case Verdict::Incomplete:
        s.interrupted = true;
        break;
    case Verdict::NotChecked:
        break;
    }
    EXPECT_EQ(s.verdict(), verdict);
    return s;
}

TEST(ReportVerdict, TheLinesVerdictIsItsWorstFinding)
{
    struct Case {
        std::vector<Verdict> stations;
        std::vector<int> notFound;
        bool lineFinding;
        const char *incomplete;
        Verdict overall;
    };
    const Case cases[] = {
        {{Verdict::Pass, Verdict::Pass}, {}, false, "", Verdict::Pass},
        {{Verdict::Pass, Verdict::NotChecked}, {}, false, "", Verdict::NotChecked},
        {{Verdict::NotChecked}, {}, false, "", Verdict::NotChecked},
        {{Verdict::Pass, Verdict::Fail, Verdict::NotChecked}, {}, false, "", Verdict::Fail},
        {{Verdict::Fail, Verdict::NoAnswer, Verdict::Pass}, {}, false, "", Verdict::NoAnswer},
        {{Verdict::Pass}, {5}, false, "", Verdict::Fail},
        {{Verdict::Pass}, {}, true, "", Verdict::Fail},
        {{Verdict::Pass, Verdict::NoAnswer, Verdict::Incomplete},
         {},
         false,
         "connection lost at station 3",
         Verdict::Incomplete},
        {{}, {}, false, "", Verdict::NotChecked},
    };
    for (const Case &c : cases) {
        Report::Document document;
        for (const Verdict v : c.stations)
            document.stations.push_back(station(v));
        document.notFound = c.notFound;
        if (c.lineFinding)
            document.line.push_back({9, 9600, "garbled: wrong CRC"});
        document.incomplete = c.incomplete;
        EXPECT_EQ(Report::overallVerdict(document), c.overall) << &c - cases;
        EXPECT_EQ(Report::documentJson(document)["verdict"].toString(),
                  Report::verdictText(c.overall));
    }
}

// A station whose loop check stands for its readings: nothing was sampled, its verdict is the
// loop check's, and its settings' checks and its identity still count.
TEST(ReportVerdict, ALoopCheckedStationIsAsGoodAsItsLoopCheck)
{
    using LoopCheck::PointResult;
    struct Case {
        PointResult point;
        QString problem;  // of the station's own reading
        bool otherModule; // its ID now is not the one the loop check was made of
        bool interrupted;
        Verdict verdict;
    };
    const Case cases[] = {
        {PointResult::Pass, {}, false, false, Verdict::Pass},
        {PointResult::Fail, {}, false, false, Verdict::Fail},
        {PointResult::Unstable, {}, false, false, Verdict::Fail},
        {PointResult::Pass, {}, true, false, Verdict::Fail},
        {PointResult::Pass, "no reply from station 3 to id", false, false, Verdict::NoAnswer},
        {PointResult::Pass, {}, false, true, Verdict::Incomplete},
    };
    for (const Case &c : cases) {
        LoopCheck::Result check;
        check.station = 3;
        check.identifier = "33";
        LoopCheck::Channel channel;
        channel.asFound.push_back({});
        channel.asFound.back().result = c.point;
        check.channels.push_back(channel);
        Report::StationReport s;
        s.station = 3;
        s.loopCheck = Report::LoopCheckFile{"check.json", check};
        s.problem = c.problem;
        s.interrupted = c.interrupted;
        if (c.otherModule)
            s.checks.push_back(
                {"loopcheck.id", "33", "34", false, "the loop check is of module 33"});
        EXPECT_EQ(s.verdict(), c.verdict) << &c - cases;
    }
}

// A line test counts at the report's own rate when it tested it, else at every rate it tested;
// a bring-up counts when it is not complete. Neither makes a station that was not checked pass.
TEST(ReportVerdict, ALineTestAndABringUpCountTowardsTheLinesVerdict)
{
    enum Line {
        NoLineTest,
        Clean,
        ErrorsAtTheReportsRate,
        ErrorsAbove,
        Silent,
        OnlyLate,
        Stopped,
        FoundNone, // its scan found no station to test
    };
    enum BringUp { NoBringUp, Complete, AFailedRow, Unplanned, NotScanned };
    struct Case {
        Line line;
        BringUp bringUp;
        int rate; // the report's; 0: a gateway sets the line
        Verdict stations;
        Verdict overall;
    };
    const Case cases[] = {
        {Clean, Complete, 9600, Verdict::Pass, Verdict::Pass},
        {ErrorsAbove, NoBringUp, 9600, Verdict::Pass, Verdict::Pass},
        {ErrorsAtTheReportsRate, NoBringUp, 9600, Verdict::Pass, Verdict::Fail},
        {ErrorsAbove, NoBringUp, 19200, Verdict::Pass, Verdict::Fail},
        {ErrorsAbove, NoBringUp, 0, Verdict::Pass, Verdict::Fail},
        {Silent, AFailedRow, 9600, Verdict::Pass, Verdict::NoAnswer},
        {OnlyLate, NoBringUp, 9600, Verdict::Pass, Verdict::Fail},
        {FoundNone, NoBringUp, 9600, Verdict::Pass, Verdict::NoAnswer},
        {Stopped, NoBringUp, 9600, Verdict::Pass, Verdict::Fail},
        {Clean, Complete, 9600, Verdict::NotChecked, Verdict::NotChecked},
        {NoLineTest, AFailedRow, 9600, Verdict::Pass, Verdict::Fail},
        {NoLineTest, Unplanned, 9600, Verdict::Pass, Verdict::Fail},
        {NoLineTest, NotScanned, 9600, Verdict::Pass, Verdict::Fail},
        {Clean, Complete, 9600, Verdict::NoAnswer, Verdict::NoAnswer},
    };
    // At 9600 as the case says, at 115200 with 3 of 100 unanswered.
    const auto rates = [](Line line) {
        std::vector<LineTest::RateResult> rates(2);
        rates[0].rate = 9600;
        rates[1].rate = 115200;
        for (LineTest::RateResult &r : rates)
            r.sent = 100;
        rates[0].answered = line == Silent || line == OnlyLate ? 0
                            : line == ErrorsAtTheReportsRate   ? 99
                                                               : 100;
        rates[0].late = line == OnlyLate ? 100 : 0;
        rates[1].answered = line == Silent || line == OnlyLate ? 0 : 97;
        for (LineTest::RateResult &r : rates)
            r.noReply = r.sent - r.answered - r.late;
        return rates;
    };
    for (const Case &c : cases) {
        Report::Document document;
        document.header.rate = c.rate;
        document.header.lineByGateway = c.rate == 0;
        document.stations.push_back(station(c.stations));
        if (c.line != NoLineTest) {
            LineTest::Result line;
            line.rates = {9600, 115200};
            line.scanned = c.line == FoundNone;
            if (c.line != FoundNone)
                line.stations.push_back({1, rates(c.line), std::nullopt});
            line.stopped = c.line == Stopped;
            document.lineTest = Report::LineTestFile{"line.json", line};
        }
        if (c.bringUp != NoBringUp) {
            Commission::Result bringUp;
            bringUp.scanned = c.bringUp != NotScanned;
            Commission::StationRow row;
            row.outcome =
                c.bringUp == AFailedRow ? Commission::Outcome::Failed : Commission::Outcome::Done;
            row.foundAtEnd = c.bringUp != AFailedRow;
            bringUp.stations.push_back(row);
            if (c.bringUp == Unplanned)
                bringUp.unplanned.push_back({{7, 9600}, "found", 7});
            document.bringUp = Report::CommissionFile{"bringup.json", bringUp};
        }
        EXPECT_EQ(Report::overallVerdict(document), c.overall) << &c - cases;
        // kt40ctl's exit: 1 for a station that did not answer, 5 for a failure, as for a station.
        EXPECT_EQ(Report::exitCode(document), c.overall == Verdict::NoAnswer ? 1
                                              : c.overall == Verdict::Fail   ? 5
                                                                             : 0);
        EXPECT_EQ(Report::documentJson(document)["verdict"].toString(),
                  Report::verdictText(c.overall));
    }
}

} // namespace
