#include "live/CsvRecorder.h"

namespace Live {

bool CsvRecorder::open(const QString &path)
{
    close();
    error.clear();
    rowCount = 0;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
        return false;
    }
    return writeLine(csvHeader());
}

bool CsvRecorder::write(const LiveSample &sample)
{
    if (!file.isOpen())
        return false;
    if (!writeLine(csvRow(sample.time, sample.elapsedSeconds, sample.station, sample.sample)))
        return false;
    ++rowCount;
    return true;
}

bool CsvRecorder::writeLine(const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        file.close();
        return false;
    }
    return true;
}

void CsvRecorder::close()
{
    if (file.isOpen())
        file.close();
}

} // namespace Live
