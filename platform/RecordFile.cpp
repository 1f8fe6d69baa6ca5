/*
 * Files reach the disk in one of two ways, both starting with check(), whose reason is passed on
 * when the target is not free. write() fills a temporary file for each target first and renames
 * them only when all are complete, so a failure while filling leaves the targets untouched.
 * openForAppending() instead opens the file itself, and append() then needs that unbuffered file
 * to find the true end before each addition.
 */
#include "platform/RecordFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace
{

QString say(const char *text)
{
    return QCoreApplication::translate("RecordFile", text);
}

QString cannotWrite(const QString &path, const QString &why)
{
    // Both values go into one arg() call, since chained calls would take a "%2" inside the path
    // for a placeholder.
    return say(QT_TRANSLATE_NOOP("RecordFile", "%1 cannot be written (%2)")).arg(path, why);
}

// A short write is tried on, so that the write that fails gives its reason (a full disk).
bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    // If 4 of 10 bytes are taken, the next turn offers the 6 from offset 4; empty input succeeds
    // without a write.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// QSaveFile syncs before its rename but ignores a failed sync (a full disk can show there).
bool synced(QFileDevice &file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

} // namespace

RecordFile::Check RecordFile::check(const QString &path, Existing existing)
{
    const QFileInfo info(path);
    // QFileInfo answers for a link's target, as a write through it would reach it.
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    // exists() is false for a dangling link, so without this test it would pass as a free path.
    if (info.isSymLink() && !info.exists())
        return {Check::Kind::Refused,
                say(QT_TRANSLATE_NOOP("RecordFile", "%1 is a link to %2, which does not exist"))
                    .arg(path, target)};
    if (info.exists() && !info.isFile()) {
        if (info.isSymLink())
            return {Check::Kind::Refused,
                    say(QT_TRANSLATE_NOOP("RecordFile",
                                          "%1 is a link to %2, which is not a regular file"))
                        .arg(path, target)};
        return {Check::Kind::Refused,
                info.isDir()
                    ? say(QT_TRANSLATE_NOOP("RecordFile", "%1 is a folder")).arg(path)
                    : say(QT_TRANSLATE_NOOP("RecordFile", "%1 is not a regular file")).arg(path)};
    }
    // Tested after the file type, so that a folder is Refused and never reported as Exists.
    if (info.exists() && existing == Existing::Refuse)
        return {Check::Kind::Exists, say(QT_TRANSLATE_NOOP("RecordFile", "%1 exists")).arg(path)};
    if (info.exists() && !info.isWritable())
        return {Check::Kind::Refused,
                say(QT_TRANSLATE_NOOP("RecordFile", "%1 is read-only")).arg(path)};
    // The temporary file is made beside the target.
    const QFileInfo folder(QFileInfo(target).absolutePath());
    if (!folder.isDir())
        return {Check::Kind::Refused,
                say(QT_TRANSLATE_NOOP("RecordFile", "the folder %1 does not exist"))
                    .arg(folder.filePath())};
    if (!folder.isWritable())
        return {Check::Kind::Refused,
                say(QT_TRANSLATE_NOOP("RecordFile", "the folder %1 cannot be written"))
                    .arg(folder.filePath())};
    return {};
}

QString RecordFile::write(const std::vector<Contents> &files, Existing existing)
{
    // Owns the temporary files: on an early return, those not yet committed are discarded by their
    // destructors.
    std::vector<std::unique_ptr<QSaveFile>> saves;
    for (const Contents &contents : files) {
        if (const Check target = check(contents.path, existing); !target.free())
            return target.reason;
        auto &file = saves.emplace_back(std::make_unique<QSaveFile>(contents.path));
        // QSaveFile's commit() renames a file whose writes failed: every step is checked here.
        if (!file->open(QIODevice::WriteOnly) || !writeAll(*file, contents.bytes) ||
            !file->flush() || !synced(*file)) {
            // Read before cancelWriting(), which sets an error of its own.
            const QString why = file->errorString();
            file->cancelWriting();
            return cannotWrite(contents.path, why);
        }
    }
    for (std::size_t n = 0; n < saves.size(); ++n) {
        if (saves[n]->commit())
            continue;
        // If the second of three commits fails, n is 1: the first file, already renamed, is
        // removed, and the third was never put in place.
        for (std::size_t done = 0; done < n; ++done)
            QFile::remove(files[done].path);
        return cannotWrite(files[n].path, saves[n]->errorString());
    }
    return {};
}

QString RecordFile::openForAppending(QFile &file, bool replace)
{
    // Replace only keeps check() from stopping at an existing file; the replace argument decides
    // whether its contents stay.
    if (const Check target = check(file.fileName(), Existing::Replace); !target.free())
        return target.reason;
    // Unbuffered: a failed write shows at once, in the row that failed.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered |
                                     (replace ? QIODevice::Truncate : QIODevice::Append);
    if (!file.open(mode))
        return cannotWrite(file.fileName(), file.errorString());
    return {};
}

QString RecordFile::append(QFile &file, const QByteArray &bytes)
{
    const qint64 end = file.size();
    if (writeAll(file, bytes))
        return {};
    // Taken before resize(), which can change the error text.
    const QString why = file.errorString();
    // With end at 120 and 7 of 20 bytes written, the file goes from 127 back to 120.
    file.resize(end);
    return cannotWrite(file.fileName(), why);
}
