#pragma once

#include <QString>
#include <QTemporaryDir>

// A file system of a few kilobytes (tmpfs), to see what a full disk does to a write. Mounting
// needs root; where it is not allowed, mounted() is false and the test says so.
class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return isMounted; }
    QString filePath(const QString &name) const { return folder.filePath(name); }

private:
    QTemporaryDir folder;
    bool isMounted = false;
};
