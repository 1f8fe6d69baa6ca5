/*
 * Writes live samples to a CSV file line by line. open() settles the header and time base, and
 * write() measures each row from that base. A failed writeLine() closes the file, so later writes
 * return false until open() succeeds again.
 */
#include "live/CsvRecorder.h"

#include "platform/RecordFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Live {

bool CsvRecorder::open(const QString &path, Mode mode)
{
    close();
    error.clear();
    rowCount = 0;
    baseMs.reset();
    file.setFileName(path);
    // A missing or empty file has size 0 and gets a header below, even in Append mode.
    if (mode == Mode::Append && QFileInfo(path).size() > 0) {
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return false;
        }
        const QString header = QString::fromUtf8(file.readLine()).trimmed();
        const QString firstRow = QString::fromUtf8(file.readLine()).trimmed();
        file.close();
        if (header != csvHeader()) {
            error =
                QCoreApplication::translate("CsvRecorder", "文件的表头与记录的格式不同，不能追加");
            return false;
        }
        // With a first row at 10:00:00.000, a row appended at 10:05:00.500 gets 300.5 elapsed
        // seconds; after a header alone, the first write sets the base.
        const QDateTime first = csvRowTime(firstRow);
        if (first.isValid())
            baseMs = first.toMSecsSinceEpoch();
        error = RecordFile::openForAppending(file, false);
        return error.isEmpty();
    }
    error = RecordFile::openForAppending(file, true);
    return error.isEmpty() && writeLine(csvHeader());
}

bool CsvRecorder::write(const LiveSample &sample)
{
    if (!file.isOpen())
        return false;
    const std::int64_t t = sample.time.toMSecsSinceEpoch();
    if (!baseMs)
        baseMs = t;
    // Uses wall time because sample.elapsedSeconds restarts with each run; a clock set back before
    // the base gives a negative value.
    const double elapsed = static_cast<double>(t - *baseMs) / 1000.0;
    if (!writeLine(csvRow(sample.time, elapsed, sample.station, sample.sample)))
        return false;
    ++rowCount;
    return true;
}

bool CsvRecorder::writeLine(const QString &line)
{
    error = RecordFile::append(file, (line + QLatin1Char('\n')).toUtf8());
    if (!error.isEmpty()) {
        file.close();
        return false;
    }
    if (!stillLinked()) {
        error = QCoreApplication::translate("CsvRecorder", "文件已被删除(文件夹已不存在?)");
        file.close();
        return false;
    }
    return true;
}

bool CsvRecorder::stillLinked() const
{
#ifdef Q_OS_UNIX
    struct stat st {
    };
    // An unlinked file stays writable through its open descriptor, but its link count drops to 0.
    return fstat(file.handle(), &st) == 0 && st.st_nlink > 0;
#else
    return QFileInfo::exists(file.fileName());
#endif
}

void CsvRecorder::close()
{
    if (file.isOpen())
        file.close();
}

} // namespace Live
