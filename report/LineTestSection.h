#pragma once

#include "linetest/LineTestResult.h"
#include "report/ReportJob.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

// A line test done earlier, in the commissioning report as its "line" section: per station and
// rate the counts, the turnaround and the error rate, the fastest rate without an error, per
// station its turnaround histogram, the hints with their evidence, and what it did not test.
namespace Report
{

class DocumentPages;

struct LineTestFile {
    QString path; // as given
    LineTest::Result result;
};

// Reads the line test's JSON given for a report of stations on port; refused before anything
// is sent: a file that is no line test's result, one made on another port, one that tested a
// station not reported. The file, or nothing with the reason in English.
std::optional<LineTestFile> readLineTest(const QString &path, const QString &port,
                                         const std::vector<int> &stations, QString &whyNot);

// The rates that decide the test's verdict: the report's own rate when the test covered it,
// else every rate tested (rate 0: a gateway sets the line, the report's rate is not known).
// Errors at a rate the line does not run at do not fail it, once its own rate is clean.
std::vector<int> countedRates(const LineTest::Result &result, int rate);

// At the counted rates: NO ANSWER when a station answered none of them (or the test found no
// station to test), else FAIL when a request failed or the test did not run to its end, else
// PASS.
Verdict lineTestVerdict(const LineTest::Result &result, int rate);

// The reported stations the line test did not test.
std::vector<int> notLineTested(const LineTest::Result &result, const std::vector<int> &reported);

void drawLineTest(DocumentPages &pages, const LineTestFile &file, const std::vector<int> &reported,
                  int rate);

// The result as its file has it, with the file's name, the verdict, the counted rates and the
// reported stations it did not test.
QJsonObject lineTestJson(const LineTestFile &file, const std::vector<int> &reported, int rate);

} // namespace Report
