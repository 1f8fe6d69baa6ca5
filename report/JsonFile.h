#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace Report
{

// The JSON object of a record file given to a report; nullopt with the reason in English
// ("check.json: not a loop check's JSON (unterminated object)") when it cannot be read or holds
// no object. what names the record: "a loop check".
std::optional<QJsonObject> readJsonFile(const QString &path, const QString &what, QString &whyNot);

} // namespace Report
