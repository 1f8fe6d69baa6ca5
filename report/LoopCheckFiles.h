#pragma once

#include "loopcheck/LoopCheckResult.h"
#include "report/Expectations.h"

#include <QString>
#include <vector>

// Loop checks done earlier, added to a commissioning report: their stations' channels are not
// sampled again, the report shows each check's result instead.
namespace Report
{

struct LoopCheckFile {
    QString path; // as given
    LoopCheck::Result result;
};

// Reads the loop checks' JSON files given for a report of stations, with what is expected of
// them; everything is refused before anything is sent: a file that is no loop check's result,
// one of a station not reported, two of one station, a reading expected of a station whose
// loop check proves its readings. The files, or nothing with the first reason in English.
std::optional<std::vector<LoopCheckFile>> readLoopChecks(const QStringList &paths,
                                                         const std::vector<int> &stations,
                                                         const Expectations &expectations,
                                                         QString &whyNot);

} // namespace Report
