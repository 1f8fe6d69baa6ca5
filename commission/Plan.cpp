/*
 * Turns the text of a plan file into the stations a bring-up works through, or into a list of
 * errors. The general settings parser reads the lines, while a callback given to it collects tags
 * and notes into maps keyed by station. Once the parser returns, its stations are checked against
 * the stricter rules of a plan and joined with what the maps hold. A plan ends up with errors or
 * with stations, not with both, so callers can test the errors alone. The lookups on a station and
 * on a plan then work on the settings kept there.
 */
#include "commission/Plan.h"

#include "config/ConfigFile.h"
#include "config/SettingTable.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace Commission
{

namespace
{

// The default station of lines before any section: no address, so that they are refused.
constexpr int BeforeSections = 256;

} // namespace

// Compares with the setting's own name, not with the spelling used in the file. The pointer leads
// into settings and holds only while that vector is unchanged.
const Config::ApplyEntry *PlannedStation::entry(const QString &name) const
{
    const auto it =
        std::find_if(settings.begin(), settings.end(),
                     [&](const Config::ApplyEntry &e) { return e.setting->name == name; });
    return it == settings.end() ? nullptr : &*it;
}

int PlannedStation::baud(int factoryBaud) const
{
    const Config::ApplyEntry *rate = entry(QStringLiteral("baud"));
    return rate ? Config::fileValue(*rate).toInt() : factoryBaud;
}

std::vector<int> Plan::rates(int factoryBaud) const
{
    // The set both sorts and removes repeats: with factoryBaud 9600, stations planned at 19200, at
    // no rate and at 9600 give 9600, 19200.
    std::set<int> found;
    for (const PlannedStation &station : stations)
        found.insert(station.baud(factoryBaud));
    return {found.begin(), found.end()};
}

Plan parsePlan(const QString &text, const QString &fileName)
{
    static const QRegularExpression tagName(QStringLiteral("^tag\\.ch([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    Plan plan;
    plan.file = fileName;
    std::map<int, std::map<int, QString>> tags; // by station, by channel
    std::map<int, QString> notes;
    std::set<std::pair<int, QString>> seen; // (station, name) of the plan's own lines
    std::map<int, int> noteLines;
    // The parser calls this for each name = value line before it looks the name up. False hands
    // the line on as a setting; true means it is dealt with here, even when refused, so that it is
    // not reported again as an unknown setting. Errors are added without a position, since the
    // parser puts file and line in front.
    const auto otherLine = [&](const Config::OtherLine &line, QStringList &errors) {
        const QRegularExpressionMatch tag = tagName.match(line.name);
        const bool isNote = line.name.compare(QLatin1String("note"), Qt::CaseInsensitive) == 0;
        if (!tag.hasMatch() && !isNote)
            return false;
        if (line.station == BeforeSections)
            return true; // refused with the other lines before any section
        // Lower case makes "Tag.CH1" and "tag.ch1" the same line when looking for repeats.
        const QString name = line.name.toLower();
        if (!seen.insert({line.station, name}).second) {
            errors << translated(
                          QT_TRANSLATE_NOOP("Commission", "%1 is given twice for station %2"))
                          .arg(name)
                          .arg(line.station);
            return true;
        }
        if (isNote) {
            notes[line.station] = line.value;
            return true;
        }
        // A number too large for an int comes back from toInt as 0, so the range check refuses it
        // as well.
        const int channel = tag.captured(1).toInt();
        if (channel < 1 || channel > 4)
            errors << translated(QT_TRANSLATE_NOOP("Commission",
                                                   "%1: the module's channels are ch1 to ch4"))
                          .arg(name);
        else
            tags[line.station][channel] = line.value;
        return true;
    };
    // When the parser has errors it returns no stations, so the loop below checks only a file
    // whose lines were all accepted.
    const Config::ApplyPlan read =
        Config::parseApplyText(text, fileName, BeforeSections, otherLine);
    plan.errors = read.errors;
    const auto fail = [&](int line, const QString &message) {
        plan.errors << fileName + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ") +
                           message;
    };
    std::map<int, int> sections; // station -> its first section's line
    for (const Config::ApplyStation &section : read.stations) {
        if (section.station == BeforeSections) {
            // A block made for lines before any section has no header line to point at, so the
            // message uses its first setting's line.
            fail(section.entries.empty() ? 1 : section.entries.front().line,
                 translated(QT_TRANSLATE_NOOP(
                     "Commission", "a plan's settings belong in a station's section, [N]")));
            continue;
        }
        if (section.station == 0) {
            fail(section.line, translated(QT_TRANSLATE_NOOP(
                                   "Commission", "[0] is the broadcast address: plan each station "
                                                 "at an address from 1 to 255")));
            continue;
        }
        if (const auto earlier = sections.find(section.station); earlier != sections.end()) {
            fail(
                section.line,
                translated(QT_TRANSLATE_NOOP("Commission", "station %1 is planned twice (line %2)"))
                    .arg(section.station)
                    .arg(earlier->second));
            continue;
        }
        // Set only for a station's first section, so a third [5] is also reported against the
        // first one.
        sections[section.station] = section.line;
        PlannedStation station;
        station.station = section.station;
        station.line = section.line;
        for (const Config::ApplyEntry &entry : section.entries) {
            if (entry.setting->shown == Device::Control::fhGPRSaddr)
                fail(entry.line,
                     translated(
                         QT_TRANSLATE_NOOP(
                             "Commission",
                             "the station address is the section's number, [%1]; no address line"))
                         .arg(section.station));
            else
                station.settings.push_back(entry);
        }
        // Indexing the map gives a station without tags an empty set, and likewise an empty note
        // below.
        station.tags = tags[section.station];
        station.note = notes[section.station];
        plan.stations.push_back(std::move(station));
    }
    // Reported only when nothing else is wrong; otherwise the list may be empty just because its
    // sections were refused.
    if (plan.errors.isEmpty() && plan.stations.empty())
        plan.errors << fileName +
                           translated(QT_TRANSLATE_NOOP(
                               "Commission", ": no station planned; a section [N] a station"));
    if (!plan.errors.isEmpty())
        plan.stations.clear();
    return plan;
}

QString translated(const char *text)
{
    // The context has to match the one in the QT_TRANSLATE_NOOP marks, or no translation is found
    // and the text comes back as written.
    return QCoreApplication::translate("Commission", text);
}

Plan readPlan(const QString &path)
{
    Plan plan;
    plan.file = path;
    if (const std::optional<QString> text = Config::readSettingsText(path, plan.errors))
        return parsePlan(*text, path);
    return plan;
}

} // namespace Commission
