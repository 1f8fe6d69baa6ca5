#pragma once

#include <QDateTime>
#include <QString>

// A time as every file we write gives it: ISO 8601 with its offset from UTC
// ("2026-12-14T09:10:00+01:00"), so that it reads the same wherever the file is opened. A UTC
// time is given in local time; a local time, or one in a zone of its own, at its offset.
// format: Qt::ISODate, or Qt::ISODateWithMs for the milliseconds.
QString isoTime(const QDateTime &time, Qt::DateFormat format = Qt::ISODate);
