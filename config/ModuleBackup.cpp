#include "config/ModuleBackup.h"

#include "platform/RecordFile.h"

#include <QDir>
#include <QFileInfo>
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
        error = folder + QStringLiteral(" cannot be made");
        return {};
    }
    // The identifier is a number the module gave; anything else is left out of the name.
    bool numeric = false;
    station.id.toInt(&numeric);
    // Put together, not by placeholders: the folder may hold a "%1".
    const QString base = folder + QLatin1Char('/') +
                         header.at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                         QStringLiteral("-station") + QString::number(station.station) +
                         (numeric ? QStringLiteral("-id") + station.id : QString());
    QString path = base + QStringLiteral(".ini");
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".ini");
    error = RecordFile::write({{path, configText({station}, header, false).toUtf8()}},
                              RecordFile::Existing::Refuse);
    if (!error.isEmpty())
        return {};
    return path;
}

} // namespace Config
