#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>

// How every file we write reaches the disk: whole or not at all, never through a link to
// anything but a regular file, never over an existing file unless asked. A target is checked
// before anything is sent on the line and again when it is written; every write, the sync to
// disk and the rename are checked, and what failed is given as a reason, in English (the
// window translates it).
class RecordFile
{
public:
    enum class Existing { Refuse, Replace };
    struct Check {
        enum class Kind { Free, Exists, Refused };
        Kind kind = Kind::Free;
        QString reason; // "PATH exists" or why it is refused; empty when free
        bool free() const { return kind == Kind::Free; }
    };
    struct Contents {
        QString path;
        QByteArray bytes;
    };

    // Whether path may be written. Exists: a regular file is there (or a link to one) and
    // existing is Refuse. Refused: a link to anything else or to nothing, a special file or a
    // folder there, or a folder that is missing or read-only.
    static Check check(const QString &path, Existing existing);

    // Writes every file whole, or leaves none of them (a file written before a later one failed
    // is removed). Each goes into a temporary file beside it, synced to disk and renamed in
    // place. Empty, or the reason nothing was written.
    static QString write(const std::vector<Contents> &files, Existing existing);

    // For a record that grows a line at a time: opens file (refused as above but for an
    // existing file, which the caller has asked about) at its end, emptied first when replace
    // is true. Empty, or the reason.
    static QString openForAppending(QFile &file, bool replace);
    // Adds bytes to a file opened so: all of them reach the file, or the file is cut back to
    // where it ended, so it never holds part of a line. Empty, or the reason.
    static QString append(QFile &file, const QByteArray &bytes);
};
