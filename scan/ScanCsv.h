#pragma once

#include "scan/BusScan.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace Scan
{

// What the lines before the table say: where and when the scan ran, and what it covered.
struct CsvHead {
    QString port;  // "COM5", a device path or a gateway's address
    QDateTime when; // the scan's start
    int from = 1;
    int to = 247;
    std::vector<int> rates;
    bool complete = true; // false: stopped or the connection was lost before the end
};

// A scan's stations as CSV, written the same by the window and by kt40ctl: a few "# " lines
// (port, date, addresses, rates, complete or not), then a header row and a row per station:
// address, rate, result (found, exception, garbled, late), id, baud, stop, parity,
// type.ch1-type.ch4 (empty where unread), detail (a problem's text and the bytes that came).
// Fields with a comma, a quote or a line break are quoted; lines end with CR LF.
QString csvText(const CsvHead &head, const std::vector<Station> &stations);

} // namespace Scan
