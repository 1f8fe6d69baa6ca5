#pragma once

#include "scan/BusScan.h"

#include <QString>
#include <vector>

// What a bus scan found on the line besides the stations a report reads: addresses that
// answered garbled, late, with an exception or at another rate. The report names them, as it
// did not check them.
namespace Report
{

struct LineFinding {
    int address = 0;
    int rate = 0;    // the line's rate it was found at; 0: a gateway's, not ours to name
    QString finding; // in English, as the files keep it: "garbled: wrong CRC"
};

struct ScannedLine {
    std::vector<int> stations; // found at the report's rate, in the scan's order
    std::vector<LineFinding> findings;
};

// The scan's stations for a report at rate. A station of rate 0 was found on a gateway's line,
// which is the line the report reads through the same gateway.
ScannedLine scannedLine(const std::vector<Scan::Station> &scanned, int rate);

} // namespace Report
