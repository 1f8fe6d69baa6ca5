/*
 * Mounts a size-limited tmpfs over its own temporary folder and detaches it before the folder
 * member is destroyed, even with files still open.
 */
#include "SmallDisk.h"

#include <QFile>
#include <sys/mount.h>

SmallDisk::SmallDisk(int kilobytes)
{
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + 'k';
    isMounted = folder.isValid() && ::mount("tmpfs", QFile::encodeName(folder.path()).constData(),
                                            "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (isMounted)
        ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
}
