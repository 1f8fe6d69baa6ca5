/*
 * Checks the CSV text of a bus scan by reading it back as records and comparing whole rows. Each
 * test builds the scan's head and its stations, fixes the local time zone and passes the text
 * through csvRecords, so quoting is tested along with content. The scan's own columns must follow
 * the station's in every row, even when no station was found.
 */
#include "scan/ScanCsv.h"

#include "CsvReading.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{

// A spreadsheet reads the header row first and every station under it, the scan's port, start
// (local, with its offset), range, rates and completeness in columns of every row.
TEST(ScanCsv, ASpreadsheetReadsTheHeaderFirstAndTheScanInColumns)
{
    Scan::Station found{200, 9600, Scan::Station::Kind::Found, 512, {}, {}, 0, {}};
    // The settings fill the columns baud to type.ch4 in this order; the missing fifth one must
    // leave type.ch2 empty and not shift the rest.
    found.settings = {QStringLiteral("9600"),  QStringLiteral("1.0"), QStringLiteral("EVEN"),
                      QStringLiteral("2~10V"), std::nullopt,          QStringLiteral("4~20mA"),
                      QStringLiteral("2~10V")};
    const Scan::Station garbled{9,
                                19200,
                                Scan::Station::Kind::Garbled,
                                std::nullopt,
                                {},
                                QStringLiteral("wrong CRC, twice"),
                                0,
                                ByteArray{0x09, 0x03}};
    const Scan::CsvHead head{QStringLiteral("COM5"),
                             QDateTime(QDate(2026, 12, 14), QTime(8, 30), QTimeZone::utc()),
                             5,
                             200,
                             {9600, 19200},
                             false};
    // In this POSIX notation the sign is reversed: CST-8 is eight hours ahead of UTC, so 08:30 UTC
    // is written as 16:30+08:00.
    const LocalZone zone("CST-8");
    const QList<QStringList> records = csvRecords(Scan::csvText(head, {garbled, found}));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].join(','),
              "address,rate,result,id,baud,stop,parity,type.ch1,type.ch2,type.ch3,type.ch4,"
              "detail,port,started,addresses,rates,complete");
    // Rows are compared joined by a bar, because the garbled station's detail holds a comma that
    // would look like a column boundary. The replacement works on a copy, as it changes the string
    // in place.
    const QString scan = ",COM5,2026-12-14T16:30:00+08:00,5-200,9600 19200,no";
    EXPECT_EQ(records[1].join('|'), QStringList({"9", "19200", "garbled", "", "", "", "", "", "",
                                                 "", "", "wrong CRC, twice: 09 03"})
                                            .join('|') +
                                        QString(scan).replace(',', '|'));
    EXPECT_EQ(records[2].join('|'), QStringList({"200", "9600", "found", "512", "9600", "1.0",
                                                 "EVEN", "2~10V", "", "4~20mA", "2~10V", ""})
                                            .join('|') +
                                        QString(scan).replace(',', '|'));
}

// A scan that found nothing still says what it scanned: one row with no address.
TEST(ScanCsv, AScanThatFoundNothingStillSaysWhatItScanned)
{
    const Scan::CsvHead head{QStringLiteral("COM5"),
                             QDateTime(QDate(2026, 12, 14), QTime(8, 30), QTimeZone::utc()),
                             1,
                             16,
                             {9600},
                             true};
    const LocalZone zone("CST-8");
    const QList<QStringList> records = csvRecords(Scan::csvText(head, {}));
    ASSERT_EQ(records.size(), 2);
    ASSERT_EQ(records[1].size(), records[0].size());
    // Eleven bars stand for eleven empty cells, address to type.ch4, which puts the message in the
    // detail column.
    EXPECT_EQ(records[1].join('|'),
              QString(11, QLatin1Char('|')) +
                  "no station answered|COM5|2026-12-14T16:30:00+08:00|1-16|9600|yes");
}

} // namespace
