/*
 * Turns the texts of shown values into JSON: a number, a text, or null with its reason in a
 * separate status object. The reasons come from one table of no-value texts. settingsJson gathers
 * them over a list of settings, and addStatus puts the result on a record.
 */
#include "config/ValueJson.h"

#include "config/ConfigFile.h"
#include "config/SettingTable.h"
#include "device/AnalogReadings.h"
#include "device/ValueText.h"

#include <QLocale>
#include <vector>

namespace Config
{

namespace
{

// Built on the first call and then kept, so the pointers noValue returns stay valid. The shown
// texts come from the Device formatters because noValue compares them exactly.
const std::vector<NoValue> &noValues()
{
    const QLocale c = QLocale::c();
    constexpr int LiveZeroCurrent = 3; // 4~20mA: its raw reading flags open circuit, over range
    static const std::vector<NoValue> table = {
        {Device::tenthsWithErrorText(-2048, c), QStringLiteral("error"),
         QStringLiteral("error value")},
        {Device::analogText(Device::RawReading12Bit, LiveZeroCurrent, 4094, c).value_or(QString()),
         QStringLiteral("open circuit"), QStringLiteral("open circuit")},
        {Device::analogText(Device::RawReading12Bit, LiveZeroCurrent, 4095, c).value_or(QString()),
         QStringLiteral("over range"), QStringLiteral("over range")},
    };
    return table;
}

} // namespace

const NoValue *noValue(const QString &shown)
{
    for (const NoValue &no : noValues())
        if (shown == no.shown)
            return &no;
    return nullptr;
}

QJsonValue valueJson(const QString &shown)
{
    if (shown.isEmpty() || noValue(shown))
        return QJsonValue::Null;
    // The number is a double, so "25.3" gives 25.3 but "1.0" gives 1 without its decimal.
    if (const std::optional<double> number = Device::parseNumber(shown, QLocale::c()))
        return *number;
    return shown;
}

QJsonValue valueJson(const QString &shown, const QString &name, QJsonObject &status)
{
    const QJsonValue value = valueJson(shown);
    if (value.isNull()) {
        const NoValue *no = noValue(shown);
        // A null without a table entry can only come from an empty text.
        status[name] = no ? no->status : QStringLiteral("not read");
    }
    return value;
}

QJsonObject settingsJson(const std::vector<SettingValue> &values, QJsonObject &status)
{
    QJsonObject json;
    for (const SettingValue &v : values)
        json[v.setting->name] = valueJson(v.value, v.setting->name, status);
    return json;
}

void addStatus(QJsonObject &record, const QJsonObject &status)
{
    // An existing "status" entry of the record is replaced, not merged.
    if (!status.isEmpty())
        record[QStringLiteral("status")] = status;
}

} // namespace Config
