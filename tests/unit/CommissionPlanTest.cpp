// Reading a plan for a new line: what a good one holds, each kind of bad one with the line that
// is wrong, and the plans that cannot be brought up with the factory settings and the line.

#include "commission/CommissionJob.h"
#include "commission/Plan.h"

#include <gtest/gtest.h>

namespace
{

// The text mixes the forms a good plan may take: a bare number and the word station in section
// heads, a comment, an upper-case key, a tag in Chinese and a comma inside a note. Station 7 comes
// before 3 and must stay there, as the plan's order counts, not the number.
TEST(CommissionPlanTest, KeepsTheStationsInOrderWithTheirSettingsTagsAndNotes)
{
    const Commission::Plan plan = Commission::parsePlan(QStringLiteral("# line 3\n"
                                                                       "[7]\n"
                                                                       "type.ch1 = 4~20mA\n"
                                                                       "TAG.CH1 = PT-301\n"
                                                                       "tag.ch4 = 流量 FT-2\n"
                                                                       "note = pump room, left\n"
                                                                       "[station 3]\n"
                                                                       "baud = 19200\n"),
                                                        QStringLiteral("plan.ini"));
    ASSERT_EQ(plan.errors, QStringList());
    ASSERT_EQ(plan.stations.size(), 2u);
    const Commission::PlannedStation &first = plan.stations[0];
    EXPECT_EQ(first.station, 7);
    EXPECT_EQ(first.line, 2);
    // Only type.ch1 is a setting here; the two tags and the note are kept apart from it.
    ASSERT_EQ(first.settings.size(), 1u);
    EXPECT_EQ(first.settings[0].setting->name, "type.ch1");
    EXPECT_EQ(first.tags, (std::map<int, QString>{{1, "PT-301"}, {4, "流量 FT-2"}}));
    EXPECT_EQ(first.note, "pump room, left");
    // The argument is the rate for a station that plans none: station 7 gets 9600, while station 3
    // below keeps its 19200.
    EXPECT_EQ(first.baud(9600), 9600);
    EXPECT_EQ(plan.stations[1].station, 3);
    EXPECT_EQ(plan.stations[1].baud(9600), 19200);
    // 9600 is listed although no line of the plan names it.
    EXPECT_EQ(plan.rates(9600), (std::vector<int>{9600, 19200}));
}

// In each case the plan must come back without stations, so the good part of a bad plan is not
// brought up. The case with type.ch1 and foo has two faults in two sections, and both must be
// reported, not just the first.
TEST(CommissionPlanTest, RefusesABadPlanWithEveryReason)
{
    struct Case {
        const char *text;
        QStringList errors; // each begins "plan.ini:LINE: " and holds the text given
    };
    const Case cases[] = {
        {"baud = 9600\n[5]\n", {"plan.ini:1: a plan's settings belong in a station's section"}},
        {"[0]\n", {"plan.ini:1: [0] is the broadcast address"}},
        {"[5]\n[6]\n[5]\n", {"plan.ini:3: station 5 is planned twice (line 1)"}},
        {"[5]\naddress = 6\n", {"plan.ini:2: the station address is the section's number, [5]"}},
        {"[5]\ntag.ch5 = PT-1\n", {"plan.ini:2: tag.ch5: the module's channels are ch1 to ch4"}},
        {"[5]\nnote = a\nnote = b\n", {"plan.ini:3: note is given twice for station 5"}},
        {"[5]\ntag.ch1 = a\nTag.Ch1 = b\n", {"plan.ini:3: tag.ch1 is given twice for station 5"}},
        {"[5]\ntype.ch1 = 4-20\n[6]\nfoo = 1\n",
         {"plan.ini:2: type.ch1", "plan.ini:4: unknown setting \"foo\""}},
        {"# nothing\n", {"plan.ini: no station planned"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const Commission::Plan plan =
            Commission::parsePlan(QString::fromUtf8(c.text), QStringLiteral("plan.ini"));
        EXPECT_TRUE(plan.stations.empty());
        ASSERT_EQ(plan.errors.size(), c.errors.size()) << plan.errors.join('\n').toStdString();
        // The expected text is cut at its first blank. The part before it, such as "plan.ini:2:",
        // must begin the message; the rest, such as "type.ch1", may stand anywhere after, which
        // leaves the wording around it free.
        for (qsizetype i = 0; i < c.errors.size(); ++i)
            EXPECT_TRUE(plan.errors[i].startsWith(c.errors[i].section(' ', 0, 0)) &&
                        plan.errors[i].contains(c.errors[i].section(' ', 1)))
                << plan.errors[i].toStdString();
    }
}

// These plans all parse without errors; planRefusal alone turns them down, from the plan and the
// options together.
TEST(CommissionPlanTest, RefusesAPlanTheFactorySettingsOrTheLineCannotBringUp)
{
    struct Case {
        const char *text;
        const char *refusal; // empty: none
        int scanFrom = 1;    // the final scan's addresses
        int scanTo = 247;
        bool gateway = false; // the port is a gateway's
    };
    // Several refusals have a close neighbour that passes. Station 1 at 9600 is refused before
    // station 5 but accepted last, when no module with factory settings is still to come, and
    // accepted in the middle at 19200. Station 250 passes once the scan reaches 255.
    const Case cases[] = {
        {"[5]\n[1]\n", ""},
        {"[5]\n[250]\n", "plan.ini:2: station 250 is outside the final scan's addresses 1-247"},
        {"[250]\n", "", 1, 255},
        {"[5]\n[6]\n", "plan.ini:2: station 6 is outside the final scan's addresses 1-5", 1, 5},
        {"[5]\n[6]\n", "plan.ini:1: station 5 is outside the final scan's addresses 6-9", 6, 9},
        {"[5]\n[6]\nbaud = 19200\n",
         "plan.ini:3: station 6 is planned at 19200 baud, but the port is a gateway", 1, 247, true},
        {"[5]\nbaud = 9600\n[6]\n", "", 1, 247, true},
        {"[5]\n[1]\nbaud = 19200\n[6]\n", ""},
        {"[1]\n[5]\n", "plan.ini:1: station 1 at 9600 baud is the factory address and rate"},
        {"[5]\nstop = 2\n", "plan.ini:2: station 5 is planned with stop = 2.0, but the line runs "
                            "with 1.0"},
        {"[5]\nparity = even\n", "plan.ini:2: station 5 is planned with parity = EVEN"},
        {"[5]\nstop = 1\nparity = none\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const Commission::Plan plan =
            Commission::parsePlan(QString::fromUtf8(c.text), QStringLiteral("plan.ini"));
        ASSERT_EQ(plan.errors, QStringList());
        // What is not set here keeps its default; the messages above show 9600 baud and 1.0 stop
        // bits for the line.
        Commission::Options options;
        options.scanFrom = c.scanFrom;
        options.scanTo = c.scanTo;
        options.gateway = c.gateway;
        const QString refusal = Commission::planRefusal(plan, options);
        // Only the beginning of a refusal is compared, so the message may go on after it.
        if (*c.refusal == 0)
            EXPECT_EQ(refusal, QString());
        else
            EXPECT_TRUE(refusal.startsWith(QLatin1String(c.refusal))) << refusal.toStdString();
    }
}

} // namespace
