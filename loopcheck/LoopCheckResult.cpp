/*
 * Judges points, channels and whole runs, and carries a run to JSON and back. decide() rates a
 * single error; the ratings roll up through pointsVerdict() and the two verdict() methods into
 * exitCode(). toJson() writes verdicts, the ratio and warnings worked out on the spot, and
 * fromJson() does not read them, as they follow from the stored values. Texts and key names are
 * the file format: both directions share the same tables, and either() also accepts older keys.
 * Many lacking values are written as null, with the reason under status.
 */
#include "loopcheck/LoopCheckResult.h"

#include "platform/IsoTime.h"
#include "platform/RecordedLine.h"

#include <QJsonArray>
#include <array>
#include <cmath>

namespace LoopCheck
{

namespace
{

struct Named {
    PointResult result;
    const char *text;
};
// Serves resultText() and resultFromText() alike, so changing a text here makes records already
// written unreadable. A result without an entry would be written as an empty text, which
// readPoints() refuses.
constexpr std::array<Named, 6> resultNames{{{PointResult::Pass, "pass"},
                                            {PointResult::Fail, "fail"},
                                            {PointResult::Indeterminate, "indeterminate"},
                                            {PointResult::Unstable, "unstable"},
                                            {PointResult::Skipped, "skipped"},
                                            {PointResult::NoReply, "no reply"}}};

// Indexed by the enumerator's number in confirmedText() and cast back from the index in
// fromJson(), so the order must be that of CalibrationWrite::Confirmed.
constexpr std::array<const char *, 3> confirmedNames{"echo", "read back",
                                                     "unknown: may have changed"};

// An error sitting on the tolerance passes, whatever its binary digits.
constexpr double Slack = 1e-9;

// An absent value becomes JSON null and not a missing key. addStatus() relies on this: it explains
// nulls, while a key that is not there gives undefined and is passed over.
QJsonValue number(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue integer(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// Null reads back as an empty text, since toString() gives an empty string for it, so nothing is
// lost on the way.
QJsonValue text(const QString &value)
{
    return value.isEmpty() ? QJsonValue() : QJsonValue(value);
}

std::optional<double> optionalNumber(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A number with a fraction counts as present but reads as 0, the value toInt() falls back on; null
// or another type gives nullopt.
std::optional<int> optionalInteger(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<int>(value.toInt()) : std::nullopt;
}

// The why of each null among names, a value from the module or one made of it.
void addStatus(QJsonObject &json, const QStringList &names, const QString &why)
{
    // Added only when at least one of the names is null, so a complete object has no status key.
    QJsonObject status;
    for (const QString &name : names)
        if (json.value(name).isNull())
            status[name] = why;
    if (!status.isEmpty())
        json[QStringLiteral("status")] = status;
}

QJsonObject pointJson(const Point &point)
{
    QJsonObject json{{QStringLiteral("percent"), point.percent},
                     {QStringLiteral("applied"), point.applied},
                     {QStringLiteral("unit"), point.unit},
                     {QStringLiteral("expected"), point.expected},
                     {QStringLiteral("reading"), number(point.reading)},
                     {QStringLiteral("raw"), integer(point.raw)},
                     {QStringLiteral("raw_signal"), number(point.rawSignal)},
                     {QStringLiteral("error"), number(point.error)},
                     {QStringLiteral("error_pct_span"), number(point.errorPctSpan)},
                     {QStringLiteral("result"), resultText(point.result)},
                     {QStringLiteral("time"),
                      point.at ? QJsonValue(isoTime(*point.at, Qt::ISODateWithMs)) : QJsonValue()}};
    // A judged point can lack values too: when the raw reply failed, raw and raw_signal are null
    // and both get the status "no reply". For unstable and skipped points the result itself is the
    // reason. The time is not among the names, so a null there has no status.
    addStatus(json,
              {QStringLiteral("reading"), QStringLiteral("raw"), QStringLiteral("raw_signal"),
               QStringLiteral("error"), QStringLiteral("error_pct_span")},
              point.result == PointResult::Unstable || point.result == PointResult::Skipped
                  ? resultText(point.result)
                  : QStringLiteral("no reply"));
    return json;
}

// A value under its name now or the one files written before had; undefined when neither.
QJsonValue either(const QJsonObject &json, const char *name, const char *before)
{
    // A null under the present name is kept; only a missing key turns to the older one.
    const QJsonValue value = json.value(QLatin1String(name));
    return value.isUndefined() ? json.value(QLatin1String(before)) : value;
}

QJsonArray pointsJson(const std::vector<Point> &points)
{
    QJsonArray array;
    for (const Point &point : points)
        array.append(pointJson(point));
    return array;
}

// Fills points as it goes, so after a failure the list holds the entries before the bad one, and
// fromJson() gives up the whole record. An unknown result is refused because a default could alter
// the verdict. An entry that is no object fails the same way, having no result.
bool readPoints(const QJsonValue &value, std::vector<Point> &points, QString &error)
{
    if (!value.isArray()) {
        error = QStringLiteral("points are not a list");
        return false;
    }
    for (const QJsonValue &item : value.toArray()) {
        const QJsonObject json = item.toObject();
        Point point;
        point.percent = json.value(QStringLiteral("percent")).toDouble();
        point.applied = json.value(QStringLiteral("applied")).toDouble();
        point.unit = json.value(QStringLiteral("unit")).toString();
        point.expected = json.value(QStringLiteral("expected")).toDouble();
        point.reading = optionalNumber(json.value(QStringLiteral("reading")));
        point.raw = optionalInteger(json.value(QStringLiteral("raw")));
        point.rawSignal = optionalNumber(json.value(QStringLiteral("raw_signal")));
        point.error = optionalNumber(json.value(QStringLiteral("error")));
        point.errorPctSpan = optionalNumber(json.value(QStringLiteral("error_pct_span")));
        const std::optional<PointResult> result =
            resultFromText(json.value(QStringLiteral("result")).toString());
        if (!result) {
            error = QStringLiteral("a point's result is not known: %1")
                        .arg(json.value(QStringLiteral("result")).toString());
            return false;
        }
        point.result = *result;
        const QString at = either(json, "time", "at").toString();
        if (!at.isEmpty())
            point.at = QDateTime::fromString(at, Qt::ISODateWithMs);
        points.push_back(point);
    }
    return true;
}

// One unanswered point decides for the whole list, even after failures. Otherwise anything but a
// pass counts as a failure, including indeterminate, unstable and skipped. An empty list gives a
// pass here, so Result::verdict() tests for that itself.
Verdict pointsVerdict(const std::vector<Point> &points)
{
    bool fail = false;
    for (const Point &point : points) {
        if (point.result == PointResult::NoReply)
            return Verdict::NoReply;
        fail = fail || point.result != PointResult::Pass;
    }
    return fail ? Verdict::Fail : Verdict::Pass;
}

} // namespace

QString resultText(PointResult result)
{
    for (const Named &named : resultNames)
        if (named.result == result)
            return QLatin1String(named.text);
    return {};
}

std::optional<PointResult> resultFromText(const QString &text)
{
    for (const Named &named : resultNames)
        if (text == QLatin1String(named.text))
            return named.result;
    return std::nullopt;
}

QString ruleText(DecisionRule rule)
{
    return rule == DecisionRule::GuardBand ? QStringLiteral("guard band")
                                           : QStringLiteral("simple acceptance");
}

// Works on the size of the error, whatever its sign. With a tolerance of 0.5 and an uncertainty of
// 0.2, an error of 0.6 fails and one of 0.2 passes under either rule, while 0.4 passes under
// simple acceptance but is indeterminate with the guard band, as 0.4 + 0.2 exceeds 0.5. An
// uncertainty of 0 makes both rules agree.
PointResult decide(double errorPctSpan, double tolerancePctSpan, DecisionRule rule,
                   double uncertaintyPctSpan)
{
    const double error = std::abs(errorPctSpan);
    if (error > tolerancePctSpan + Slack)
        return PointResult::Fail;
    // The slack matters for the sum as well: 0.1 + 0.2 is slightly more than 0.3 in binary and
    // would miss a tolerance of 0.3.
    if (rule == DecisionRule::GuardBand && error + uncertaintyPctSpan > tolerancePctSpan + Slack)
        return PointResult::Indeterminate;
    return PointResult::Pass;
}

QString confirmedText(CalibrationWrite::Confirmed confirmed)
{
    return QLatin1String(confirmedNames[static_cast<std::size_t>(confirmed)]);
}

// Without a positive uncertainty there is no ratio, which avoids a division by zero and keeps
// warnings() from judging one. A tolerance of 0.5 with an uncertainty of 0.2 gives 2.5, below the
// 4 that warnings() asks for.
std::optional<double> Reference::ratio(double tolerancePctSpan) const
{
    if (!uncertaintyPctSpan || *uncertaintyPctSpan <= 0)
        return std::nullopt;
    return tolerancePctSpan / *uncertaintyPctSpan;
}

QStringList Reference::warnings(double tolerancePctSpan, const QDate &on) const
{
    QStringList list;
    if (const std::optional<double> r = ratio(tolerancePctSpan); r && *r < 4.0 - Slack)
        list << QStringLiteral("test uncertainty ratio %1:1 is below 4:1")
                    .arg(QString::number(*r, 'f', 1));
    // On the due date itself the reference is still in date; the warning starts the day after. An
    // invalid date, as from a run without a time, gives no warning.
    if (due && on.isValid() && *due < on)
        list << QStringLiteral("the reference was due on %1").arg(due->toString(Qt::ISODate));
    return list;
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("PASS");
    case Verdict::Fail:
        return QStringLiteral("FAIL");
    case Verdict::NoReply:
        return QStringLiteral("NO ANSWER");
    case Verdict::Incomplete:
        return QStringLiteral("INCOMPLETE");
    }
    return {};
}

// The order of the tests ranks the verdicts: silence first, then a lost connection, then failure.
// With the connection lost, only channels that carry a problem are incomplete, so those finished
// before without one keep their own verdict. A problem fails a channel even if its points all
// pass.
Verdict Result::verdict(const Channel &channel) const
{
    const Verdict points = pointsVerdict(channel.final());
    if (points == Verdict::NoReply)
        return Verdict::NoReply;
    if (connectionLost && !channel.problem.isEmpty())
        return Verdict::Incomplete;
    if (!channel.problem.isEmpty() || channel.final().empty())
        return Verdict::Fail;
    return points;
}

Verdict Result::verdict() const
{
    if (connectionLost)
        return Verdict::Incomplete;
    // A problem without channels is what LoopCheckJob::finishReading() leaves when the settings
    // could not be read, and it counts as no answer.
    if (channels.empty())
        return problem.isEmpty() ? Verdict::Fail : Verdict::NoReply;
    // A silent channel outranks a failed one wherever it stands in the list. A stopped run cannot
    // pass, even when the points it did all passed.
    bool fail = false;
    for (const Channel &channel : channels) {
        const Verdict v = verdict(channel);
        if (v == Verdict::NoReply)
            return Verdict::NoReply;
        fail = fail || v != Verdict::Pass;
    }
    return fail || stopped ? Verdict::Fail : Verdict::Pass;
}

// Only a pass gives 0. LoopCheckJob::end() stores this number in exit when the run is over, and
// toJson() writes the stored one without working it out again.
int Result::exitCode() const
{
    switch (verdict()) {
    case Verdict::Pass:
        return 0;
    case Verdict::Fail:
        return 5;
    case Verdict::NoReply:
        return 1;
    case Verdict::Incomplete:
        return 4;
    }
    return 5;
}

QJsonObject Result::toJson() const
{
    QJsonArray channelList;
    for (const Channel &channel : channels) {
        QJsonObject json{{QStringLiteral("channel"), channel.channel},
                         {QStringLiteral("type"), channel.type},
                         {QStringLiteral("lower"), channel.lower},
                         {QStringLiteral("upper"), channel.upper},
                         {QStringLiteral("verdict"), verdictText(verdict(channel))},
                         {QStringLiteral("problem"), text(channel.problem)},
                         {QStringLiteral("as_found"), pointsJson(channel.asFound)}};
        // The key's presence is the record of adjusted: fromJson() sets the flag from it. It is
        // therefore written even with an empty list and left out for a channel that was not
        // adjusted.
        if (channel.adjusted)
            json.insert(QStringLiteral("as_left"), pointsJson(channel.asLeft));
        QJsonArray writes;
        for (const CalibrationWrite &write : channel.adjustment) {
            QJsonObject written{{QStringLiteral("written"), write.written},
                                {QStringLiteral("confirmed"), confirmedText(write.confirmed)},
                                {QStringLiteral("held"), integer(write.held)},
                                {QStringLiteral("reading"), number(write.reading)}};
            addStatus(written, {QStringLiteral("held"), QStringLiteral("reading")},
                      QStringLiteral("not read"));
            writes.append(written);
        }
        json.insert(QStringLiteral("adjustment"), writes);
        QJsonObject calibration{{QStringLiteral("before"), integer(channel.calibration.before)},
                                {QStringLiteral("after"), integer(channel.calibration.after)}};
        addStatus(calibration, {QStringLiteral("before"), QStringLiteral("after")},
                  QStringLiteral("not read"));
        json.insert(QStringLiteral("calibration"), calibration);
        channelList.append(json);
    }
    const std::optional<double> ratio = reference.ratio(tolerancePctSpan);
    QJsonArray warnings;
    // Judged on the date of the run, not today's, so a record written again later shows the same
    // warnings.
    for (const QString &warning : reference.warnings(tolerancePctSpan, at.date()))
        warnings.append(warning);
    // The identifier is text in memory but a number in the file. One that is no whole number
    // becomes null with a status, and leading zeros are lost: 007 is written as 7.
    bool isNumber = false;
    const int id = identifier.toInt(&isNumber);
    QJsonObject json{
        {QStringLiteral("command"), QStringLiteral("loopcheck")},
        {QStringLiteral("time"), isoTime(at, Qt::ISODateWithMs)},
        {QStringLiteral("tool"), tool},
        {QStringLiteral("port"), port},
        {QStringLiteral("operator"), text(by)},
        {QStringLiteral("site"), text(site)},
        {QStringLiteral("station"), station},
        {QStringLiteral("id"), isNumber ? QJsonValue(id) : QJsonValue()},
        {QStringLiteral("exit"), exit},
        {QStringLiteral("verdict"), verdictText(verdict())},
        {QStringLiteral("problem"), text(problem)},
        {QStringLiteral("connection_lost"), connectionLost},
        {QStringLiteral("stopped"), stopped},
        {QStringLiteral("tolerance_pct_span"), tolerancePctSpan},
        {QStringLiteral("decision_rule"), ruleText(rule)},
        {QStringLiteral("reference"),
         QJsonObject{{QStringLiteral("instrument"), text(reference.id)},
                     {QStringLiteral("certificate"), text(reference.certificate)},
                     {QStringLiteral("due"), reference.due
                                                 ? QJsonValue(reference.due->toString(Qt::ISODate))
                                                 : QJsonValue()},
                     {QStringLiteral("uncertainty_pct_span"), number(reference.uncertaintyPctSpan)},
                     {QStringLiteral("ratio"), number(ratio)},
                     {QStringLiteral("warnings"), warnings}}},
        {QStringLiteral("samples"), samples},
        {QStringLiteral("band_pct_span"), bandPctSpan},
        {QStringLiteral("settle_timeout_s"), settleTimeoutMs / 1000.0},
        {QStringLiteral("sample_interval_s"), sampleIntervalMs / 1000.0},
        {QStringLiteral("backup"), text(backup)},
        {QStringLiteral("channels"), channelList}};
    RecordedLine::write(json, line, lineByGateway);
    addStatus(json, {QStringLiteral("id")}, QStringLiteral("not read"));
    return json;
}

// Refuses a record of another command, with an unknown decision rule, without a channel list or
// with an unreadable point, and says why in error. Missing plain values take Qt's defaults, such
// as 0, false or an empty text.
std::optional<Result> Result::fromJson(const QJsonObject &json, QString &error)
{
    if (json.value(QStringLiteral("command")).toString() != QLatin1String("loopcheck")) {
        error = QStringLiteral("not a loop check's record");
        return std::nullopt;
    }
    Result result;
    result.at = QDateTime::fromString(either(json, "time", "at").toString(), Qt::ISODateWithMs);
    result.tool = json.value(QStringLiteral("tool")).toString();
    result.port = json.value(QStringLiteral("port")).toString();
    result.lineByGateway = RecordedLine::read(json, result.line);
    result.by = either(json, "operator", "by").toString();
    result.site = json.value(QStringLiteral("site")).toString();
    result.station = json.value(QStringLiteral("station")).toInt();
    // A number turns into its digits and a text is taken as it stands; null gives an empty
    // identifier.
    const QJsonValue id = either(json, "id", "identifier");
    result.identifier = id.isDouble() ? QString::number(id.toInt()) : id.toString();
    result.exit = json.value(QStringLiteral("exit")).toInt();
    result.problem = json.value(QStringLiteral("problem")).toString();
    result.connectionLost = json.value(QStringLiteral("connection_lost")).toBool();
    result.stopped = json.value(QStringLiteral("stopped")).toBool();
    result.tolerancePctSpan = json.value(QStringLiteral("tolerance_pct_span")).toDouble();
    // A missing rule is refused too, as it matches neither name; guessing one could change how the
    // results are understood.
    const QString rule = json.value(QStringLiteral("decision_rule")).toString();
    if (rule == ruleText(DecisionRule::GuardBand))
        result.rule = DecisionRule::GuardBand;
    else if (rule != ruleText(DecisionRule::Simple)) {
        error = QStringLiteral("the decision rule is not known: %1").arg(rule);
        return std::nullopt;
    }
    const QJsonObject reference = json.value(QStringLiteral("reference")).toObject();
    result.reference.id = either(reference, "instrument", "id").toString();
    result.reference.certificate = reference.value(QStringLiteral("certificate")).toString();
    const QString due = reference.value(QStringLiteral("due")).toString();
    if (!due.isEmpty())
        result.reference.due = QDate::fromString(due, Qt::ISODate);
    result.reference.uncertaintyPctSpan =
        optionalNumber(reference.value(QStringLiteral("uncertainty_pct_span")));
    result.samples = json.value(QStringLiteral("samples")).toInt();
    result.bandPctSpan = json.value(QStringLiteral("band_pct_span")).toDouble();
    // Rounds instead of cutting off: 1.001 s times 1000 comes out just below 1001, and a plain
    // cast would give 1000 ms.
    result.settleTimeoutMs = static_cast<int>(
        std::lround(json.value(QStringLiteral("settle_timeout_s")).toDouble() * 1000));
    result.sampleIntervalMs = static_cast<int>(
        std::lround(json.value(QStringLiteral("sample_interval_s")).toDouble() * 1000));
    result.backup = json.value(QStringLiteral("backup")).toString();
    const QJsonValue channels = json.value(QStringLiteral("channels"));
    if (!channels.isArray()) {
        error = QStringLiteral("no channels");
        return std::nullopt;
    }
    for (const QJsonValue &item : channels.toArray()) {
        const QJsonObject c = item.toObject();
        Channel channel;
        channel.channel = c.value(QStringLiteral("channel")).toInt();
        channel.type = c.value(QStringLiteral("type")).toString();
        channel.lower = c.value(QStringLiteral("lower")).toDouble();
        channel.upper = c.value(QStringLiteral("upper")).toDouble();
        channel.problem = c.value(QStringLiteral("problem")).toString();
        if (!readPoints(c.value(QStringLiteral("as_found")), channel.asFound, error))
            return std::nullopt;
        channel.adjusted = c.contains(QStringLiteral("as_left"));
        if (channel.adjusted &&
            !readPoints(c.value(QStringLiteral("as_left")), channel.asLeft, error))
            return std::nullopt;
        for (const QJsonValue &w : c.value(QStringLiteral("adjustment")).toArray()) {
            const QJsonObject o = w.toObject();
            CalibrationWrite write;
            write.written = o.value(QStringLiteral("written")).toInt();
            const QString confirmed = o.value(QStringLiteral("confirmed")).toString();
            // A text that matches none leaves confirmed as a new CalibrationWrite has it; unlike
            // an unknown point result, it does not reject the record.
            for (std::size_t i = 0; i < confirmedNames.size(); ++i)
                if (confirmed == QLatin1String(confirmedNames[i]))
                    write.confirmed = static_cast<CalibrationWrite::Confirmed>(i);
            write.held = optionalInteger(o.value(QStringLiteral("held")));
            write.reading = optionalNumber(o.value(QStringLiteral("reading")));
            channel.adjustment.push_back(write);
        }
        const QJsonObject calibration = c.value(QStringLiteral("calibration")).toObject();
        // Null comes back as unset, so an unknown calibration is not taken for 0.
        channel.calibration.before = optionalInteger(calibration.value(QStringLiteral("before")));
        channel.calibration.after = optionalInteger(calibration.value(QStringLiteral("after")));
        result.channels.push_back(std::move(channel));
    }
    return result;
}

} // namespace LoopCheck
