// The loop check's arithmetic: the signal applied and the value expected at each point, the
// decision rules, the reference's warnings, and the result's JSON read back.

#include "loopcheck/LoopCheckJob.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{

using LoopCheck::DecisionRule;
using LoopCheck::PointResult;

// Each row goes through both calls, which ties the signal fed in to the reading due at that point.
// For "4~20mA" at 50 % the signal is 4 + 0.5 * 16 = 12 mA, and limits of -50 and 150 give -50 +
// 0.5 * 200 = 50.
TEST(LoopCheckPoints, AppliedSignalPerInputTypeAndExpectedValuePerLimits)
{
    struct Case {
        const char *type;
        double percent;
        double applied;
        const char *unit;
        double lower;
        double upper;
        double expected;
    };
    // The limits need not run upwards or start at 0: from 10 down to -10, 100 % is -10. The signal
    // does not depend on the limits, so "2~10V" at 12.5 % is 2 + 0.125 * 8 = 3 V whatever the
    // scale.
    const std::vector<Case> cases{
        {"4~20mA", 0, 4, "mA", 0, 100, 0},       {"4~20mA", 50, 12, "mA", -50, 150, 50},
        {"4~20mA", 100, 20, "mA", 0, 16, 16},    {"0~20mA", 25, 5, "mA", 0, 250, 62.5},
        {"0~20mA", 100, 20, "mA", 10, -10, -10}, {"0~10V", 75, 7.5, "V", 0, 10, 7.5},
        {"0~10V", 33.3, 3.33, "V", 0, 0.3, 0.1}, {"2~10V", 0, 2, "V", -20.5, 80, -20.5},
        {"2~10V", 12.5, 3, "V", 0, 100, 12.5},   {"2~10V", 100, 10, "V", 0, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.percent));
        const std::optional<LoopCheck::Signal> signal = LoopCheck::appliedSignal(c.type, c.percent);
        // The optional is dereferenced right below, so an empty one has to end the test here.
        ASSERT_TRUE(signal);
        // The comparison allows a few units in the last place, because values such as 33.3 % of
        // 0.3 have no exact binary form.
        EXPECT_DOUBLE_EQ(signal->value, c.applied);
        EXPECT_EQ(signal->unit, c.unit);
        EXPECT_DOUBLE_EQ(LoopCheck::expectedValue(c.lower, c.upper, c.percent), c.expected);
    }
    // A type with no current or voltage range gives an empty optional, not a signal of zero.
    EXPECT_FALSE(LoopCheck::appliedSignal("PT100", 50));
}

TEST(LoopCheckPoints, PromptTextAndTheFallingPoints)
{
    LoopCheck::Prompt prompt;
    prompt.station = 3;
    prompt.channel = 1;
    prompt.signal = {12, "mA"};
    EXPECT_EQ(prompt.text(), "station 3 CH1: apply 12.000 mA");
    // With true the points are walked back down and the top one is not repeated, so three points
    // become five.
    EXPECT_EQ(LoopCheck::passPoints({0, 50, 100}, true), (std::vector<double>{0, 50, 100, 50, 0}));
    EXPECT_EQ(LoopCheck::passPoints({0, 50, 100}, false), (std::vector<double>{0, 50, 100}));
}

// The simple rule compares the size of the error with the tolerance alone. The guard band first
// takes the uncertainty off the tolerance: up to 0.5 - 0.1 = 0.4 passes, above that up to 0.5 is
// indeterminate, and more fails. Both limits belong to the milder result, and the sign of the
// error does not matter.
TEST(LoopCheckPoints, DecisionRules)
{
    struct Case {
        double error;
        DecisionRule rule;
        PointResult result;
    };
    // Tolerance 0.5 % of span, uncertainty 0.1 %.
    const std::vector<Case> cases{
        {0, DecisionRule::Simple, PointResult::Pass},
        {0.5, DecisionRule::Simple, PointResult::Pass},
        {-0.5, DecisionRule::Simple, PointResult::Pass},
        {0.501, DecisionRule::Simple, PointResult::Fail},
        {-0.7, DecisionRule::Simple, PointResult::Fail},
        {0.4, DecisionRule::GuardBand, PointResult::Pass},
        {-0.4, DecisionRule::GuardBand, PointResult::Pass},
        {0.45, DecisionRule::GuardBand, PointResult::Indeterminate},
        {-0.5, DecisionRule::GuardBand, PointResult::Indeterminate},
        {0.51, DecisionRule::GuardBand, PointResult::Fail},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoopCheck::decide(c.error, 0.5, c.rule, 0.1), c.result)
            << c.error << " " << LoopCheck::ruleText(c.rule).toStdString();
}

TEST(LoopCheckPoints, TheReferencesRatioAndWarnings)
{
    LoopCheck::Reference reference;
    // With no uncertainty and no due date set there is nothing to judge by, so there is neither a
    // ratio nor a warning.
    EXPECT_FALSE(reference.ratio(0.5));
    EXPECT_TRUE(reference.warnings(0.5, QDate(2027, 1, 2)).isEmpty());
    reference.uncertaintyPctSpan = 0.125;
    reference.due = QDate(2027, 1, 2);
    // The ratio is the tolerance divided by the uncertainty: 0.5 / 0.125 = 4.
    EXPECT_DOUBLE_EQ(*reference.ratio(0.5), 4);
    // Both limits are still good: a ratio of exactly 4 and a check made on the due date itself.
    EXPECT_TRUE(reference.warnings(0.5, QDate(2027, 1, 2)).isEmpty());
    // Now both are passed: 0.4 / 0.125 = 3.2, and the check is one day late. The ratio's warning
    // comes first in the list.
    EXPECT_EQ(reference.warnings(0.4, QDate(2027, 1, 3)),
              (QStringList{"test uncertainty ratio 3.2:1 is below 4:1",
                           "the reference was due on 2027-01-02"}));
}

TEST(LoopCheckResult, ItsJsonReadsBackAsWritten)
{
    LoopCheck::Result result;
    // A fixed offset of one hour keeps the written time independent of the zone the test runs in.
    result.at = QDateTime(QDate(2027, 1, 2), QTime(21, 30), QTimeZone(3600));
    result.station = 3;
    result.identifier = "4711";
    result.by = "Li";
    result.rule = DecisionRule::GuardBand;
    result.reference = {"CAL-7", "C-2026-118", QDate(2027, 6, 1), 0.1};
    result.backup = "/b/x.ini";
    LoopCheck::Channel channel;
    channel.channel = 2;
    channel.type = "4~20mA";
    channel.upper = 100;
    LoopCheck::Point point;
    point.percent = 50;
    point.applied = 12;
    point.unit = "mA";
    point.expected = 50;
    point.reading = 50.3;
    point.raw = 2000;
    point.rawSignal = 12;
    point.error = 0.3;
    point.errorPctSpan = 0.3;
    point.result = PointResult::Fail;
    // The point is copied in while it still says Fail; changing its result afterwards touches only
    // the as-left copy. The second, default point stands for one without a reading.
    channel.asFound = {point, LoopCheck::Point{}};
    channel.adjusted = true;
    point.result = PointResult::Pass;
    channel.asLeft = {point};
    channel.adjustment = {{-10, LoopCheck::CalibrationWrite::Confirmed::ReadBack, -10, 99.1}};
    channel.calibration = {4, -10};
    result.channels = {channel};
    // Computed once the channels are in place. The as-found point fails but the as-left point
    // passes, and the code expected below is 0.
    result.exit = result.exitCode();

    const QJsonObject json = result.toJson();
    const QJsonObject p = json["channels"][0]["as_found"][0].toObject();
    EXPECT_EQ(p["result"], "fail");
    EXPECT_EQ(p["error_pct_span"], 0.3);
    // A default QJsonValue is null, which is not equal to the undefined value of a missing key, so
    // the key must be there even without a reading.
    EXPECT_EQ(json["channels"][0]["as_found"][1]["reading"], QJsonValue());
    EXPECT_EQ(json["channels"][0]["calibration"]["after"], -10);
    EXPECT_EQ(json["decision_rule"], "guard band");
    EXPECT_EQ(json["exit"], 0);
    // The identifier is held as text but written as a number.
    EXPECT_EQ(json["id"], 4711);
    QString error;
    const std::optional<LoopCheck::Result> back = LoopCheck::Result::fromJson(json, error);
    ASSERT_TRUE(back) << error.toStdString();
    // Results are compared through their JSON text; QJsonObject keeps its keys sorted, so equal
    // content gives equal text.
    EXPECT_EQ(QJsonDocument(back->toJson()).toJson(), QJsonDocument(json).toJson());

    // A record written before its names followed the other commands' reads the same.
    QJsonObject old = json;
    // Taking the value out removes the old key, so the reader never finds both names in one
    // object.
    const auto rename = [](QJsonObject &o, const char *from, const char *to) {
        o[to] = o.take(from);
    };
    rename(old, "time", "at");
    rename(old, "operator", "by");
    old.remove("id");
    old["identifier"] = "4711";
    QJsonObject reference = old["reference"].toObject();
    rename(reference, "instrument", "id");
    old["reference"] = reference;
    // Qt hands out nested arrays and objects as copies, so each changed level is put back into the
    // one around it, from the inside out; otherwise the old record would keep the new names.
    QJsonArray channels = old["channels"].toArray();
    QJsonObject oldChannel = channels[0].toObject();
    QJsonArray points = oldChannel["as_found"].toArray();
    QJsonObject oldPoint = points[0].toObject();
    rename(oldPoint, "time", "at");
    points[0] = oldPoint;
    oldChannel["as_found"] = points;
    channels[0] = oldChannel;
    old["channels"] = channels;
    const std::optional<LoopCheck::Result> before = LoopCheck::Result::fromJson(old, error);
    ASSERT_TRUE(before) << error.toStdString();
    // Old names are accepted when reading, but writing gives the present ones.
    EXPECT_EQ(QJsonDocument(before->toJson()).toJson(), QJsonDocument(json).toJson());

    // Local times too carry their offset from UTC.
    result.at = QDateTime(QDate(2027, 1, 2), QTime(21, 30));
    result.channels[0].asFound[0].at = result.at;
    // Either an offset or Z will do, so the check holds in whatever zone the machine is set to.
    const QRegularExpression offset("([+-]\\d\\d:\\d\\d|Z)$");
    const QJsonObject local = result.toJson();
    EXPECT_TRUE(offset.match(local["time"].toString()).hasMatch())
        << local["time"].toString().toStdString();
    EXPECT_TRUE(offset.match(local["channels"][0]["as_found"][0]["time"].toString()).hasMatch());

    QJsonObject bad = json;
    // A record of another command is refused even when all its other fields fit.
    bad["command"] = "report";
    EXPECT_FALSE(LoopCheck::Result::fromJson(bad, error));
}

} // namespace
