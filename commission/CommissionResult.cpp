/*
 * Turns a bring-up's result into JSON and back, and judges from its rows and its final scan
 * whether the line is as planned. Result::toJson goes down through rowJson and writeJson, and
 * Result::fromJson comes back up through readRow and readWrite, with small helpers for values,
 * places and rates that undo one another. What is not known is written as null, and the reading
 * side turns that null back into an empty text, a rate of 0 or an empty optional. An outcome,
 * setting or sent state that cannot be looked up refuses the whole record, and the error text
 * travels up to fromJson's caller.
 */
#include "commission/CommissionResult.h"

#include "device/RegisterMap.h"
#include "platform/IsoTime.h"

#include <QJsonArray>
#include <algorithm>
#include <array>

namespace Commission
{

namespace
{

struct Named {
    Outcome outcome;
    const char *text;
};
// Read in both directions, by outcomeText and outcomeFromText, so these texts are part of the
// record's format: with one reworded, records holding the former text are refused. A new outcome
// needs its entry here and a larger array size.
constexpr std::array<Named, 4> outcomeNames{{{Outcome::Done, "done"},
                                             {Outcome::AlreadyDone, "already done"},
                                             {Outcome::Skipped, "skipped"},
                                             {Outcome::Failed, "failed"}}};

using Sent = Config::WriteRow::Sent;
struct SentName {
    Sent sent;
    const char *text;
};
// Also used both ways. writeJson takes its lookup as found, so each state a row can carry needs an
// entry here.
constexpr std::array<SentName, 5> sentNames{{{Sent::Unchanged, "unchanged"},
                                             {Sent::NotReached, "not reached"},
                                             {Sent::Refused, "refused"},
                                             {Sent::Unconfirmed, "unconfirmed"},
                                             {Sent::Written, "written"}}};

// Empty becomes null, and since toString() of a null is empty again, the readers need no special
// case for it.
QJsonValue text(const QString &value)
{
    return value.isEmpty() ? QJsonValue() : QJsonValue(value);
}

// The module's identifier as a number; null when none was read.
QJsonValue idJson(const QString &id)
{
    // The number drops any leading zeros: "0012" is written as 12 and comes back from idText as
    // "12".
    bool isNumber = false;
    const int number = id.toInt(&isNumber);
    return isNumber ? QJsonValue(number) : QJsonValue();
}

// A setting's shown value as JSON: a number when it reads as one, else its text; null, with
// "not read" in status under name, when there is none.
QJsonValue valueJson(const QString &value, const QString &name, QJsonObject &status)
{
    // The caller shares one status object between several values, so each missing value is noted
    // under its own name.
    if (value.isEmpty()) {
        status.insert(name, QStringLiteral("not read"));
        return {};
    }
    bool isNumber = false;
    // "1.0" is written as 1 and so loses its shown form, which valueText finds again from the
    // setting's list; "NONE" stays text.
    const double number = value.toDouble(&isNumber);
    return isNumber ? QJsonValue(number) : QJsonValue(value);
}

// The shown text of a value valueJson gave: a list entry of that number where the setting is a
// list ("1.0" for 1 stop bit), the number otherwise.
QString valueText(const QJsonValue &value, const Config::Setting &setting)
{
    // Text comes back as it is, and a null gives the empty text that stands for a value not read.
    if (!value.isDouble())
        return value.toString();
    for (const QString &entry : Device::listEntries(setting.shown))
        if (bool isNumber = false; entry.toDouble(&isNumber) == value.toDouble() && isNumber)
            return entry;
    // No entry has this number, so its plain form is used: a "2.50" that was written as 2.5 comes
    // back as "2.5".
    return QString::number(value.toDouble());
}

QString idText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInt()) : QString();
}

// A rate of 0: none known, a gateway sets the line's.
QJsonValue rateJson(int baud)
{
    // The null reads back as 0 in placeFrom, so a place without a rate survives the round trip.
    return baud > 0 ? QJsonValue(baud) : QJsonValue();
}

QJsonValue placeJson(const std::optional<Place> &place)
{
    if (!place)
        return {};
    return QJsonObject{{QStringLiteral("address"), place->address},
                       {QStringLiteral("baud"), rateJson(place->baud)}};
}

std::optional<Place> placeFrom(const QJsonValue &value)
{
    // placeJson writes null for no place, which is not an object. An object that lacks a field
    // still gives a place, with 0 for that field.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    return Place{json.value(QStringLiteral("address")).toInt(),
                 json.value(QStringLiteral("baud")).toInt()};
}

QJsonObject writeJson(const Config::WriteRow &row)
{
    // The row's setting must be set before it comes here, as its name is read through the pointer
    // without a check.
    const auto sent = std::find_if(sentNames.begin(), sentNames.end(),
                                   [&](const SentName &named) { return named.sent == row.sent; });
    // Filled by the valueJson calls below while the object is being built, so it can only be
    // looked at and inserted afterwards.
    QJsonObject status;
    // "result" is worked out from the row for those who read the record; readWrite does not read
    // it back, while "same" is restored as stored.
    QJsonObject json{
        {QStringLiteral("name"), row.setting->name},
        {QStringLiteral("line"), row.line},
        {QStringLiteral("before"), valueJson(row.before, QStringLiteral("before"), status)},
        {QStringLiteral("planned"), valueJson(row.file, QStringLiteral("planned"), status)},
        {QStringLiteral("sent"), QLatin1String(sent->text)},
        {QStringLiteral("read"), valueJson(row.after, QStringLiteral("read"), status)},
        {QStringLiteral("same"), row.same},
        {QStringLiteral("result"), row.result()}};
    // Present only when at least one of the three values was not read.
    if (!status.isEmpty())
        json.insert(QStringLiteral("status"), status);
    return json;
}

// Fills row from one entry of a station's "written" list. The entry does not hold the station, so
// it is passed in from the row around it. On false, error is set and row is only partly filled.
bool readWrite(const QJsonObject &json, int station, Config::WriteRow &row, QString &error)
{
    const QString name = json.value(QStringLiteral("name")).toString();
    row.setting = Config::findSetting(name);
    const QString sent = json.value(QStringLiteral("sent")).toString();
    const auto named = std::find_if(sentNames.begin(), sentNames.end(), [&](const SentName &n) {
        return sent == QLatin1String(n.text);
    });
    // Must come before the values are read: valueText needs the setting to give them their shown
    // form.
    if (!row.setting || named == sentNames.end()) {
        error = QStringLiteral("a written setting is not known: %1 (%2)").arg(name, sent);
        return false;
    }
    row.station = station;
    row.line = json.value(QStringLiteral("line")).toInt();
    row.before = valueText(json.value(QStringLiteral("before")), *row.setting);
    row.file = valueText(json.value(QStringLiteral("planned")), *row.setting);
    row.sent = named->sent;
    row.after = valueText(json.value(QStringLiteral("read")), *row.setting);
    row.same = json.value(QStringLiteral("same")).toBool();
    return true;
}

QJsonObject tagsJson(const std::map<int, QString> &tags)
{
    QJsonObject json;
    // Channel 3 becomes the key "ch3"; readRow strips the two letters again.
    for (const auto &[channel, tag] : tags)
        json.insert(QStringLiteral("ch%1").arg(channel), tag);
    return json;
}

QJsonObject rowJson(const StationRow &row)
{
    QJsonArray written;
    for (const Config::WriteRow &write : row.written)
        written.append(writeJson(write));
    // "found_at_end" has three states: true, false, and null while the station has no finding from
    // the end of the run. The row's own rate is written as a plain number, unlike the rates inside
    // places, which go through rateJson.
    QJsonObject json{{QStringLiteral("station"), row.station},
                     {QStringLiteral("baud"), row.baud},
                     {QStringLiteral("outcome"), outcomeText(row.outcome)},
                     {QStringLiteral("reason"), text(row.reason)},
                     {QStringLiteral("id"), idJson(row.id)},
                     {QStringLiteral("found_at"), placeJson(row.foundAt)},
                     {QStringLiteral("written"), written},
                     {QStringLiteral("backup"), text(row.backup)},
                     {QStringLiteral("recovered"), row.recovered},
                     {QStringLiteral("restarted"), row.restarted},
                     {QStringLiteral("answers_at"), placeJson(row.answersAt)},
                     {QStringLiteral("found_at_end"),
                      row.foundAtEnd ? QJsonValue(*row.foundAtEnd) : QJsonValue()},
                     {QStringLiteral("tags"), tagsJson(row.tags)},
                     {QStringLiteral("note"), text(row.note)},
                     {QStringLiteral("time"),
                      row.at ? QJsonValue(isoTime(*row.at, Qt::ISODateWithMs)) : QJsonValue()}};
    // Tells a reader of the record why the identifier is null.
    if (row.id.isEmpty())
        json.insert(QStringLiteral("status"),
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("not read")}});
    return json;
}

// Undoes rowJson. False means that the outcome or a written setting was not known; error then says
// which, and the row is not complete.
bool readRow(const QJsonObject &json, StationRow &row, QString &error)
{
    // Read before the written settings, which are given this station number.
    row.station = json.value(QStringLiteral("station")).toInt();
    row.baud = json.value(QStringLiteral("baud")).toInt();
    const std::optional<Outcome> outcome =
        outcomeFromText(json.value(QStringLiteral("outcome")).toString());
    // A missing outcome reads as empty text, matches no name and is refused here too.
    if (!outcome) {
        error = QStringLiteral("a station's outcome is not known: %1")
                    .arg(json.value(QStringLiteral("outcome")).toString());
        return false;
    }
    row.outcome = *outcome;
    row.reason = json.value(QStringLiteral("reason")).toString();
    row.id = idText(json.value(QStringLiteral("id")));
    row.foundAt = placeFrom(json.value(QStringLiteral("found_at")));
    for (const QJsonValue &item : json.value(QStringLiteral("written")).toArray()) {
        Config::WriteRow write;
        if (!readWrite(item.toObject(), row.station, write, error))
            return false;
        row.written.push_back(write);
    }
    row.backup = json.value(QStringLiteral("backup")).toString();
    row.recovered = json.value(QStringLiteral("recovered")).toBool();
    row.restarted = json.value(QStringLiteral("restarted")).toBool();
    row.answersAt = placeFrom(json.value(QStringLiteral("answers_at")));
    // Only a real true or false is taken. A null leaves the optional empty, which keeps "no
    // finding" apart from "not found".
    if (const QJsonValue end = json.value(QStringLiteral("found_at_end")); end.isBool())
        row.foundAtEnd = end.toBool();
    const QJsonObject tags = json.value(QStringLiteral("tags")).toObject();
    // "ch12" gives channel 12. A key whose rest is not a number gives channel 0.
    for (auto it = tags.begin(); it != tags.end(); ++it)
        row.tags[it.key().mid(2).toInt()] = it.value().toString();
    row.note = json.value(QStringLiteral("note")).toString();
    // Without a time the optional stays empty, instead of holding an invalid date.
    if (const QString at = json.value(QStringLiteral("time")).toString(); !at.isEmpty())
        row.at = QDateTime::fromString(at, Qt::ISODateWithMs);
    return true;
}

} // namespace

QString outcomeText(Outcome outcome)
{
    for (const Named &named : outcomeNames)
        if (named.outcome == outcome)
            return QLatin1String(named.text);
    return {};
}

// The match is exact, case included; anything else gives nullopt, on which readRow refuses the
// record.
std::optional<Outcome> outcomeFromText(const QString &text)
{
    for (const Named &named : outcomeNames)
        if (text == QLatin1String(named.text))
            return named.outcome;
    return std::nullopt;
}

// Three things must hold: the final scan was done, nothing unplanned answered, and each station is
// done or already done and was found at the end. A station with no finding counts as not found, so
// a done row alone is not enough. With no stations, the first two decide.
bool Result::complete() const
{
    return scanned && unplanned.empty() &&
           std::all_of(stations.begin(), stations.end(), [](const StationRow &row) {
               return (row.outcome == Outcome::Done || row.outcome == Outcome::AlreadyDone) &&
                      row.foundAtEnd.value_or(false);
           });
}

// With row station 5 at 9600, the place 5 at 19200 is another place on an ordinary line, but the
// same one behind a gateway, where a place's rate may be 0.
bool Result::isPlace(const StationRow &row, const Place &place) const
{
    // Behind a gateway a place has no rate of ours: the address alone says where.
    return place.address == row.station && (lineByGateway || place.baud == row.baud);
}

bool Result::planned(const Place &place) const
{
    return std::any_of(stations.begin(), stations.end(),
                       [&](const StationRow &row) { return isPlace(row, place); });
}

// An answer from the unplanned list that sits at this row's own place, or nullptr when there is
// none. The pointer goes into unplanned, so it holds only until that list is changed.
const Unplanned *Result::wrongAnswer(const StationRow &row) const
{
    const auto it = std::find_if(unplanned.begin(), unplanned.end(),
                                 [&](const Unplanned &u) { return isPlace(row, u.place); });
    return it == unplanned.end() ? nullptr : &*it;
}

// The order decides when several apply: a lost connection comes before a stop, and both come
// before the question of whether the line is as planned.
int Result::exitCode() const
{
    constexpr int Done = 0, PortFailed = 4, Differs = 5, Stopped = 130;
    if (connectionLost)
        return PortFailed;
    if (stopped)
        return Stopped;
    return complete() ? Done : Differs;
}

QJsonObject Result::toJson() const
{
    QJsonArray rows;
    for (const StationRow &row : stations)
        rows.append(rowJson(row));
    QJsonArray others;
    // An identifier of 0 is kept as a number; only an absent one becomes null, with the reason in
    // status.
    for (const Unplanned &other : unplanned) {
        QJsonObject json{{QStringLiteral("station"), other.place.address},
                         {QStringLiteral("baud"), rateJson(other.place.baud)},
                         {QStringLiteral("kind"), other.kind},
                         {QStringLiteral("id"), other.id ? QJsonValue(*other.id) : QJsonValue()}};
        if (!other.id)
            json.insert(QStringLiteral("status"),
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("not read")}});
        others.append(json);
    }
    QJsonArray rates;
    for (const int rate : scanRates)
        rates.append(rate);
    // "complete" is worked out afresh here, but "exit" is the stored member, not a call to
    // exitCode(), so it has to be set before this is called. The scan's rates are null behind a
    // gateway and therefore read back as an empty list.
    QJsonObject json{{QStringLiteral("command"), QStringLiteral("commission")},
                     {QStringLiteral("time"), isoTime(at, Qt::ISODateWithMs)},
                     {QStringLiteral("tool"), tool},
                     {QStringLiteral("port"), port},
                     {QStringLiteral("plan"), planFile},
                     {QStringLiteral("factory_address"), factoryAddress},
                     {QStringLiteral("factory_baud"), factoryBaud},
                     {QStringLiteral("recover"), recover},
                     {QStringLiteral("stations"), rows},
                     {QStringLiteral("scan"),
                      QJsonObject{{QStringLiteral("done"), scanned},
                                  {QStringLiteral("from"), scanFrom},
                                  {QStringLiteral("to"), scanTo},
                                  {QStringLiteral("rates"), lineByGateway ? QJsonValue() : rates}}},
                     {QStringLiteral("unplanned"), others},
                     {QStringLiteral("complete"), complete()},
                     {QStringLiteral("problem"), text(problem)},
                     {QStringLiteral("connection_lost"), connectionLost},
                     {QStringLiteral("stopped"), stopped},
                     {QStringLiteral("exit"), exit}};
    json[QStringLiteral("line_by_gateway")] = lineByGateway;
    return json;
}

// Strict about the command, the station list, outcomes and written settings; other missing fields
// quietly read as 0, false or empty. On nullopt, error holds the reason. "complete" is not read,
// as complete() derives it from the restored rows and scan.
std::optional<Result> Result::fromJson(const QJsonObject &json, QString &error)
{
    if (json.value(QStringLiteral("command")).toString() != QLatin1String("commission")) {
        error = QStringLiteral("not a bring-up's record");
        return std::nullopt;
    }
    Result result;
    result.at =
        QDateTime::fromString(json.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    result.tool = json.value(QStringLiteral("tool")).toString();
    result.port = json.value(QStringLiteral("port")).toString();
    result.planFile = json.value(QStringLiteral("plan")).toString();
    result.factoryAddress = json.value(QStringLiteral("factory_address")).toInt();
    result.factoryBaud = json.value(QStringLiteral("factory_baud")).toInt();
    result.recover = json.value(QStringLiteral("recover")).toBool();
    // isPlace depends on this flag, so it must be restored for planned() and wrongAnswer() to
    // answer as they did before. A record without the field counts as an ordinary line.
    result.lineByGateway = json.value(QStringLiteral("line_by_gateway")).toBool();
    // toArray() would turn a missing list into an empty one, and a record without stations could
    // then pass complete().
    if (!json.value(QStringLiteral("stations")).isArray()) {
        error = QStringLiteral("its stations are not a list");
        return std::nullopt;
    }
    for (const QJsonValue &item : json.value(QStringLiteral("stations")).toArray()) {
        StationRow row;
        if (!readRow(item.toObject(), row, error))
            return std::nullopt;
        result.stations.push_back(row);
    }
    // A missing scan gives an empty object, so scanned is false and the result cannot be complete.
    const QJsonObject scan = json.value(QStringLiteral("scan")).toObject();
    result.scanned = scan.value(QStringLiteral("done")).toBool();
    result.scanFrom = scan.value(QStringLiteral("from")).toInt();
    result.scanTo = scan.value(QStringLiteral("to")).toInt();
    for (const QJsonValue &rate : scan.value(QStringLiteral("rates")).toArray())
        result.scanRates.push_back(rate.toInt());
    for (const QJsonValue &item : json.value(QStringLiteral("unplanned")).toArray()) {
        const QJsonObject other = item.toObject();
        Unplanned unplanned;
        unplanned.place = {other.value(QStringLiteral("station")).toInt(),
                           other.value(QStringLiteral("baud")).toInt()};
        unplanned.kind = other.value(QStringLiteral("kind")).toString();
        // Left empty unless it is a number, so an unread identifier does not turn into 0.
        if (other.value(QStringLiteral("id")).isDouble())
            unplanned.id = other.value(QStringLiteral("id")).toInt();
        result.unplanned.push_back(unplanned);
    }
    result.problem = json.value(QStringLiteral("problem")).toString();
    result.connectionLost = json.value(QStringLiteral("connection_lost")).toBool();
    result.stopped = json.value(QStringLiteral("stopped")).toBool();
    // Kept as recorded, not worked out again from the restored fields.
    result.exit = json.value(QStringLiteral("exit")).toInt();
    return result;
}

} // namespace Commission
