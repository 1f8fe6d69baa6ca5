// The one writer of every file: refusals before anything is written, whole or nothing on a
// full disk, and links to special files left alone.

#include "platform/RecordFile.h"

#include "FullDevice.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

using Kind = RecordFile::Check::Kind;

// The marker tells a file that cannot be opened from an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// A short write counts as failure too, so a test does not go on with half a file.
bool makeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// lstat looks at a link itself and does not follow it, so a link replaced by a file would show. A
// failed call marks the test as failed and returns a zeroed struct.
struct stat statOf(const QString &path)
{
    struct stat st {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

struct Target {
    const char *name;
    std::function<bool(const QDir &dir)> make; // makes "out" in dir
    Kind kind;
    const char *reason;
};

// GoogleTest finds this by argument lookup and shows the name in place of the struct's raw bytes.
void PrintTo(const Target &target, std::ostream *os)
{
    *os << target.name;
}

class RecordFileRefusalTest : public ::testing::TestWithParam<Target>
{
};

// The state of the files is noted first, then the path is checked, written to and opened for
// appending, and at the end the state must be the same. A refusal must come before anything is
// opened, since opening a FIFO can block and opening a file for writing can empty it.
TEST_P(RecordFileRefusalTest, IsRefusedWithItsReasonAndLeftAsItWas)
{
    QTemporaryDir temp;
    const QDir dir(temp.path());
    ASSERT_TRUE(GetParam().make(dir));
    const QString path = dir.filePath("out");
    // The file there and, for a link, what it points to.
    const QString target = QFileInfo(path).symLinkTarget();
    // Without a link, or with a link to nothing, there is no target and only the path itself is
    // watched.
    const std::vector<QString> kept =
        QFileInfo::exists(target) ? std::vector<QString>{path, target} : std::vector<QString>{path};
    std::vector<struct stat> before;
    for (const QString &file : kept)
        before.push_back(statOf(file));

    const RecordFile::Check check = RecordFile::check(path, RecordFile::Existing::Refuse);
    EXPECT_EQ(check.kind, GetParam().kind);
    EXPECT_TRUE(check.reason.startsWith(path)) << check.reason.toStdString();
    EXPECT_TRUE(check.reason.contains(GetParam().reason)) << check.reason.toStdString();
    // Asked to replace, only an existing regular file may go.
    const auto replace = RecordFile::Existing::Replace;
    // The plain existing file is the one row that Replace lets through. That row ends here,
    // because a write would really replace it.
    EXPECT_EQ(RecordFile::check(path, replace).free(), GetParam().kind == Kind::Exists);
    if (GetParam().kind == Kind::Exists)
        return;
    // Writing and appending refuse with the same words as the check, so a caller can show any of
    // them.
    EXPECT_EQ(RecordFile::write({{path, "report"}}, replace), check.reason);
    QFile appended(path);
    EXPECT_EQ(RecordFile::openForAppending(appended, true), check.reason);

    for (std::size_t n = 0; n < kept.size(); ++n) {
        // The same inode means the entry was not swapped for a new one; the mode holds its type as
        // well as its permissions, and st_rdev tells which device it is.
        const struct stat after = statOf(kept[n]);
        EXPECT_EQ(after.st_ino, before[n].st_ino) << kept[n].toStdString();
        EXPECT_EQ(after.st_mode, before[n].st_mode);
        EXPECT_EQ(after.st_rdev, before[n].st_rdev);
        EXPECT_EQ(after.st_size, before[n].st_size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RecordFileRefusalTest,
    ::testing::Values(
        Target{"LinkToFifo",
               [](const QDir &d) {
                   return ::mkfifo(QFile::encodeName(d.filePath("fifo")).constData(), 0600) == 0 &&
                          QFile::link(d.filePath("fifo"), d.filePath("out"));
               },
               Kind::Refused, "is a link to"},
        Target{"LinkToFullDevice",
               [](const QDir &d) { return QFile::link(fullDevice(d.path()), d.filePath("out")); },
               Kind::Refused, "which is not a regular file"},
        Target{"Fifo",
               [](const QDir &d) {
                   return ::mkfifo(QFile::encodeName(d.filePath("out")).constData(), 0600) == 0;
               },
               Kind::Refused, "is not a regular file"},
        Target{"LinkToNothing",
               [](const QDir &d) { return QFile::link(d.filePath("gone/x"), d.filePath("out")); },
               Kind::Refused, "which does not exist"},
        Target{"Folder", [](const QDir &d) { return d.mkdir("out"); }, Kind::Refused,
               "is a folder"},
        Target{"ExistingFile", [](const QDir &d) { return makeFile(d.filePath("out"), "old"); },
               Kind::Exists, "exists"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RecordFile, MissingFolderIsRefused)
{
    QTemporaryDir temp;
    const QString path = temp.filePath("none/out.pdf");
    const RecordFile::Check check = RecordFile::check(path, RecordFile::Existing::Refuse);
    EXPECT_EQ(check.kind, Kind::Refused);
    // The message names the missing folder and not the file, unlike the refusals above, which
    // start with the path.
    EXPECT_EQ(check.reason, "the folder " + temp.filePath("none") + " does not exist");
}

TEST(RecordFile, ReplacesAFileAndWritesThroughALinkToOne)
{
    QTemporaryDir temp;
    const QString file = temp.filePath("held.ini");
    const QString link = temp.filePath("link.ini");
    ASSERT_TRUE(makeFile(file, "old"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(RecordFile::write({{link, "new"}}, RecordFile::Existing::Replace), QString());
    EXPECT_EQ(contents(file), "new");
    // The new bytes went to the file behind the link, and the link must not have been turned into
    // a file of its own.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The file and its link are the two entries; a third would be something left over from
    // writing.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::System).size(), 2);
}

TEST(RecordFile, FullDiskLeavesNothingAndKeepsWhatWasThere)
{
    // Mounting needs rights that not every machine gives, so the test is skipped where it fails.
    SmallDisk disk(20);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    const QString old = disk.filePath("old.json");
    ASSERT_TRUE(makeFile(old, "kept"));
    const QByteArray big(30000, 'x');

    // Too big alone; and a pair whose second does not fit takes the first with it.
    const QString reason =
        RecordFile::write({{disk.filePath("a.pdf"), big}}, RecordFile::Existing::Refuse);
    EXPECT_TRUE(reason.startsWith(disk.filePath("a.pdf") + " cannot be written ("))
        << reason.toStdString();
    // "b.pdf" would fit by itself, but the call succeeds or fails as a whole: it must be gone
    // afterwards, and "old.json" must keep its old content.
    EXPECT_FALSE(RecordFile::write({{disk.filePath("b.pdf"), "small"}, {old, big}},
                                   RecordFile::Existing::Replace)
                     .isEmpty());
    // Hidden entries are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(disk.filePath(".")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"old.json"});
    EXPECT_EQ(contents(old), "kept");

    // A growing record keeps its whole lines only.
    QFile record(disk.filePath("old.json"));
    // Opening for appending keeps what is there. The text "kept" has no line end, which is why the
    // first row brings its own line break in front.
    ASSERT_EQ(RecordFile::openForAppending(record, false), QString());
    EXPECT_EQ(RecordFile::append(record, "\nrow\n"), QString());
    // Part of these bytes may still fit on the disk, but a failed append must leave none of them:
    // the file ends after "row".
    EXPECT_FALSE(RecordFile::append(record, big).isEmpty());
    record.close();
    EXPECT_EQ(contents(old), "kept\nrow\n");
}

} // namespace
