#pragma once

#include "config/ApplyFile.h"
#include "config/SettingTable.h"

#include <QDateTime>
#include <QString>
#include <vector>

// The configuration file that save writes and apply and verify read: apply's INI, a section a
// station, "name = value" with the shown entries. What is saved is written back unchanged.
namespace Config
{

struct SettingValue {
    const Setting *setting = nullptr;
    QString value; // as shown
};

// What was read of one station: its identifier and every savable setting, in table order.
struct SavedStation {
    int station = 1;
    QString id;
    std::vector<SettingValue> values;
};

// Where and when the values were read, for the file's comment header.
struct SaveHeader {
    QDateTime at;
    QString port;
    int baud = 0;
};

// The text of the file. Line settings are commented out unless lineSettings: a copy of them to
// another module on the same line would clash.
QString configText(const std::vector<SavedStation> &stations, const SaveHeader &header,
                   bool lineSettings);

// The first line of the header that differs between two saves of the same module.
inline constexpr char SavedAtPrefix[] = "# saved ";

// A setting of a file beside what the module holds, both as shown: equal texts mean equal
// registers.
struct CompareRow {
    int station = 0;
    const Setting *setting = nullptr; // as read: type.ch1 for a line "type.all"
    int line = 0;                     // of the file
    QString file;                     // the value the file's entry writes, as shown
    QString module;                   // empty when not read
    bool same = false;
};

// What the module shows once entry is written: its list entry, or its number at the register's
// resolution ("on" is "开启", "12.30" would be "12.3").
QString fileValue(const ApplyEntry &entry);
CompareRow compareRow(int station, const ApplyEntry &entry, const Setting &read,
                      const QString &module);

// The settings of a checked file for one station, as the window writes them to the station in
// its "站地址": the sections of that number, or else the only section there is (a copy for a
// replacement module at another address), each entry written to station. No entries when the
// file's sections are all for other stations.
ApplyPlan planForStation(const ApplyPlan &plan, int station);

} // namespace Config
