// The expectation file of a commissioning report: a configuration file plus expected readings.

#include "report/Expectations.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>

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
        std::string text;
        std::string error;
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
         "e:4: expect.ch1 is given twice for station 3 (line 2)"},
        {"expect.ch1 = 1\nexpect.ch1 = 2",
         "e:2: expect.ch1 is given twice for every station (line 1)"},
        // Numbers no reading can meet or miss.
        {"expect.ch1 = 12 +- 1" + std::string(40, '0'),
         "e:1: expect.ch1: \"12 +- 1" + std::string(40, '0') +
             "\" lies beyond a channel's "
             "readings; accepts a reading from -3276.8 to 3276.7 and a tolerance up to 6553.5"},
        {"expect.ch1 = 3276.8", "e:1: expect.ch1: \"3276.8\" lies beyond a channel's readings; "
                                "accepts a reading from -3276.8 to 3276.7 and a tolerance up to "
                                "6553.5"},
        {"expect.ch1 = 0 +- 6553.6", "e:1: expect.ch1: \"0 +- 6553.6\" lies beyond a channel's "
                                     "readings; accepts a reading from -3276.8 to 3276.7 and a "
                                     "tolerance up to 6553.5"},
        {"expect.ch1 = nan", "e:1: expect.ch1: \"nan\" is not accepted; accepts a reading and its "
                             "tolerance, such as 12.0 +- 0.1"},
        {"expect.ch1 = 1 +- inf", "e:1: expect.ch1: \"1 +- inf\" is not accepted; accepts a "
                                  "reading and its tolerance, such as 12.0 +- 0.1"},
        // The configuration part is checked by its own reader, at its own line.
        {"expect.ch1 = 1\nupper.ch9 = 1", "e:2: unknown setting \"upper.ch9\"; see kt40ctl --help "
                                          "for the names"},
    };
    for (const Case &c : cases) {
        const Report::Expectations e =
            Report::parseExpectations(QString::fromStdString(c.text), "e");
        ASSERT_EQ(e.errors.size(), 1) << c.text;
        EXPECT_EQ(e.errors[0].toStdString(), c.error);
        EXPECT_TRUE(e.stations.empty()) << c.text;
    }
    // A tolerance too long for a double is no infinity that anything passes.
    const Report::Expectations huge =
        Report::parseExpectations(QStringLiteral("expect.ch1 = 12 +- 1") + QString(400, '0'), "e");
    ASSERT_EQ(huge.errors.size(), 1);
    EXPECT_TRUE(huge.errors[0].endsWith("lies beyond a channel's readings; accepts a reading from "
                                        "-3276.8 to 3276.7 and a tolerance up to 6553.5"));
    EXPECT_EQ(Report::readExpectations("/nonexistent/e.ini").errors.size(), 1);
}

// A value before any section and a station's own one for the same thing: apply (lines before
// any section go to its --address) and the expectations refuse the same content alike.
TEST(ReportExpectations, ADefaultAndAStationsOwnValueAreRefusedAsApplyRefusesThem)
{
    struct Case {
        const char *text;
        const char *error; // empty: both accept it
    };
    const Case cases[] = {
        {"upper.ch1 = 10\n[3]\nupper.ch1 = 20",
         "f:3: upper.ch1 is set twice for station 3 (line 1)"},
        {"type.all = 0~10V\n[3]\ntype.ch2 = 4~20mA",
         "f:3: type.ch2 and type.all both set type.ch2 for station 3 (lines 1 and 3)"},
        {"lower.ch1 = 5\n[3]\nupper.ch1 = 2",
         "f:3: lower.ch1 = 5 is above upper.ch1 = 2 for station 3"},
        {"upper.ch1 = 10\n[3]\nupper.ch2 = 20", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const Config::ApplyPlan apply = Config::parseApplyText(c.text, "f", 3);
        const Report::Expectations expect = Report::parseExpectations(c.text, "f");
        EXPECT_EQ(apply.errors.join('\n').toStdString(), c.error);
        EXPECT_EQ(expect.errors.join('\n').toStdString(), c.error);
    }
    // The readings follow the same rule.
    EXPECT_EQ(Report::parseExpectations("expect.ch2 = 1\n[3]\nexpect.ch2 = 2", "f").errors,
              QStringList{"f:3: expect.ch2 is given twice for station 3 (line 1)"});
}

// What a file expects of the stations reported together: nothing at all, or sections of
// stations that are not among them.
TEST(ReportExpectations, WhatAFileChecksOfTheStationsReported)
{
    struct Case {
        const char *text;
        std::vector<int> reported;
        bool checks;
        std::vector<int> notFound;
    };
    const Case cases[] = {
        {"", {1, 2}, false, {}},
        {"# only a comment\n", {1}, false, {}},
        {"[5]\nexpect.ch1 = 1", {1, 3}, false, {5}},
        {"[5]\nexpect.ch1 = 1", {1}, true, {}}, // alone: the file's only section
        {"[3]\nexpect.ch1 = 1\n[5]\nupper.ch1 = 1", {1, 3}, true, {5}},
        {"[3]\nexpect.ch1 = 1\n[5]\nupper.ch1 = 1", {1}, false, {3, 5}},
        {"expect.ch1 = 1\n[5]\nupper.ch1 = 1", {1, 3}, true, {5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const Report::Expectations e = Report::parseExpectations(c.text, "f");
        ASSERT_TRUE(e.errors.isEmpty()) << e.errors.join('\n').toStdString();
        EXPECT_EQ(e.checksAnyOf(c.reported), c.checks);
        EXPECT_EQ(e.notAmong(c.reported), c.notFound);
    }
}

// The expected value is shown with every digit the check uses.
TEST(ReportExpectations, TheExpectedTextIsTheNumberChecked)
{
    for (const auto &[value, tolerance, text] :
         {std::tuple{12.0, 0.1, "12 ± 0.1"}, std::tuple{12.0000001, 0.25, "12.0000001 ± 0.25"},
          std::tuple{-3276.8, 1000.0, "-3276.8 ± 1000"}})
        EXPECT_EQ(Report::expectedText({0, value, tolerance, 1}).toStdString(), text);
}

} // namespace
