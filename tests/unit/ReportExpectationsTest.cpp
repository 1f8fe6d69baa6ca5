// The expectation file of a commissioning report: a configuration file plus expected readings.

#include "report/Expectations.h"

#include <gtest/gtest.h>

namespace
{

TEST(ReportExpectations, ReadingsAndSettingsBySectionWithTheirLines)
{
    const Report::Expectations e = Report::parseExpectations(
        "# bench 3\nexpect.ch1 = 12.0 +- 0.1\nupper.ch1 = 20\n[station 4]\nEXPECT.CH4=-3.5±0.25\n"
        "expect.ch2 = 7\ntype.all = 4~20mA\n",
        "e.ini");
    ASSERT_TRUE(e.errors.isEmpty()) << e.errors.join('\n').toStdString();
    ASSERT_EQ(e.stations.size(), 2u);
    EXPECT_EQ(e.stations[0].station, Report::EveryStation);
    ASSERT_EQ(e.stations[0].readings.size(), 1u);
    EXPECT_EQ(e.stations[0].readings[0].channel, 0);
    EXPECT_EQ(e.stations[0].readings[0].value, 12.0);
    EXPECT_EQ(e.stations[0].readings[0].tolerance, 0.1);
    EXPECT_EQ(e.stations[0].readings[0].line, 2);
    ASSERT_EQ(e.stations[0].settings.size(), 1u);
    EXPECT_EQ(e.stations[0].settings[0].line, 3);

    // Station 4: the lines before any section and its own.
    const Report::StationExpectations four = e.forStation(4, false);
    ASSERT_EQ(four.readings.size(), 3u);
    EXPECT_EQ(four.readings[0].channel, 0);
    EXPECT_EQ(four.readings[1].channel, 3);
    EXPECT_EQ(four.readings[1].value, -3.5);
    EXPECT_EQ(four.readings[1].tolerance, 0.25);
    EXPECT_EQ(four.readings[2].tolerance, 0.0); // no tolerance: exactly
    ASSERT_EQ(four.settings.size(), 2u);
    EXPECT_EQ(four.settings[1].setting->name, "type.all");
    // Written to the station checked.
    EXPECT_EQ(four.settings[0].request.frame[0], 4);
    EXPECT_EQ(four.settings[1].request.frame[0], 4);
    // Another station of a line: only what is expected of every one. Alone, it takes the only
    // section there is, as the configuration window does.
    EXPECT_EQ(e.forStation(9, false).readings.size(), 1u);
    EXPECT_EQ(e.forStation(9, true).readings.size(), 3u);
    EXPECT_EQ(e.forStation(9, true).settings[1].request.frame[0], 9);
}

TEST(ReportExpectations, EveryBadLineIsAnErrorWithItsNumberAndNothingIsKept)
{
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"expect.ch5 = 1 +- 1",
         "e:1: \"expect.ch5\" is not a channel; accepts expect.ch1 to expect.ch4"},
        {"\nexpect.ch1 = twelve",
         "e:2: expect.ch1: \"twelve\" is not accepted; accepts a reading and its tolerance, such "
         "as 12.0 +- 0.1"},
        {"expect.ch1 = 1 +- -1", "e:1: expect.ch1: \"1 +- -1\" is not accepted; accepts a reading "
                                 "and its tolerance, such as 12.0 +- 0.1"},
        {"expect.ch1 = 12,5", "e:1: expect.ch1: \"12,5\" is not accepted; accepts a reading and "
                              "its tolerance, such as 12.0 +- 0.1"},
        {"[3]\nexpect.ch1 = 1\n[3]\nexpect.ch1 = 2",
         "e:4: expect.ch1 is given twice for station 3"},
        // The configuration part is checked by its own reader, at its own line.
        {"expect.ch1 = 1\nupper.ch9 = 1", "e:2: unknown setting \"upper.ch9\"; see kt40ctl --help "
                                          "for the names"},
    };
    for (const Case &c : cases) {
        const Report::Expectations e = Report::parseExpectations(c.text, "e");
        ASSERT_EQ(e.errors.size(), 1) << c.text;
        EXPECT_EQ(e.errors[0].toStdString(), c.error);
        EXPECT_TRUE(e.stations.empty()) << c.text;
    }
    EXPECT_EQ(Report::readExpectations("/nonexistent/e.ini").errors.size(), 1);
}

} // namespace
