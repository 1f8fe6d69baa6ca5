#include "platform/IsoTime.h"

#include <QTimeZone>

QString isoTime(const QDateTime &time, Qt::DateFormat format)
{
    // A clock's UTC time reads as the local time it was; a time with an offset or zone of its
    // own keeps it. A local time's ISO text has no offset: fixed at its offset, it has.
    const QDateTime shown = time.timeZone() == QTimeZone::utc() ? time.toLocalTime() : time;
    return shown.toOffsetFromUtc(shown.offsetFromUtc()).toString(format);
}
