#pragma once

#include "live/LiveSampler.h"

#include <QFile>
#include <QString>

namespace Live {

// Records samples into a CSV file, a row at a time, each flushed to the file as it is written,
// so that a crash loses at most the row being written.
class CsvRecorder
{
public:
    // Creates or truncates the file and writes the header; false with errorText() on failure.
    bool open(const QString &path);
    // False when the row could not be written; the file is closed then.
    bool write(const LiveSample &sample);
    void close();

    bool isOpen() const { return file.isOpen(); }
    QString path() const { return file.fileName(); }
    int rows() const { return rowCount; }
    QString errorText() const { return error; }

private:
    bool writeLine(const QString &line);

    QFile file;
    int rowCount = 0;
    QString error;
};

} // namespace Live
