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

} // namespace
