#pragma once

#include "scan/BusScan.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace Scan
{

// Where and when the scan ran, and what it covered: the last columns of every row.
struct CsvHead {
    QString port;   // "COM5", a device path or a gateway's address
    QDateTime when; // the scan's start
    int from = 1;
    int to = 247;
    std::vector<int> rates;
    bool complete = true; // false: stopped or the connection was lost before the end
    bool lineByGateway = false; // a gateway set the line's rate: rates names none
};

// The columns of a scan's table, in the CSV and in the window's copy alike: address, rate
// ("gateway" where a gateway set the line's rate), result (found, exception, garbled, late), id,
// baud, stop, parity, type.ch1-type.ch4 (empty where unread), detail (a problem's text and the
// bytes that came), then the scan's port, started (ISO 8601 with the offset), addresses ("5-200"),
// rates ("9600 19200", or "gateway") and complete
// ("yes", or "no" when it ended before its last address).
QStringList csvColumns();
// A station's fields under those columns.
QStringList csvFields(const CsvHead &head, const Station &station);

// A scan's stations as CSV, written the same by the window and by kt40ctl: the header row, then
// a row per station, so that a spreadsheet reads it as one table. Fields with a comma, a quote
// or a line break are quoted; lines end with CR LF.
QString csvText(const CsvHead &head, const std::vector<Station> &stations);

} // namespace Scan
