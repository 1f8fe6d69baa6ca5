/*
 * Checks the PDF name proposed for a report: a prefix, the time to the minute and a compact list
 * of stations.
 */
#include "report/ReportFileName.h"

#include <gtest/gtest.h>

TEST(ReportFileName, DateTimeAndStations)
{
    const QDateTime at(QDate(2027, 1, 2), QTime(21, 30, 59));
    struct Case {
        std::vector<int> stations;
        const char *name;
    };
    // Stations come out sorted with runs joined, so 3, 1, 2 gives st1-3; five separate ones
    // shorten to lowest..highest.
    const Case cases[] = {
        {{}, "kt40-report-2027-01-02-2130.pdf"},
        {{7}, "kt40-report-2027-01-02-2130-st7.pdf"},
        {{3, 1, 2}, "kt40-report-2027-01-02-2130-st1-3.pdf"},
        {{1, 3, 5, 6, 7}, "kt40-report-2027-01-02-2130-st1_3_5-7.pdf"},
        {{1, 3, 5, 7, 200}, "kt40-report-2027-01-02-2130-st1..200.pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Report::proposedFileName(at, c.stations), c.name);
    EXPECT_EQ(Report::proposedFileName(at, {3}, QStringLiteral("loopcheck")),
              "kt40-loopcheck-2027-01-02-2130-st3.pdf");
}
