/*
 * Sorts a scan's stations in one pass into those a report at the given rate can read and those it
 * only names, each list in the scan's order.
 */
#include "report/LineFindings.h"

#include <algorithm>

namespace Report
{

ScannedLine scannedLine(const std::vector<Scan::Station> &scanned, int rate)
{
    ScannedLine line;
    for (const Scan::Station &station : scanned) {
        const bool found = station.kind == Scan::Station::Kind::Found;
        if (found && (station.rate == rate || station.rate == 0)) {
            // An address found twice, say at the report's rate and with rate 0, is kept once, at
            // its first place.
            if (std::find(line.stations.begin(), line.stations.end(), station.address) ==
                line.stations.end())
                line.stations.push_back(station.address);
            continue;
        }
        line.findings.push_back(
            {station.address, station.rate,
             found ? QStringLiteral("found at %1 baud, the report's line is at %2")
                         .arg(station.rate)
                         .arg(rate)
                   : QLatin1String(Scan::kindText(station.kind)) + QStringLiteral(": ") +
                         station.problem});
    }
    return line;
}

} // namespace Report
