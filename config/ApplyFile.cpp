/*
 * Reads settings text of name = value lines under station sections and builds a write request for
 * each setting. One pass over the lines handles section headers, lines the caller claims through
 * its callback, and settings from the table, and it carries on after an error so that one run
 * reports many. Conflicts between settings that are each valid alone are looked for afterwards,
 * across the whole text. The result holds either stations or errors, so a file with one bad line
 * gives nothing to write.
 */
#include "config/ApplyFile.h"

#include "config/QuotedText.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace Config
{

namespace
{

// Whose lines a message is about: a station's, or those before any section when the default
// station is no address (a default for every station).
QString placeText(int station)
{
    if (station > 255)
        return translated(QT_TRANSLATE_NOOP("Config", "the lines before any section"));
    return translated(QT_TRANSLATE_NOOP("Config", "station %1")).arg(station);
}

// Settings of one station that cannot both be meant: an all-channel setting beside one of its
// channels (which one wins would depend on the order written), and a lower limit above the upper.
void checkConflicts(const ApplyPlan &plan, const std::function<void(int, const QString &)> &fail)
{
    // Grouped by station number and not by section, because the same station may have several
    // sections and a conflict can lie across two of them. The pointers lead into plan's entries,
    // so the stations must not change while they are in use; fail only adds to the errors.
    std::map<int, std::vector<const ApplyEntry *>> byStation;
    for (const ApplyStation &station : plan.stations)
        for (const ApplyEntry &entry : station.entries)
            byStation[station.station].push_back(&entry);
    for (const auto &[station, entries] : byStation) {
        for (const ApplyEntry *all : entries) {
            const std::vector<const Setting *> channels = readsOf(*all->setting);
            if (channels.size() < 2)
                continue;
            // The message stands at the later of the two lines, whichever setting came first, and
            // names both lines in ascending order.
            for (const ApplyEntry *one : entries)
                if (std::find(channels.begin(), channels.end(), one->setting) != channels.end())
                    fail(std::max(one->line, all->line),
                         translated(QT_TRANSLATE_NOOP(
                                        "Config", "%1 and %2 both set %1 for %3 (lines %4 and %5)"))
                             .arg(one->setting->name, all->setting->name, placeText(station))
                             .arg(std::min(one->line, all->line))
                             .arg(std::max(one->line, all->line)));
        }
        for (const ApplyEntry *lower : entries) {
            if (!lower->setting->name.startsWith(QLatin1String("lower.")))
                continue;
            // Takes everything after the first dot, so a name such as "lower.ch2" is paired with
            // "upper.ch2".
            const QString upperName =
                QStringLiteral("upper.") + lower->setting->name.section(QLatin1Char('.'), 1);
            // The values are compared as numbers, since as text "9" would be above "10". Equal
            // limits pass, and a limit given without its partner is not checked here.
            for (const ApplyEntry *upper : entries)
                if (upper->setting->name == upperName &&
                    lower->value.toDouble() > upper->value.toDouble())
                    fail(std::max(lower->line, upper->line),
                         translated(QT_TRANSLATE_NOOP("Config", "%1 = %2 is above %3 = %4 for %5"))
                             .arg(lower->setting->name, lower->value, upper->setting->name,
                                  upper->value, placeText(station)));
        }
    }
}

} // namespace

ApplyPlan parseApplyText(const QString &text, const QString &fileName, int defaultStation,
                         const OtherLines &otherLines)
{
    // Accepts "[5]", "[ 5 ]" and "[Station 5]". Three digits also let 256 to 999 match, which the
    // range check on the number refuses; "[1000]" does not match and becomes -1. Nothing may
    // follow the bracket, not even a comment.
    static const QRegularExpression section(
        QStringLiteral("^\\[\\s*(?:station\\s+)?([0-9]{1,3})\\s*\\]$"),
        QRegularExpression::CaseInsensitiveOption);
    ApplyPlan plan;
    const auto fail = [&](int line, const QString &message) {
        plan.errors << fileName + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ") +
                           message;
    };
    // Points into plan.stations, where push_back can move the elements, so it is set anew after
    // every push_back. Null means that no valid section is open.
    ApplyStation *current = nullptr;
    std::map<std::pair<int, QString>, int> seen; // (station, name) -> line
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        // Trimming also removes the carriage return that a Windows line end leaves after the
        // split.
        const QString line = lines[i].trimmed();
        // Only a whole line can be a comment: in "baud = 9600 # slow" the value is "9600 # slow".
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const auto match = section.match(line);
            const int station = match.hasMatch() ? match.captured(1).toInt() : -1;
            if (station < 0 || station > 255) {
                fail(number, translated(QT_TRANSLATE_NOOP("Config",
                                                          "\"%1\" is not a section; accepts [N] or "
                                                          "[station N] with a station address from "
                                                          "0 to 255"))
                                 .arg(quotedText(line)));
                // Closes the section before it too, so that the lines after a bad header are not
                // counted to the wrong station.
                current = nullptr;
                continue;
            }
            plan.stations.push_back({station, {}, number});
            current = &plan.stations.back();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            fail(number, translated(QT_TRANSLATE_NOOP("Config", "\"%1\" is not name = value"))
                             .arg(quotedText(line)));
            continue;
        }
        // The split is at the first equals sign, so a value may contain more of them: "note = a=b"
        // gives "a=b".
        const QString name = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Asked before the table lookup, so the caller can take names the table does not have. Its
        // errors get the file and line here, and a line it does not take goes on as a setting.
        if (otherLines) {
            QStringList errors;
            const int station = current ? current->station : defaultStation;
            const bool taken = otherLines({station, number, name, value}, errors);
            for (const QString &error : errors)
                fail(number, error);
            if (taken)
                continue;
        }
        const Setting *setting = findSetting(name);
        if (!setting) {
            fail(number, translated(QT_TRANSLATE_NOOP(
                                        "Config",
                                        "unknown setting \"%1\"; see kt40ctl --help for the names"))
                             .arg(quotedText(name)));
            continue;
        }
        if (!current) {
            // Lines before any section (or after a bad one, which already failed the file).
            plan.stations.push_back({defaultStation, {}});
            current = &plan.stations.back();
        }
        // Keyed by the table's name and the station, so a repeat in a second section of the same
        // station is found as well.
        const auto key = std::make_pair(current->station, setting->name);
        if (const auto earlier = seen.find(key); earlier != seen.end()) {
            fail(number, translated(QT_TRANSLATE_NOOP("Config", "%1 is set twice for %2 (line %3)"))
                             .arg(setting->name, placeText(current->station))
                             .arg(earlier->second));
            continue;
        }
        // Recorded before the value is checked, so a setting whose value is refused still counts
        // as given and a later repeat is reported too.
        seen[key] = number;
        // The request is built for the current station while parsing, so a value the setting does
        // not accept is reported with its line before anything is written.
        const WriteRequest request = writeRequest(*setting, value, current->station);
        if (!request.request) {
            fail(number, request.error);
            continue;
        }
        current->entries.push_back({setting, value, number, *request.request});
    }
    // Has to run before the stations are cleared, since it works on their entries. It also runs
    // when lines were refused, on the entries that were accepted.
    checkConflicts(plan, fail);
    if (!plan.errors.isEmpty())
        plan.stations.clear();
    return plan;
}

std::optional<QString> readSettingsText(const QString &path, QStringList &errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors << translated(QT_TRANSLATE_NOOP("Config", "%1: cannot be read (%2)"))
                      .arg(path, file.errorString());
        return std::nullopt;
    }
    // An empty file gives an empty text and not nullopt, which is kept for a file that cannot be
    // opened.
    return QString::fromUtf8(file.readAll());
}

ApplyPlan readApplyFile(const QString &path, int defaultStation)
{
    ApplyPlan plan;
    // Without a callback, every name has to be in the setting table.
    if (const std::optional<QString> text = readSettingsText(path, plan.errors))
        return parseApplyText(*text, path, defaultStation);
    return plan;
}

} // namespace Config
