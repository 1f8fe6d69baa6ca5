/*
 * Keeps the two JSON keys consistent: a gateway's record has a null line, which reads back as
 * empty text.
 */
#include "platform/RecordedLine.h"

namespace RecordedLine
{

void write(QJsonObject &json, const QString &line, bool byGateway)
{
    json[QStringLiteral("line")] = byGateway ? QJsonValue() : QJsonValue(line);
    json[QStringLiteral("line_by_gateway")] = byGateway;
}

bool read(const QJsonObject &json, QString &line)
{
    // A missing key gives false, so such a record's "line" is read as settings.
    const bool byGateway = json.value(QStringLiteral("line_by_gateway")).toBool();
    line = byGateway ? QString() : json.value(QStringLiteral("line")).toString();
    return byGateway;
}

QString text(const QString &line, bool byGateway)
{
    return byGateway ? QStringLiteral("由网关设定  set by the gateway") : line;
}

} // namespace RecordedLine
