// The report's sampling interval: the document gives the one asked and, where the gaps between
// the samples' request times were not that, the one achieved.

#include "report/ReportDocument.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace
{

TEST(ReportInterval, TheDocumentStatesTheAchievedIntervalWhereItIsNotTheOneAsked)
{
    // One gap far off is enough to make the interval not as asked, even when the median is right:
    // the stall's gaps of 1, 2.009 and 1 s have the median 1. How far off a gap may be depends on
    // the interval asked: 3 ms passes at 1000 ms and fails at 10 ms. With an even number of gaps
    // the median is the mean of the middle two, so 0.1, 0.1, 0.15 and 0.15 give 0.125.
    const struct {
        const char *what;
        int askedMs;
        std::vector<double> sampleTimes;
        bool asAsked;
        double min, median, max; // achieved, seconds
    } cases[] = {
        {"to the ms", 1000, {0, 1, 2, 3}, true, 1, 1, 1},
        {"a few ms late", 1000, {0, 1.003, 2.001, 3.004}, true, 0.998, 1.003, 1.003},
        {"exchanges slower than asked", 20, {0, 0.046, 0.092, 0.139}, false, 0.046, 0.046, 0.047},
        {"a stall", 1000, {0, 1, 3.009, 4.009}, false, 1, 1, 2.009},
        {"bunched after a stall", 1000, {0, 1, 2.009, 2.055}, false, 0.046, 1, 1.009},
        {"an even number of gaps", 100, {0, 0.1, 0.2, 0.35, 0.5}, false, 0.1, 0.125, 0.15},
        {"2 ms at a short interval", 10, {0, 0.012, 0.022}, true, 0.01, 0.011, 0.012},
        {"3 ms at a short interval", 10, {0, 0.013, 0.023}, false, 0.01, 0.0115, 0.013},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Report::Document document;
        document.header.intervalMs = c.askedMs;
        Report::StationReport station;
        station.sampleTimes = c.sampleTimes;
        document.stations = {station};
        const QJsonObject json = Report::documentJson(document)["stations"].toArray()[0].toObject();
        EXPECT_EQ(json["interval_as_asked"], c.asAsked);
        const QJsonObject achieved = json["interval_achieved_s"].toObject();
        // The default of -1 makes a missing key fail, as no case expects a negative gap.
        EXPECT_DOUBLE_EQ(achieved["min"].toDouble(-1), c.min);
        EXPECT_DOUBLE_EQ(achieved["median"].toDouble(-1), c.median);
        EXPECT_DOUBLE_EQ(achieved["max"].toDouble(-1), c.max);
        EXPECT_EQ(Report::documentJson(document)["report"].toObject()["interval_s"],
                  c.askedMs / 1000.0);
    }

    // A single sample has no interval to tell.
    Report::Document one;
    Report::StationReport station;
    station.sampleTimes = {0};
    one.stations = {station};
    const QJsonObject json = Report::documentJson(one)["stations"].toArray()[0].toObject();
    // isNull() is false for an absent key, so both keys must be present with an explicit null.
    EXPECT_TRUE(json["interval_as_asked"].isNull());
    EXPECT_TRUE(json["interval_achieved_s"].isNull());
}

} // namespace
