#include "platform/IsoTime.h"

QString isoTime(const QDateTime &time, Qt::DateFormat format)
{
    // A local time's ISO text has no offset; one fixed at its own offset has.
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(format);
}
