#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <vector>

// The module's values in every JSON we write (docs/json.md): a number where the shown value is
// one, the text of a list entry, null where the module gave none, with why in a status object.
namespace Config
{

// A shown text that stands for no value: the error value, an open circuit, an input over range.
struct NoValue {
    QString shown;  // as the window shows it: "错误", "开路", "超限"
    QString table;  // kt40ctl's table: "error", "open circuit", "over range"
    QString status; // the JSON status: "error value", "open circuit", "over range"
};
// nullptr when shown is a value.
const NoValue *noValue(const QString &shown);

// A value as the window shows it ("25.3", "1.0", "4~20mA"), as JSON: null for none (an empty
// text, a NoValue).
QJsonValue valueJson(const QString &shown);

// valueJson; where that is null, why goes into status under name: the NoValue's status, or
// "not read" for an empty text.
QJsonValue valueJson(const QString &shown, const QString &name, QJsonObject &status);

struct SettingValue;
// Settings by their names, as valueJson gives each, the why of each null in status.
QJsonObject settingsJson(const std::vector<SettingValue> &values, QJsonObject &status);

// Adds a status object to record when it holds an entry.
void addStatus(QJsonObject &record, const QJsonObject &status);

} // namespace Config
