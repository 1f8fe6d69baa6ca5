/*
 * Reads a whole file and yields its top-level JSON object, or stops at the first failure with the
 * path and reason in whyNot, which a successful read leaves untouched.
 */
#include "report/JsonFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Report
{

std::optional<QJsonObject> readJsonFile(const QString &path, const QString &what, QString &whyNot)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        whyNot = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QJsonParseError parsed;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parsed);
    // Valid JSON can still be an array, which parses without an error, so isObject is tested too.
    if (parsed.error != QJsonParseError::NoError || !json.isObject()) {
        whyNot = path + QStringLiteral(": not %1's JSON (%2)")
                            .arg(what, parsed.error != QJsonParseError::NoError
                                           ? parsed.errorString()
                                           : QStringLiteral("no object"));
        return std::nullopt;
    }
    return json.object();
}

} // namespace Report
