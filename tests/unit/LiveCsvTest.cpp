/*
 * Checks the way from a module's reply to a line in a CSV file. readAllSample judges the reply's
 * bytes and turns them into values, shown texts and an outcome, and csvRow writes that sample as
 * one row with its time, elapsed seconds and station. CsvRecorder puts such rows in a file,
 * between an open that replaces or appends and a close. The tests read the file back after the
 * close, and expect elapsed seconds worked out from the samples' times.
 */
#include "ReplyFrames.h"
#include "live/ChannelSample.h"
#include "live/CsvRecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Live;

namespace {

using ReplyFrames::readAllReply;
using ReplyFrames::withCrc;

// Fields of a CSV row, commas inside quotes not counted.
int fieldCount(const QString &row)
{
    // A row has one field more than it has separating commas, so the count starts at 1. The row
    // "25,3",100 has two fields, as its first comma falls between quotes.
    int fields = 1;
    bool quoted = false;
    for (QChar ch : row) {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (ch == QLatin1Char(',') && !quoted)
            ++fields;
    }
    return fields;
}

} // namespace

TEST(LiveCsv, RowsForEveryKindOfSample)
{
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German);
    ByteArray corrupted = readAllReply(253, 0, 0, 0);
    // The CRC is left as it was, so it no longer matches the changed byte.
    corrupted[4] ^= 0x01;
    const QDateTime at(QDate(2026, 12, 14), QTime(9, 5, 7, 42), QTimeZone(3600));
    // Each text is the row after its first three fields. FF FF is the CRC-16 of an empty message,
    // so it would pass a plain CRC check, yet it must be reported as crc. The frames from withCrc
    // have a good CRC and are judged by what they carry: an exception, too little data, or another
    // station, function or byte count.
    const std::tuple<const char *, std::optional<ByteArray>, QLocale, QString> cases[] = {
        {"normal", readAllReply(253, 0xFFFB, 1000, 0), c,
         ",25.3,-0.5,100,0,ok"},
        {"error value", readAllReply(253, 0xF800, 1000, 0), c,
         ",25.3,,100,0,error value"},
        {"no reply", std::nullopt, c, ",,,,,no reply"},
        {"nothing received", ByteArray{}, c, ",,,,,no reply"},
        {"crc fault", corrupted, c, ",,,,,crc"},
        {"two bytes FF FF", ByteArray{0xFF, 0xFF}, c, ",,,,,crc"},
        {"exception", withCrc({0x01, 0x83, 0x02}), c, ",,,,,exception 02"},
        {"too short", withCrc({0x01, 0x03, 0x04, 0x00, 0xFD, 0x00, 0x00}), c,
         ",,,,,too short"},
        {"another station's reply", withCrc({0x02, 0x03, 0x08, 0, 0xFD, 0, 0, 0, 0, 0, 0}), c,
         ",,,,,wrong reply"},
        {"function 04", withCrc({0x01, 0x04, 0x08, 0, 0xFD, 0, 0, 0, 0, 0, 0}), c,
         ",,,,,wrong reply"},
        {"byte count 6 in a 13-byte frame", withCrc({0x01, 0x03, 0x06, 0, 0xFD, 0, 0, 0, 0, 0, 0}),
         c, ",,,,,wrong reply"},
        {"decimal comma", readAllReply(253, 0xFFFB, 1000, 0), german,
         ",\"25,3\",\"-0,5\",100,0,ok"},
    };
    for (const auto &[name, reply, locale, tail] : cases) {
        const ChannelSample sample = readAllSample(reply, 1, locale);
        const QString row = csvRow(at, 12.5, 7, sample);
        // Elapsed seconds get three decimals. The station is the 7 passed to csvRow, not the 1
        // that the reply was checked against.
        const QString head = QStringLiteral("2026-12-14T09:05:07.042+01:00,12.500,7");
        EXPECT_EQ(row, head + tail) << name;
        EXPECT_EQ(fieldCount(row), 8) << name;
    }
}

TEST(LiveCsv, HeaderAndTimeForm)
{
    EXPECT_EQ(csvHeader(), QStringLiteral("time,elapsed_s,station,CH1,CH2,CH3,CH4,status"));
    const QDateTime at(QDate(2026, 12, 14), QTime(9, 5, 7, 42), QTimeZone::utc());
    const QString time = csvRow(at, 0, 1, readAllSample(std::nullopt, 1, QLocale::c()))
                             .section(QLatin1Char(','), 0, 0);
    EXPECT_TRUE(QDateTime::fromString(time, Qt::ISODateWithMs) == at) << time.toStdString();
    EXPECT_TRUE(time.contains(QStringLiteral(".042"))) << time.toStdString();
}

TEST(LiveCsv, ValuesBesideTheShownText)
{
    const ChannelSample sample = readAllSample(readAllReply(253, 0xF800, 0xFFFB, 0), 1, QLocale::c());
    ASSERT_EQ(sample.outcome, Outcome::Answered);
    EXPECT_EQ(sample.values[0], 25.3);
    // The register F8 00 has a text to show but no number, and its field in the CSV row is empty.
    EXPECT_EQ(sample.values[1], std::nullopt);
    EXPECT_EQ(sample.shown[1], QStringLiteral("错误"));
    EXPECT_EQ(sample.values[2], -0.5);
}

namespace
{

QStringList fileLines(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The newline after the last row would give an empty part at the end, which is skipped.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is closed when this helper returns, so the recorder then finds the bytes on disk.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// An existing file is replaced or appended to; appending keeps the file's time base (elapsed_s
// from its first row) and needs the same header.
TEST(LiveCsv, AnExistingFileIsReplacedOrAppendedToOnItsOwnTimeBase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("live.csv");
    const QDateTime t0(QDate(2026, 12, 14), QTime(9, 0), QTimeZone(3600));
    auto sampleAt = [&](int seconds) {
        LiveSample s;
        s.time = t0.addSecs(seconds);
        s.elapsedSeconds = 0; // the sampler's own count restarts with each start
        s.station = 1;
        return s;
    };
    CsvRecorder csv;

    writeFile(path, "something else\n");
    ASSERT_TRUE(csv.open(path, CsvRecorder::Mode::Replace));
    ASSERT_TRUE(csv.write(sampleAt(0)));
    ASSERT_TRUE(csv.write(sampleAt(2)));
    csv.close();
    EXPECT_EQ(fileLines(path),
              (QStringList{csvHeader(), csvRow(t0, 0, 1, {}), csvRow(t0.addSecs(2), 2, 1, {})}));

    ASSERT_TRUE(csv.open(path, CsvRecorder::Mode::Append));
    ASSERT_TRUE(csv.write(sampleAt(60)));
    csv.close();
    const QStringList appended = fileLines(path);
    // A header and three rows: appending adds no second header. The new row's 60 seconds count
    // from the first row already in the file, at t0.
    ASSERT_EQ(appended.size(), 4);
    EXPECT_EQ(appended[3], csvRow(t0.addSecs(60), 60, 1, {}));

    // A new file, by another name or replacing this one, has a time base of its own.
    const QString other = dir.filePath("other.csv");
    // The same recorder is used again, so the last file's time base must not carry over: the row
    // at t0 + 90 s starts this file at 0.
    ASSERT_TRUE(csv.open(other, CsvRecorder::Mode::Replace));
    ASSERT_TRUE(csv.write(sampleAt(90)));
    csv.close();
    EXPECT_EQ(fileLines(other), (QStringList{csvHeader(), csvRow(t0.addSecs(90), 0, 1, {})}));
    ASSERT_TRUE(csv.open(path, CsvRecorder::Mode::Replace));
    ASSERT_TRUE(csv.write(sampleAt(95)));
    csv.close();
    EXPECT_EQ(fileLines(path), (QStringList{csvHeader(), csvRow(t0.addSecs(95), 0, 1, {})}));

    // A file of another kind is left as it is.
    writeFile(path, "a,b,c\n1,2,3\n");
    // The first line is not csvHeader(), so open refuses, gives a reason and leaves the recorder
    // closed.
    EXPECT_FALSE(csv.open(path, CsvRecorder::Mode::Append));
    EXPECT_FALSE(csv.errorText().isEmpty());
    EXPECT_FALSE(csv.isOpen());
    EXPECT_EQ(fileLines(path), (QStringList{"a,b,c", "1,2,3"}));
}
