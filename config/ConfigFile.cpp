#include "config/ConfigFile.h"

#include <QLocale>

namespace Config
{

QString configText(const std::vector<SavedStation> &stations, const SaveHeader &header,
                   bool lineSettings)
{
    QString text = QStringLiteral("# KT40 module configuration\n");
    text += QLatin1String(SavedAtPrefix) +
            header.at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
            QStringLiteral(" UTC\n");
    text += QStringLiteral("# port %1 at %2 baud\n").arg(header.port).arg(header.baud);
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
                if (isLineSetting(*value.setting) != line)
                    continue;
                text += (line && !lineSettings ? QStringLiteral("# ") : QString()) +
                        value.setting->name + QStringLiteral(" = ") + value.value +
                        QLatin1Char('\n');
            }
    }
    return text;
}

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

} // namespace Config
