/*
 * Makes a node with the device number of /dev/full, and falls back to that device when mknod
 * fails.
 */
#include "FullDevice.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <sys/sysmacros.h>

QString fullDevice(const QString &folder)
{
    const QString node = QDir(folder).filePath(QStringLiteral("full"));
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        return node;
    return QStringLiteral("/dev/full");
}
