// A "%1" in a path, a port name or a value is text like any other: messages and paths that
// hold one show it as given, with every number in its place.

#include "config/ApplyFile.h"
#include "config/ConfigFile.h"
#include "config/ModuleBackup.h"
#include "report/Expectations.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Chained QString::arg calls would fill such markers with the next value, so text holding them
// shows up any message built that way.
const QString Placeholders = QStringLiteral("line%1/cab%2.ini");

TEST(PlaceholderText, FileMessagesKeepThePathAndTheLineNumber)
{
    // Channel 1 is accepted and only the third line is at fault.
    const QStringList settings =
        Config::parseApplyText("[1]\nupper.ch1 = 1\nupper.ch9 = 1\n", Placeholders, 1).errors;
    ASSERT_EQ(settings.size(), 1);
    EXPECT_TRUE(settings[0].startsWith(Placeholders + ":3: unknown setting"))
        << settings[0].toStdString();

    const QStringList expectations =
        Report::parseExpectations("\nexpect.ch1 = twelve", Placeholders).errors;
    ASSERT_EQ(expectations.size(), 1);
    EXPECT_TRUE(expectations[0].startsWith(Placeholders + ":2: expect.ch1"))
        << expectations[0].toStdString();

    // The baud rate follows the port, and must not land in the port's "%1".
    const QString saved =
        Config::configText({}, {QDateTime::currentDateTimeUtc(), "/dev/tty%1", 9600}, false);
    EXPECT_TRUE(saved.contains("# port /dev/tty%1 at 9600 baud")) << saved.toStdString();
}

TEST(PlaceholderText, ABackupIsWrittenInADataFolderWithAPlaceholder)
{
    QTemporaryDir temp;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The variable belongs to the whole process, so it is put back before the checks and later
    // tests do not write into this folder.
    qputenv("XDG_DATA_HOME", (temp.path() + "/data%1").toLocal8Bit());
    QString error;
    const QString path = Config::writeBackup(
        {3, "4711", {}}, {QDateTime(QDate(2027, 1, 2), QTime(21, 30)), "COM1", 9600}, error);
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(error, QString());
    // The name is made of the time, the station and the identifier.
    EXPECT_EQ(path, temp.path() + "/data%1/kt40tool/backups/20270102-213000-station3-id4711.ini");
    EXPECT_TRUE(QFileInfo(path).isFile());
}

} // namespace
