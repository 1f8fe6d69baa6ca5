/*
 * Turns the counts of a line test into error figures, texts, an exit code and a JSON record, and
 * reads such a record back. The failed and sent counts pass through binomialCdf and errorUpperPct,
 * and errorRateText words the result with twoDigits' rounding. Result::toJson builds the record
 * from rateJson, turnaroundJson and histogramJson; Result::fromJson takes the same keys back
 * through rateFromJson and refuses a record whose command, histogram size, outcome sum or hint
 * kind does not fit. The tables of names and hint texts are indexed by the enums' values, so table
 * and enum must change together.
 */
#include "linetest/LineTestResult.h"

#include "platform/IsoTime.h"
#include "platform/RecordedLine.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <algorithm>
#include <array>
#include <cmath>

namespace LineTest
{

namespace
{

// Entry i belongs to the Outcome of value i: index 2 is CrcError's. A seventh enumerator without a
// name here would make at() in outcomeText throw.
constexpr std::array<const char *, 6> outcomeNames{"answered", "no reply",  "crc error",
                                                   "garbled",  "exception", "late"};

// These words go into the record as a hint's kind and are looked up again by Result::fromJson, so
// a record written with a word that is later changed here is refused.
constexpr std::array<const char *, 6> kindNames{
    "rate errors", "echo", "idle bytes", "adapter latency", "shared address", "late answers"};

// The macro marks a literal for the translation tools and leaves it in English;
// Hint::textTranslated looks it up at run time in the same context. The literal itself is the key,
// so a reworded text stays untranslated until the translation files follow.
constexpr std::array<const char *, 6> hintTexts{
    QT_TRANSLATE_NOOP("LineTest",
                      "errors grow with the rate: check the terminating resistors at both ends, "
                      "stubs (reflections) and the cable's length; until then use the fastest "
                      "rate without an error"),
    QT_TRANSLATE_NOOP("LineTest",
                      "our own request came back before the reply: the adapter echoes what it "
                      "sends; switch its echo off or use one without echo"),
    QT_TRANSLATE_NOOP("LineTest",
                      "00 or FF bytes came before replies: the line floats between frames; it "
                      "needs bias (fail-safe) resistors"),
    QT_TRANSLATE_NOOP("LineTest",
                      "replies came in pieces or never sooner than about 16 ms: a USB adapter's "
                      "latency timer holds the bytes back; set it lower (1 ms)"),
    QT_TRANSLATE_NOOP("LineTest",
                      "garbled or damaged replies: two modules probably answer at this "
                      "address; connect them one at a time and give each its own address"),
    QT_TRANSLATE_NOOP(
        "LineTest",
        "the station answers after the wait: lengthen the wait for its replies beyond its "
        "slowest answer"),
};

// The probability of at most k failures in n when each fails with p.
double binomialCdf(int k, int n, double p)
{
    // Both ends of p are answered before the logarithms below, which would be infinite there. At p
    // = 0 nothing fails, so at most k failures is certain.
    if (p <= 0)
        return 1;
    // At p = 1 all n fail, so at most k failures happens just when k reaches n.
    if (p >= 1)
        return k >= n ? 1 : 0;
    double sum = 0;
    const double logP = std::log(p);
    // log1p keeps the digits of a small p that 1 - p would round away.
    const double logQ = std::log1p(-p);
    for (int i = 0; i <= k; ++i) {
        // Each term is C(n,i) p^i (1-p)^(n-i), put together as logarithms because factorials
        // overflow a double from 171! on; lgamma(n + 1) is ln n!. With k = 0, n = 100, p = 0.03
        // the one term is exp(100 ln 0.97), about 0.048.
        const double logTerm = std::lgamma(n + 1.0) - std::lgamma(i + 1.0) -
                               std::lgamma(n - i + 1.0) + i * logP + (n - i) * logQ;
        sum += std::exp(logTerm);
    }
    // Rounding in the terms can carry the sum a hair past 1.
    return std::min(sum, 1.0);
}

// Two significant digits, rounded up when a bound must stay a bound.
QString twoDigits(double value, bool up)
{
    // log10 has no finite value for zero or less.
    if (value <= 0)
        return QStringLiteral("0");
    // The power of ten of the first digit: 0.29912 gives -1, so two digits need 1 - (-1) = 2
    // decimals. Rounded up that is 30 hundredths, "0.30", and "0.3" once the zero is cut.
    const int magnitude = static_cast<int>(std::floor(std::log10(value)));
    // From 10 on no decimals are left, so 100 and above keep their whole part, three digits or
    // more; at the small end six decimals are the limit.
    const int decimals = std::clamp(1 - magnitude, 0, 6);
    const double scale = std::pow(10.0, decimals);
    // A hair below an exact figure stays on it: 0.3000000001 is not 0.31.
    const double scaled = value * scale;
    const double rounded = up ? std::ceil(scaled - 1e-9) : std::round(scaled);
    QString text = QString::number(rounded / scale, 'f', decimals);
    // Zeros are cut after a decimal point alone, otherwise 20 would become 2.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// No value becomes JSON null, which optionalInteger turns back into nullopt; a turnaround of 0 ms
// thus stays different from none.
QJsonValue integer(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// Null, a missing key and a string all fail isDouble and give nullopt.
std::optional<int> optionalInteger(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<int>(value.toInt()) : std::nullopt;
}

QJsonArray integers(const std::vector<int> &values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

// Anything but an array gives an empty list, and an item that is no whole number becomes 0.
std::vector<int> integersFrom(const QJsonValue &value)
{
    std::vector<int> values;
    for (const QJsonValue &item : value.toArray())
        values.push_back(item.toInt());
    return values;
}

// The four figures are present or absent together, so min is asked for all of them. When they are
// null, status names the reason for each; rateFromJson does not read it.
QJsonObject turnaroundJson(const Turnaround &turnaround)
{
    QJsonObject json{{QStringLiteral("min"), integer(turnaround.min)},
                     {QStringLiteral("median"), integer(turnaround.median)},
                     {QStringLiteral("p95"), integer(turnaround.p95)},
                     {QStringLiteral("max"), integer(turnaround.max)}};
    if (!turnaround.min) {
        const QString why = QStringLiteral("no reply");
        json.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("min"), why},
                                                          {QStringLiteral("median"), why},
                                                          {QStringLiteral("p95"), why},
                                                          {QStringLiteral("max"), why}});
    }
    return json;
}

// Every edge gets its bin even when counts is empty or short, with 0 for what is missing, so the
// record has the number of bins that rateFromJson demands.
QJsonArray histogramJson(const std::vector<int> &counts)
{
    const std::vector<int> &edges = histogramEdgesMs();
    QJsonArray bins;
    for (std::size_t bin = 0; bin < edges.size(); ++bin) {
        // The last bin is open upwards, which null says.
        const QJsonValue to = bin + 1 < edges.size() ? QJsonValue(edges[bin + 1]) : QJsonValue();
        bins.append(QJsonObject{{QStringLiteral("from_ms"), edges[bin]},
                                {QStringLiteral("to_ms"), to},
                                {QStringLiteral("count"), bin < counts.size() ? counts[bin] : 0}});
    }
    return bins;
}

// A missing or non-numeric member reads as 0 without an error. For sent and the outcomes, the sum
// check in rateFromJson catches the cases where that upsets the total.
int member(const QJsonObject &json, const char *name)
{
    return json.value(QLatin1String(name)).toInt();
}

// Gives nullopt with error set at the first mismatch; error is left alone on success. The two
// percentages in the record are not read, as RateResult works them out from its counts. A
// gateway's null rate comes back as 0.
std::optional<RateResult> rateFromJson(const QJsonObject &json, QString &error)
{
    RateResult rate;
    rate.rate = member(json, "rate");
    rate.sent = member(json, "sent");
    rate.answered = member(json, "answered");
    rate.noReply = member(json, "no_reply");
    rate.crcErrors = member(json, "crc_errors");
    rate.garbled = member(json, "garbled");
    rate.exceptions = member(json, "exceptions");
    rate.late = member(json, "late");
    rate.echoed = member(json, "echoed");
    rate.idleBytes = member(json, "idle_bytes");
    rate.inPieces = member(json, "in_pieces");
    rate.roundTrip = json.value(QStringLiteral("round_trip")).toBool();
    rate.givenUp = json.value(QStringLiteral("given_up")).toBool();
    const QJsonObject turnaround = json.value(QStringLiteral("turnaround_ms")).toObject();
    rate.turnaround.min = optionalInteger(turnaround.value(QStringLiteral("min")));
    rate.turnaround.median = optionalInteger(turnaround.value(QStringLiteral("median")));
    rate.turnaround.p95 = optionalInteger(turnaround.value(QStringLiteral("p95")));
    rate.turnaround.max = optionalInteger(turnaround.value(QStringLiteral("max")));
    const QJsonArray bins = json.value(QStringLiteral("histogram")).toArray();
    // Counts are taken by position, without looking at from_ms and to_ms, so a record with another
    // number of bins could not be assigned to the edges.
    if (bins.size() != static_cast<qsizetype>(histogramEdgesMs().size())) {
        error = QStringLiteral("the histogram of station %1 at %2 has %3 bins, not %4")
                    .arg(member(json, "station"))
                    .arg(rate.rate)
                    .arg(bins.size())
                    .arg(histogramEdgesMs().size());
        return std::nullopt;
    }
    for (const QJsonValue &bin : bins)
        rate.histogram.push_back(bin.toObject().value(QStringLiteral("count")).toInt());
    rate.lateTurnaroundMaxMs =
        optionalInteger(json.value(QStringLiteral("late_turnaround_max_ms")));
    // A request has exactly one of these six outcomes, for example 100 sent = 97 answered + 2
    // without reply + 1 late. Echoed, idle bytes and in pieces describe requests already counted
    // here, so they stay out of the sum.
    const int outcomes =
        rate.answered + rate.noReply + rate.crcErrors + rate.garbled + rate.exceptions + rate.late;
    if (outcomes != rate.sent) {
        error = QStringLiteral("station %1 at %2: %3 sent but %4 outcomes")
                    .arg(member(json, "station"))
                    .arg(rate.rate)
                    .arg(rate.sent)
                    .arg(outcomes);
        return std::nullopt;
    }
    return rate;
}

} // namespace

QString outcomeText(Outcome outcome)
{
    return QString::fromLatin1(outcomeNames.at(static_cast<std::size_t>(outcome)));
}

// Built at the first call and kept until the program ends, so the reference may be held. There are
// 20 + 12 = 32 edges; with a different number, records written before would fail the size check in
// rateFromJson.
const std::vector<int> &histogramEdgesMs()
{
    static const std::vector<int> edges = [] {
        std::vector<int> list;
        for (int ms = 0; ms < 20; ++ms)
            list.push_back(ms);
        for (int ms : {20, 25, 30, 40, 50, 75, 100, 150, 200, 300, 500, 1000})
            list.push_back(ms);
        return list;
    }();
    return edges;
}

// upper_bound finds the first edge above ms, and the bin is the one before it: for 22 ms that edge
// is 25 at index 21, so bin 20, from 20 to 25. From 1000 ms on there is no such edge and the last
// bin, 31, results. A negative ms counts as 0, since otherwise the index would wrap below zero.
std::size_t histogramBin(int ms)
{
    const std::vector<int> &edges = histogramEdgesMs();
    const auto above = std::upper_bound(edges.begin(), edges.end(), std::max(ms, 0));
    return static_cast<std::size_t>(above - edges.begin()) - 1;
}

// The 100.0 makes the division a floating one; nothing sent gives 0 instead of a division by zero.
double errorPct(int failed, int sent)
{
    return sent > 0 ? 100.0 * failed / sent : 0;
}

// Finds the bound by bisection on p: the chance of at most failed failures falls as p grows, so it
// crosses 5 % once. For 0 of 100 it solves (1 - p)^100 = 0.05, which gives about 2.95 %.
double errorUpperPct(int failed, int sent)
{
    if (sent <= 0)
        return 0;
    // With everything failed that chance is 1 at every p below 1, so there is no crossing to
    // search for.
    if (failed >= sent)
        return 100;
    // One-sided 95 %: the p at which at most `failed` failures are as unlikely as 5 %.
    constexpr double Alpha = 0.05;
    // The bound lies above the measured share, where the chance is still well over 5 %. From here
    // on low stays on the side above 5 % and high on the other.
    double low = static_cast<double>(failed) / sent;
    double high = 1;
    // A hundred halvings are more than a double can resolve, so no tolerance is needed to end the
    // loop. Each step sums failed + 1 terms.
    for (int step = 0; step < 100; ++step) {
        const double mid = (low + high) / 2;
        if (binomialCdf(failed, sent, mid) > Alpha)
            low = mid;
        else
            high = mid;
    }
    // high is the side where the chance is no more than 5 %, so the search errs upwards.
    return 100 * high;
}

// The bound is rounded up and the share to the nearest, so rounding does not make the bound look
// better than it is: 1 of 100 reads "1 % (< 4.7 %)".
QString errorRateText(int failed, int sent)
{
    const QString bound =
        QStringLiteral("< %1 %").arg(twoDigits(errorUpperPct(failed, sent), true));
    if (failed == 0)
        return bound;
    // The bound would be 100 % as well and add nothing.
    if (failed >= sent)
        return QStringLiteral("100 %");
    return QStringLiteral("%1 % (%2)").arg(twoDigits(errorPct(failed, sent), false), bound);
}

// A station not reached before a stop has nothing sent and is not silent. CRC errors and garbled
// bytes do not count as a sign of life, so a station that brought nothing else is silent and leads
// exitCode to 1.
bool Station::silent() const
{
    const bool asked = std::any_of(rates.begin(), rates.end(),
                                   [](const RateResult &rate) { return rate.sent > 0; });
    return asked && std::none_of(rates.begin(), rates.end(), [](const RateResult &rate) {
               return rate.answered > 0 || rate.exceptions > 0 || rate.late > 0;
           });
}

QString Hint::text() const
{
    return QString::fromLatin1(hintTexts.at(static_cast<std::size_t>(kind)));
}

QString Hint::textTranslated() const
{
    return QCoreApplication::translate("LineTest", hintTexts.at(static_cast<std::size_t>(kind)));
}

// Each piece gets its values before it is joined on. arg() replaces the lowest-numbered marker in
// the whole string, so in a joined text one value would fill the %1 of several pieces.
QString Hint::evidenceOf(const std::vector<Fact> &facts, bool translated)
{
    QString text;
    for (const Fact &fact : facts) {
        QString piece = translated ? QCoreApplication::translate("LineTest", fact.text)
                                   : QString::fromUtf8(fact.text);
        for (const QString &value : fact.values)
            piece = piece.arg(value);
        text += piece;
    }
    return text;
}

QString Hint::evidenceTranslated() const
{
    return facts.empty() ? evidence : evidenceOf(facts, true);
}

QString kindText(Hint::Kind kind)
{
    return QString::fromLatin1(kindNames.at(static_cast<std::size_t>(kind)));
}

bool Station::roundTrips() const
{
    return std::any_of(rates.begin(), rates.end(),
                       [](const RateResult &rate) { return rate.roundTrip; });
}

bool Result::roundTrips() const
{
    return std::any_of(stations.begin(), stations.end(),
                       [](const Station &station) { return station.roundTrips(); });
}

// The first match wins, so the order is a ranking: a lost connection before a silent station, that
// before single failures. One silent station beside one with three failures gives 1, not 5.
int Result::exitCode() const
{
    constexpr int Done = 0;
    constexpr int NoReply = 1;
    constexpr int PortFailed = 4;
    constexpr int SomeFailed = 5;
    if (connectionLost)
        return PortFailed;
    // A scan stopped before it found a station has not shown that there is none, so it goes on to
    // the stopped case below.
    if ((scanned && stations.empty() && !stopped) ||
        std::any_of(stations.begin(), stations.end(),
                    [](const Station &station) { return station.silent(); }))
        return NoReply;
    const bool failed = std::any_of(stations.begin(), stations.end(), [](const Station &station) {
        return std::any_of(station.rates.begin(), station.rates.end(),
                           [](const RateResult &rate) { return rate.failed() > 0; });
    });
    // A stopped test gives 5 even when each request sent was answered. Exception replies count as
    // failed too, since failed() is all that is not answered.
    return failed || stopped ? SomeFailed : Done;
}

// The station's number is repeated in each rate's object; rateFromJson uses it for its error
// messages, while the Station takes its own from the object around it.
QJsonObject rateJson(int station, const RateResult &rate)
{
    return {{QStringLiteral("station"), station},
            // 0: a gateway's line, whose rate is not ours to name.
            {QStringLiteral("rate"), rate.rate > 0 ? QJsonValue(rate.rate) : QJsonValue()},
            {QStringLiteral("sent"), rate.sent},
            {QStringLiteral("answered"), rate.answered},
            {QStringLiteral("no_reply"), rate.noReply},
            {QStringLiteral("crc_errors"), rate.crcErrors},
            {QStringLiteral("garbled"), rate.garbled},
            {QStringLiteral("exceptions"), rate.exceptions},
            {QStringLiteral("late"), rate.late},
            {QStringLiteral("echoed"), rate.echoed},
            {QStringLiteral("idle_bytes"), rate.idleBytes},
            {QStringLiteral("in_pieces"), rate.inPieces},
            {QStringLiteral("round_trip"), rate.roundTrip},
            {QStringLiteral("given_up"), rate.givenUp},
            {QStringLiteral("turnaround_ms"), turnaroundJson(rate.turnaround)},
            {QStringLiteral("histogram"), histogramJson(rate.histogram)},
            {QStringLiteral("error_pct"), rate.errorPct()},
            {QStringLiteral("error_upper_pct"), rate.errorUpperPct()},
            {QStringLiteral("late_turnaround_max_ms"), integer(rate.lateTurnaroundMaxMs)}};
}

// The hints go out in English whatever the program's language, and without their facts. Their
// text, incomplete and exit are for the record's readers: fromJson skips them, as they follow from
// the other fields.
QJsonObject Result::toJson() const
{
    QJsonArray stationList;
    for (const Station &station : stations) {
        QJsonArray rateList;
        for (const RateResult &rate : station.rates)
            rateList.append(rateJson(station.station, rate));
        // With a gateway the rate is 0, a placeholder, so no fastest rate is named.
        stationList.append(
            QJsonObject{{QStringLiteral("station"), station.station},
                        {QStringLiteral("rates"), rateList},
                        {QStringLiteral("fastest_clean_rate"),
                         lineByGateway ? QJsonValue() : integer(station.fastestClean)}});
    }
    QJsonArray hintList;
    for (const Hint &hint : hints)
        hintList.append(QJsonObject{{QStringLiteral("kind"), kindText(hint.kind)},
                                    {QStringLiteral("station"), hint.station},
                                    {QStringLiteral("text"), hint.text()},
                                    {QStringLiteral("evidence"), hint.evidence}});
    // An invalid start time and an empty problem become null, which fromJson reads back as an
    // invalid time and an empty string.
    QJsonObject json{
        {QStringLiteral("command"), QStringLiteral("linetest")},
        {QStringLiteral("time"),
         started.isValid() ? QJsonValue(isoTime(started, Qt::ISODateWithMs)) : QJsonValue()},
        {QStringLiteral("tool"), tool},
        {QStringLiteral("port"), port},
        {QStringLiteral("count"), count},
        {QStringLiteral("rates"), lineByGateway ? QJsonValue() : integers(rates)},
        {QStringLiteral("wait_ms"), waitMs},
        {QStringLiteral("scanned"), scanned},
        {QStringLiteral("asked"), integers(asked)},
        {QStringLiteral("stations"), stationList},
        {QStringLiteral("hints"), hintList},
        {QStringLiteral("problem"), problem.isEmpty() ? QJsonValue() : QJsonValue(problem)},
        {QStringLiteral("stopped"), stopped},
        {QStringLiteral("connection_lost"), connectionLost},
        {QStringLiteral("incomplete"), incomplete()},
        {QStringLiteral("exit"), exitCode()}};
    // The counterpart is RecordedLine::read in fromJson, which gives back both line and
    // lineByGateway.
    RecordedLine::write(json, line, lineByGateway);
    return json;
}

// Gives a whole result or none: the first rate or hint that does not fit ends the reading. Other
// missing keys are no error and leave 0, false or empty.
std::optional<Result> Result::fromJson(const QJsonObject &json, QString &error)
{
    if (json.value(QStringLiteral("command")).toString() != QLatin1String("linetest")) {
        error = QStringLiteral("not a line test's record");
        return std::nullopt;
    }
    Result result;
    result.started =
        QDateTime::fromString(json.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    result.tool = json.value(QStringLiteral("tool")).toString();
    result.port = json.value(QStringLiteral("port")).toString();
    // Must come before the rates, whose reading depends on it.
    result.lineByGateway = RecordedLine::read(json, result.line);
    result.count = member(json, "count");
    // A gateway's record has null for its rates; the single 0 matches the rate that rateFromJson
    // gives for it.
    result.rates = result.lineByGateway ? std::vector<int>{0}
                                        : integersFrom(json.value(QStringLiteral("rates")));
    result.waitMs = member(json, "wait_ms");
    result.scanned = json.value(QStringLiteral("scanned")).toBool();
    result.asked = integersFrom(json.value(QStringLiteral("asked")));
    result.problem = json.value(QStringLiteral("problem")).toString();
    result.stopped = json.value(QStringLiteral("stopped")).toBool();
    result.connectionLost = json.value(QStringLiteral("connection_lost")).toBool();
    for (const QJsonValue &item : json.value(QStringLiteral("stations")).toArray()) {
        const QJsonObject stationJson = item.toObject();
        Station station;
        station.station = member(stationJson, "station");
        station.fastestClean =
            optionalInteger(stationJson.value(QStringLiteral("fastest_clean_rate")));
        for (const QJsonValue &rateItem : stationJson.value(QStringLiteral("rates")).toArray()) {
            std::optional<RateResult> rate = rateFromJson(rateItem.toObject(), error);
            // rateFromJson has already set error.
            if (!rate)
                return std::nullopt;
            station.rates.push_back(std::move(*rate));
        }
        result.stations.push_back(std::move(station));
    }
    for (const QJsonValue &item : json.value(QStringLiteral("hints")).toArray()) {
        const QJsonObject hintJson = item.toObject();
        const QString kind = hintJson.value(QStringLiteral("kind")).toString();
        // The position in the table is the enum's value: "idle bytes" is found at 2,
        // Kind::IdleBytes.
        const auto known = std::find_if(kindNames.begin(), kindNames.end(), [&](const char *name) {
            return kind == QLatin1String(name);
        });
        // Without this, the end position 6 would be cast to a Kind that does not exist, and
        // Hint::text would throw.
        if (known == kindNames.end()) {
            error = QStringLiteral("a hint's kind is not known: %1").arg(kind);
            return std::nullopt;
        }
        // The facts stay empty, so evidenceTranslated falls back on the stored English; the hint's
        // text comes from its kind again.
        Hint hint;
        hint.kind = static_cast<Hint::Kind>(known - kindNames.begin());
        hint.station = member(hintJson, "station");
        hint.evidence = hintJson.value(QStringLiteral("evidence")).toString();
        result.hints.push_back(std::move(hint));
    }
    return result;
}

} // namespace LineTest
