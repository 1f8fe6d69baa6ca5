#pragma once

#include "live/LiveSampler.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

namespace Live {

// Records samples into a CSV file, a row at a time, each in the file as it is written, so that
// a crash loses at most the row being written; a row that does not fit is cut off again, so the
// file holds whole rows only. A link to a special file is refused. A file has one time base:
// elapsed_s counts from its first row, however often sampling stops and starts.
class CsvRecorder
{
public:
    enum class Mode { Replace, Append };

    // Opens the file and, unless appending to a file with rows, writes the header. Appending
    // needs the same header; false with errorText() on failure.
    bool open(const QString &path, Mode mode = Mode::Replace);
    // False when the row could not be written, or the file is no longer in its folder (a
    // deleted file takes writes without complaint); the file is closed then.
    bool write(const LiveSample &sample);
    void close();

    bool isOpen() const { return file.isOpen(); }
    QString path() const { return file.fileName(); }
    int rows() const { return rowCount; }
    QString errorText() const { return error; }

private:
    bool writeLine(const QString &line);
    bool stillLinked() const;

    QFile file;
    int rowCount = 0;
    std::optional<std::int64_t> baseMs; // wall time of the file's first row
    QString error;
};

} // namespace Live
