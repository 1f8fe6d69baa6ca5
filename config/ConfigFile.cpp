/*
 * Writes saved stations out as configuration text and brings a file's entries into a form that can
 * be compared or sent elsewhere. Comparison is by shown text: fileValue decodes the entry's own
 * write request, so "on" in a file and the module's spelling of it come out alike. planForStation
 * rebuilds the requests, because each one holds the station number in its frame.
 */
#include "config/ConfigFile.h"

#include "platform/IsoTime.h"

#include <QLocale>
#include <set>

namespace Config
{

QString configText(const std::vector<SavedStation> &stations, const SaveHeader &header,
                   bool lineSettings)
{
    QString text = QStringLiteral("# KT40 module configuration\n");
    text += QLatin1String(SavedAtPrefix) + isoTime(header.at) + QLatin1Char('\n');
    text += QStringLiteral("# port %1 at %2 baud\n").arg(header.port, QString::number(header.baud));
    for (const SavedStation &station : stations)
        text += QStringLiteral("# station %1: id %2\n").arg(station.station).arg(station.id);
    if (!lineSettings)
        text += QStringLiteral("# The station address and line settings are comments: copied to "
                               "another module\n# on the same line they would clash. Remove "
                               "the '#' to write them.\n");
    for (const SavedStation &station : stations) {
        text += QStringLiteral("\n[%1]\n").arg(station.station);
        // The line settings last, together.
        for (const bool line : {false, true})
            for (const SettingValue &value : station.values) {
                // The first pass takes the ordinary settings and the second the line settings,
                // each in the order they were saved.
                if (isLineSetting(*value.setting) != line)
                    continue;
                text += (line && !lineSettings ? QStringLiteral("# ") : QString()) +
                        value.setting->name + QStringLiteral(" = ") + value.value +
                        QLatin1Char('\n');
            }
    }
    return text;
}

// Falls back to the text of the file when the request cannot be decoded.
QString fileValue(const ApplyEntry &entry)
{
    return shownAfterWrite(*entry.setting, entry.request).value_or(entry.value);
}

CompareRow compareRow(int station, const ApplyEntry &entry, const Setting &read,
                      const QString &module)
{
    const QString file = fileValue(entry);
    return {station, &read, entry.line, file, module, file == module};
}

ApplyPlan planForStation(const ApplyPlan &plan, int station)
{
    std::set<int> numbers;
    for (const ApplyStation &section : plan.stations)
        numbers.insert(section.station);
    // A set, so repeated sections of one number count as one. With only [3] in the file and
    // station 5 asked for, taken is 3; with [3] and [4] it stays 5 and no section matches.
    const int taken = numbers.count(station) || numbers.size() != 1 ? station : *numbers.begin();
    ApplyStation target{station, {}};
    for (const ApplyStation &section : plan.stations) {
        if (section.station != taken)
            continue;
        for (const ApplyEntry &entry : section.entries) {
            ApplyEntry moved = entry;
            // The file was checked: its value is written as well at any station.
            moved.request =
                writeRequest(*entry.setting, entry.value, station).request.value_or(entry.request);
            target.entries.push_back(moved);
        }
    }
    ApplyPlan result;
    // The plan has exactly one station, whose entries may be empty.
    result.stations.push_back(std::move(target));
    return result;
}

} // namespace Config
