#pragma once

#include "report/LineFindings.h"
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
    bool lineByGateway = false; // the port is a gateway's, which sets the line itself
};

struct Document {
    ReportHeader header;
    std::vector<StationReport> stations;
    std::vector<int> notFound;     // expected of by the expectations, not reported
    std::vector<LineFinding> line; // what the scan found that was not reported
    QString incomplete;            // "connection lost at station 3"; empty: ran to its end
};

// The document of a report job as it ended: its stations, those expected and not reported, and
// where the connection was lost.
Document reportDocument(const ReportHeader &header, const ReportJob &job,
                        std::vector<LineFinding> line);

// One verdict for the whole line: INCOMPLETE when the connection was lost, else NO ANSWER when
// a station did not answer, else FAIL when one failed, one expected was not found or the line
// has findings, PASS when every one passed, NOT CHECKED otherwise.
Verdict overallVerdict(const Document &document);

// "12.3", "-0.05"; empty for none. Minimum, maximum and last in tenths, the mean in hundredths.
QString readingText(std::optional<double> value);
QString meanText(std::optional<double> value);
// "合格 PASS"
QString verdictLabel(Verdict verdict);

// kt40ctl's exit status for the document: 4 when the connection was lost, 1 when a station did
// not answer, was not found or the line has findings, 5 when a check failed, else 0.
int exitCode(const Document &document);

// The document for machines, as docs/json.md says; its schema is docs/schema/report.json.
QJsonObject documentJson(const Document &document);

// Writes the PDF (A4) to an open device. Needs a Gui application (for its fonts), no screen.
void writePdf(const Document &document, QIODevice &device);

} // namespace Report
