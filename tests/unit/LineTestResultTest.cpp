// The line test's figures: the error rate's upper bound, the exit status a result gives, and its
// JSON read back as written.

#include "linetest/LineTestResult.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace
{

using LineTest::RateResult;
using LineTest::Result;
using LineTest::Station;

// One-sided 95 % Clopper-Pearson upper bounds as published (0 of n is 1 - 0.05^(1/n)).
TEST(LineTestResult, TheErrorRatesUpperBoundIsClopperPearsons)
{
    // The text rounds the bound up to two figures, so that it stays an upper bound: 2.9513 becomes
    // 3, and 10.2253 becomes 11, not 10. Without a failure the bound stands alone. With 3 of 3
    // failed the rate is already 100 %, and no bound is added.
    struct Case {
        int failed;
        int sent;
        double upperPct;
        const char *text;
    } const cases[] = {
        {0, 1000, 0.2991, "< 0.3 %"},         {0, 100, 2.9513, "< 3 %"},
        {0, 10, 25.8866, "< 26 %"},           {1, 20, 21.6106, "5 % (< 22 %)"},
        {1, 100, 4.6560, "1 % (< 4.7 %)"},    {5, 100, 10.2253, "5 % (< 11 %)"},
        {1, 300, 1.5715, "0.33 % (< 1.6 %)"}, {3, 3, 100, "100 %"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.failed << " of " << c.sent);
        EXPECT_NEAR(LineTest::errorUpperPct(c.failed, c.sent), c.upperPct, 0.0005);
        EXPECT_EQ(LineTest::errorRateText(c.failed, c.sent).toStdString(), c.text);
    }
}

RateResult rate(int rateValue, int sent, int answered, int noReply, int exceptions = 0)
{
    RateResult r;
    r.rate = rateValue;
    r.sent = sent;
    r.answered = answered;
    r.noReply = noReply;
    r.exceptions = exceptions;
    // The CRC errors are what the other outcomes leave over, so that all outcomes add up to sent,
    // as fromJson requires. 100 sent with 97 answered and 3 without a reply leaves 0. The counts
    // passed must not add up to more than sent.
    r.crcErrors = sent - answered - noReply - exceptions;
    r.histogram.assign(LineTest::histogramEdgesMs().size(), 0);
    return r;
}

Station station(int address, std::vector<RateResult> rates)
{
    Station s;
    s.station = address;
    s.rates = std::move(rates);
    return s;
}

TEST(LineTestResult, ItsExitStatusSaysWhetherEveryRequestWasAnswered)
{
    const Station clean = station(1, {rate(9600, 100, 100, 0)});
    const Station someFail = station(2, {rate(9600, 100, 97, 3)});
    const Station silent = station(3, {rate(9600, 100, 0, 100), rate(19200, 100, 0, 100)});
    const Station refuses = station(4, {rate(9600, 100, 0, 0, 100)});
    // Status 0 needs every request answered. A station that gave no reply at any rate makes it 1,
    // ahead of the 5 for failures, and a lost connection makes it 4 even with such a station in
    // the result. Exceptions show that a station is there, so they give 5. A stopped test gives 5
    // although all that was sent was answered.
    struct Case {
        const char *what;
        std::vector<Station> stations;
        bool scanned;
        bool stopped;
        bool lost;
        int exit;
    } const cases[] = {
        {"every request answered", {clean}, false, false, false, 0},
        {"some failed", {clean, someFail}, false, false, false, 5},
        {"a station never answered", {clean, silent}, false, false, false, 1},
        {"exceptions are answers, not silence", {refuses}, false, false, false, 5},
        {"a scan that found nothing", {}, true, false, false, 1},
        {"stopped: not every request was sent", {clean}, false, true, false, 5},
        {"the connection was lost", {clean, silent}, false, false, true, 4},
    };
    for (const Case &c : cases) {
        Result result;
        result.stations = c.stations;
        result.scanned = c.scanned;
        result.stopped = c.stopped;
        result.connectionLost = c.lost;
        EXPECT_EQ(result.exitCode(), c.exit) << c.what;
    }
}

TEST(LineTestResult, ItsJsonReadsBackAsWrittenAndSaysWhyATurnaroundIsMissing)
{
    Result result;
    result.started = QDateTime::fromString("2027-01-03T09:10:00.250+01:00", Qt::ISODateWithMs);
    result.port = "COM3";
    result.line = "8N1";
    result.count = 100;
    result.rates = {9600, 115200};
    result.asked = {1, 3};
    RateResult answered = rate(9600, 100, 98, 2);
    answered.turnaround = {4, 5, 9, 30};
    // The histogram must hold as many replies as were answered, here 98.
    answered.histogram[LineTest::histogramBin(5)] = 98;
    answered.echoed = 100;
    // Given up after 5 of the 100 requests, none of them answered, so this rate has no turnaround
    // to report.
    RateResult givenUp = rate(115200, 5, 0, 5);
    givenUp.givenUp = true;
    Station first = station(1, {answered, givenUp});
    first.fastestClean = std::nullopt;
    result.stations = {first, station(3, {rate(9600, 100, 100, 0)})};
    result.stations[1].fastestClean = 9600;
    result.stations[1].rates[0].roundTrip = true;
    result.hints = {{LineTest::Hint::Kind::Echo, 1, "our request came back: 100 of 100 at 9600"}};
    result.stopped = true;
    result.problem = "stopped";

    const QJsonObject json = result.toJson();
    const QJsonObject silentRate =
        json["stations"].toArray()[0].toObject()["rates"].toArray()[1].toObject();
    // A missing figure is null and not 0, which would read as an immediate reply. The reason
    // stands under status, by the name of the figure.
    EXPECT_TRUE(silentRate["turnaround_ms"].toObject()["min"].isNull());
    EXPECT_EQ(silentRate["turnaround_ms"].toObject()["status"].toObject()["min"].toString(),
              "no reply");
    EXPECT_EQ(silentRate["histogram"].toArray().size(),
              static_cast<qsizetype>(LineTest::histogramEdgesMs().size()));
    // The last bin has no upper edge to give.
    EXPECT_TRUE(silentRate["histogram"].toArray().last().toObject()["to_ms"].isNull());
    EXPECT_TRUE(silentRate["given_up"].toBool());
    EXPECT_EQ(silentRate["sent"].toInt(), 5);
    EXPECT_EQ(json["exit"].toInt(), 5); // stopped
    // The flag belongs to a rate and was set on the second station's alone, so the first must be
    // written as false.
    for (const int at : {0, 1})
        EXPECT_EQ(json["stations"]
                      .toArray()[at]
                      .toObject()["rates"]
                      .toArray()[0]
                      .toObject()["round_trip"],
                  at == 1);

    QString error;
    const std::optional<Result> back = Result::fromJson(json, error);
    ASSERT_TRUE(back) << error.toStdString();
    // The results are compared as JSON, which covers each field that toJson writes.
    EXPECT_EQ(back->toJson(), json);

    QJsonObject other = json;
    other["command"] = "loopcheck";
    EXPECT_FALSE(Result::fromJson(other, error));
    QJsonObject uncounted = json;
    // toArray and toObject return copies, so the changed rate has to be put back level by level,
    // from the rates up to the whole object. Without that, fromJson would get the unchanged JSON
    // and accept it.
    QJsonArray stations = uncounted["stations"].toArray();
    QJsonObject firstJson = stations[0].toObject();
    QJsonArray rates = firstJson["rates"].toArray();
    QJsonObject lost = rates[0].toObject();
    lost["answered"] = 97; // one request of the 100 with no outcome
    rates[0] = lost;
    firstJson["rates"] = rates;
    stations[0] = firstJson;
    uncounted["stations"] = stations;
    EXPECT_FALSE(Result::fromJson(uncounted, error));
}

} // namespace
