#pragma once

#include "report/ReportJob.h"

#include <QDateTime>
#include <QIODevice>
#include <QJsonObject>
#include <QString>
#include <vector>

// The commissioning report as a document: a PDF to print and hand over, and the same content
// as JSON for machines. Both show the same texts of the same values.
namespace Report
{

struct ReportHeader {
    QDateTime at;         // when the report was made
    QString tool;         // "kt40ctl 1.0.0"
    QString port;         // "COM1", a device path or a gateway
    QString line;         // "9600 8N1"
    QString operatorName; // empty when not given
    QString site;         // empty when not given
    QString expectations; // the expectation file's name; empty when nothing was checked
    int intervalMs = 1000;
    int samples = 10;
};

struct Document {
    ReportHeader header;
    std::vector<StationReport> stations;
};

// One verdict for the whole line: NO ANSWER when a station did not answer, else FAIL when one
// failed, PASS when every one passed, NOT CHECKED otherwise.
Verdict overallVerdict(const std::vector<StationReport> &stations);

// "12.3", "-0.05"; empty for none. Minimum, maximum and last in tenths, the mean in hundredths.
QString readingText(std::optional<double> value);
QString meanText(std::optional<double> value);
// "合格 PASS"
QString verdictLabel(Verdict verdict);

QJsonObject documentJson(const Document &document);

// Writes the PDF (A4) to an open device. Needs a Gui application (for its fonts), no screen.
void writePdf(const Document &document, QIODevice &device);

} // namespace Report
