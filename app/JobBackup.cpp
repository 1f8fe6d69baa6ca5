/*
 * Writes a station's backup under the current time; an empty path is the sign of failure, and the
 * error text then follows notSaved in the log.
 */
#include "app/JobBackup.h"

#include "config/ModuleBackup.h"

#include <QDateTime>
#include <QDir>

QString backUpLogged(const Config::SavedStation &held, const QString &port, int rate,
                     const std::function<void(const QString &)> &log, const QString &notSaved,
                     const QString &savedTo)
{
    QString error;
    const QString backup =
        Config::writeBackup(held, {QDateTime::currentDateTime(), port, rate}, error);
    if (log)
        log(backup.isEmpty() ? notSaved + error : savedTo + QDir::toNativeSeparators(backup));
    return backup;
}
