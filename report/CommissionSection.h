#pragma once

#include "commission/CommissionResult.h"
#include "report/ReportJob.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

// A bring-up from a plan, in the commissioning report: a row per planned station (done, already
// done, skipped or failed and why), what was written, the final scan's verdict and what it found
// unplanned; the plan's tags go beside the channels of each station's readings, its note with
// the station.
namespace Report
{

class DocumentPages;

struct CommissionFile {
    QString path; // as given
    Commission::Result result;
};

// Reads the bring-up's JSON given for a report of stations on port; refused before anything is
// sent: a file that is no bring-up's result, one made on another port, one that planned a
// station not reported. The file, or nothing with the reason in English.
std::optional<CommissionFile> readCommission(const QString &path, const QString &port,
                                             const std::vector<int> &stations, QString &whyNot);

// PASS when every planned station is done or already done and the final scan found each where
// planned and nothing else; FAIL otherwise (a station failed or skipped, the scan did not run to
// its end, something unplanned answers).
Verdict bringUpVerdict(const Commission::Result &result);

// The plan's row of station; nullptr when the plan does not have it.
const Commission::StationRow *plannedRow(const Commission::Result &result, int station);

// The plan's tag of a station's channel (1..4); its tags, "CH1 PT-301, CH3 TT-101"; its note.
// Empty without them or without a bring-up.
QString planTag(const std::optional<CommissionFile> &bringUp, int station, int channel);
QString planTags(const std::optional<CommissionFile> &bringUp, int station);
QString planNote(const std::optional<CommissionFile> &bringUp, int station);

// The reported stations the plan does not have.
std::vector<int> notPlanned(const Commission::Result &result, const std::vector<int> &reported);

void drawBringUp(DocumentPages &pages, const CommissionFile &file,
                 const std::vector<int> &reported);

// The result as its file has it, with the file's name, the verdict and the reported stations
// the plan does not have.
QJsonObject bringUpJson(const CommissionFile &file, const std::vector<int> &reported);

} // namespace Report
