/*
 * Writes one station's values to a new file in the backup folder, choosing a name that is not
 * taken yet; the text comes from configText.
 */
#include "config/ModuleBackup.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace Config
{

QString backupFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kt40tool/backups");
}

QString writeBackup(const SavedStation &station, const SaveHeader &header, QString &error)
{
    const QString folder = backupFolder();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("%1 cannot be made").arg(folder);
        return {};
    }
    // The identifier is a number the module gave; anything else is left out of the name.
    bool numeric = false;
    // Just the flag is used; the name takes the identifier's own text.
    station.id.toInt(&numeric);
    const QString base = QStringLiteral("%1/%2-station%3%4")
                             .arg(folder, header.at.toLocalTime().toString(
                                              QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(station.station)
                             .arg(numeric ? QStringLiteral("-id") + station.id : QString());
    QString path = base + QStringLiteral(".ini");
    // Two backups of a station within one second would share a name: the second gets "-2.ini", the
    // next "-3.ini".
    for (int n = 2; QFile::exists(path); ++n)
        path = base + QStringLiteral("-%1.ini").arg(n);
    QSaveFile file(path);
    const QByteArray text = configText({station}, header, false).toUtf8();
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves no partial backup under path. A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("%1 cannot be written (%2)").arg(path, file.errorString());
        return {};
    }
    return path;
}

} // namespace Config
