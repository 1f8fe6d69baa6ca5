#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace Report
{

// The name the window proposes for a report: its date, time and stations, so that one report
// does not take another's name ("kt40-report-2027-01-02-2130-st1-3.pdf"). Stations in a row
// are a range, others apart by "_"; more than three groups give the first and last station.
// kind names the record: "loopcheck" for a loop check's certificate.
QString proposedFileName(const QDateTime &at, const std::vector<int> &stations,
                         const QString &kind = QStringLiteral("report"));

// FILE.pdf's JSON twin, written beside it: FILE.json.
QString jsonPath(const QString &pdf);

} // namespace Report
