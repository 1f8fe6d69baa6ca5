#pragma once

#include <QJsonObject>
#include <QString>

// The line as a record states it: the settings the PC set ("9600 8N1"), unless the port is a
// gateway's, which sets its line itself; then the PC's settings say nothing of the line, and
// the record gives none. Every record (report, loop check, line test) states it so.
namespace RecordedLine
{

// "line": the settings, null when byGateway; "line_by_gateway".
void write(QJsonObject &json, const QString &line, bool byGateway);
// Whether a record's line was set by a gateway, its settings in line (empty then). A record
// written before "line_by_gateway" was given states its settings.
bool read(const QJsonObject &json, QString &line);
// "9600 8N1", or "由网关设定  set by the gateway".
QString text(const QString &line, bool byGateway);

} // namespace RecordedLine
