/*
 * Reads a file that mixes expected channel readings with configuration settings, and answers what
 * is to be checked on a given station. parseExpectations takes out the "expect." lines, leaves the
 * rest to the Config parser and joins both by station; if there is any error, the result has
 * errors and no stations. forStation then puts together the lines for every station and those of
 * the station asked for. checksAnyOf and notAmong apply the same rule for a lone station, so the
 * three must be changed together.
 */
#include "report/Expectations.h"

#include "config/ConfigFile.h"
#include "config/QuotedText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace Report
{

namespace
{

// One section heading with the readings accepted below it. station is -1 when the heading has no
// number before its closing bracket.
struct Section {
    int station = 0;
    std::vector<ReadingExpectation> readings;
};

// A channel's reading in signed tenths.
constexpr double LowestReading = -3276.8;
// The distance between the two limits, 6553.5, is also the largest tolerance accepted.
constexpr double HighestReading = 3276.7;

QString forWhom(int station)
{
    return station == EveryStation ? QStringLiteral("for every station")
                                   : QStringLiteral("for station %1").arg(station);
}

} // namespace

Expectations parseExpectations(const QString &text, const QString &fileName)
{
    // "[station 12]" gives 12. The patterns are static, so they are built once, on the first call.
    static const QRegularExpression sectionNumber(QStringLiteral("([0-9]{1,3})\\s*\\]$"));
    // Takes any name after "expect.", so that a wrong one such as expect.ch7 is reported here as a
    // channel and does not reach the settings parser.
    static const QRegularExpression expectLine(QStringLiteral("^expect\\.([^=\\s]*)\\s*=\\s*(.*)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The tolerance is optional and has no sign, so it cannot be negative. A digit is needed
    // before the point: "0.5" is accepted, ".5" is not.
    static const QRegularExpression reading(QStringLiteral(
        "^([-+]?[0-9]+(?:\\.[0-9]*)?)(?:\\s*(?:\\+-|\\+/-|±)\\s*([0-9]+(?:\\.[0-9]*)?))?$"));
    static const QRegularExpression channelName(QStringLiteral("^ch([1-4])$"),
                                                QRegularExpression::CaseInsensitiveOption);
    Expectations result;
    // Only collects the message; the loop goes on with the next line, so one run reports all bad
    // expectations.
    const auto fail = [&](int line, const QString &message) {
        result.errors << fileName + QLatin1Char(':') + QString::number(line) +
                             QStringLiteral(": ") + message;
    };
    // The expectations are taken out line for line; the rest is a configuration file, read by
    // its own reader, whose line numbers stay those of the file.
    QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<Section> sections;
    std::map<std::pair<int, int>, int> seen; // station, channel -> line
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const auto match = sectionNumber.match(line);
            // A heading without a number gets a section too; otherwise the lines below it would be
            // added to the station before. The heading stays in lines for the settings parser.
            sections.push_back({match.hasMatch() ? match.captured(1).toInt() : -1, {}});
            continue;
        }
        const auto match = expectLine.match(line);
        if (!match.hasMatch())
            continue;
        // Emptied before the checks, so a line refused here is not reported a second time by the
        // settings parser.
        lines[i].clear();
        const auto channel = channelName.match(match.captured(1));
        if (!channel.hasMatch()) {
            fail(number, QStringLiteral("\"expect.") + Config::quotedText(match.captured(1)) +
                             QStringLiteral("\" is not a channel; accepts expect.ch1 to "
                                            "expect.ch4"));
            continue;
        }
        const auto value = reading.match(match.captured(2));
        if (!value.hasMatch()) {
            fail(number, QStringLiteral("expect.ch%1: \"").arg(channel.captured(1)) +
                             Config::quotedText(match.captured(2)) +
                             QStringLiteral("\" is not accepted; accepts a reading and its "
                                            "tolerance, such as 12.0 +- 0.1"));
            continue;
        }
        // Expectations above the first heading apply to every station.
        if (sections.empty())
            sections.push_back({EveryStation, {}});
        // Channels are stored from 0, and a missing tolerance is 0: "expect.ch2 = 12.0 +- 0.1"
        // becomes channel 1, value 12, tolerance 0.1. A number with too many digits for a double
        // becomes infinite, which the next test refuses.
        const ReadingExpectation expectation{
            channel.captured(1).toInt() - 1, value.captured(1).toDouble(),
            value.captured(2).isEmpty() ? 0.0 : value.captured(2).toDouble(), number};
        // Beyond these no reading can meet or miss it: a check that cannot fail.
        if (!std::isfinite(expectation.value) || expectation.value < LowestReading ||
            expectation.value > HighestReading || !std::isfinite(expectation.tolerance) ||
            expectation.tolerance > HighestReading - LowestReading) {
            fail(number, QStringLiteral("expect.ch%1: \"").arg(channel.captured(1)) +
                             Config::quotedText(match.captured(2)) +
                             QStringLiteral("\" lies beyond a channel's readings; accepts a "
                                            "reading from -3276.8 to 3276.7 and a tolerance up "
                                            "to 6553.5"));
            continue;
        }
        const int station = sections.back().station;
        // Looked up by station, not by section, so two sections of the same station cannot both
        // set one channel.
        const auto earlier = seen.find({station, expectation.channel});
        if (earlier != seen.end()) {
            fail(number, QStringLiteral("expect.ch%1 is given twice %2 (line %3)")
                             .arg(expectation.channel + 1)
                             .arg(forWhom(station))
                             .arg(earlier->second));
            continue;
        }
        seen[{station, expectation.channel}] = number;
        sections.back().readings.push_back(expectation);
    }
    // A line before any section and a station's own line for the same reading or setting: two
    // checks of one thing, refused as apply refuses them.
    for (const auto &[key, line] : seen) {
        const auto every = seen.find({EveryStation, key.second});
        if (key.first != EveryStation && every != seen.end())
            fail(std::max(line, every->second),
                 QStringLiteral("expect.ch%1 is given twice %2 (line %3)")
                     .arg(key.second + 1)
                     .arg(forWhom(key.first))
                     .arg(std::min(line, every->second)));
    }
    const QString settingsText = lines.join(QLatin1Char('\n'));
    // This first pass finds the errors of the text as it stands. The passes per station below run
    // only when it has none.
    const Config::ApplyPlan plan = Config::parseApplyText(settingsText, fileName, EveryStation);
    result.errors << plan.errors;
    if (plan.errors.isEmpty()) {
        // The lines before any section as apply takes them for each station of a section.
        std::set<int> numbers;
        // The insert succeeds once per number, so each station is tried once however many sections
        // it has. An error that several stations share is added once.
        for (const Config::ApplyStation &station : plan.stations)
            if (station.station != EveryStation && numbers.insert(station.station).second)
                for (const QString &error :
                     Config::parseApplyText(settingsText, fileName, station.station).errors)
                    if (!result.errors.contains(error))
                        result.errors << error;
    }
    if (!result.errors.isEmpty())
        return result;
    // Sections without readings are kept, so that the settings below can join them.
    for (const Section &section : sections)
        if (section.station >= 0)
            result.stations.push_back({section.station, section.readings, {}});
    for (const Config::ApplyStation &station : plan.stations) {
        // Settings go to the first entry of the station that has none yet, so two sections of
        // station 3, each with settings, fill its two entries in order. A station not found gets
        // an entry with settings only.
        auto it = std::find_if(result.stations.begin(), result.stations.end(),
                               [&](const StationExpectations &s) {
                                   return s.station == station.station && s.settings.empty();
                               });
        if (it == result.stations.end())
            it = result.stations.insert(result.stations.end(), {station.station, {}, {}});
        it->settings.insert(it->settings.end(), station.entries.begin(), station.entries.end());
    }
    return result;
}

Expectations readExpectations(const QString &path)
{
    Expectations result;
    if (const std::optional<QString> text = Config::readSettingsText(path, result.errors))
        return parseExpectations(*text, path);
    return result;
}

// With alone set and only one numbered station in the file, that station's sections are used
// whatever the number: a file with only [7] checks station 3, and the result carries 3. With two
// numbers the choice would be open, so only the station's own sections count.
StationExpectations Expectations::forStation(int station, bool alone) const
{
    std::set<int> numbers;
    for (const StationExpectations &section : stations)
        if (section.station != EveryStation)
            numbers.insert(section.station);
    const int taken = alone && numbers.size() == 1 ? *numbers.begin() : station;
    StationExpectations result{station, {}, {}};
    Config::ApplyPlan plan;
    for (const StationExpectations &section : stations) {
        if (section.station != taken && section.station != EveryStation)
            continue;
        result.readings.insert(result.readings.end(), section.readings.begin(),
                               section.readings.end());
        plan.stations.push_back({section.station, section.settings});
    }
    // Each setting as it would be written to the station checked.
    for (Config::ApplyStation &section : plan.stations) {
        // Each section is converted as a plan of its own, because only the front station of the
        // converted plan is read.
        Config::ApplyPlan one;
        one.stations.push_back(section);
        const Config::ApplyPlan moved = Config::planForStation(one, station);
        result.settings.insert(result.settings.end(), moved.stations.front().entries.begin(),
                               moved.stations.front().entries.end());
    }
    return result;
}

// Passes on whether the station is the only one reported, so the answer matches what forStation
// gives for that report.
bool Expectations::checksAnyOf(const std::vector<int> &reported) const
{
    return std::any_of(reported.begin(), reported.end(), [&](int station) {
        return !forStation(station, reported.size() == 1).empty();
    });
}

// Gives each number once, in file order, and leaves out sections that check nothing. For a single
// reported station the list is cleared when the file has no other number, since forStation uses
// that section. An empty section [8] beside [7] still counts as another number, as it does there.
std::vector<int> Expectations::notAmong(const std::vector<int> &reported) const
{
    std::vector<int> result;
    for (const StationExpectations &section : stations)
        if (section.station != EveryStation && !section.empty() &&
            std::find(reported.begin(), reported.end(), section.station) == reported.end() &&
            std::find(result.begin(), result.end(), section.station) == result.end())
            result.push_back(section.station);
    // Alone, a station takes the only section there is.
    if (reported.size() == 1 && result.size() == 1 &&
        std::none_of(stations.begin(), stations.end(), [&](const StationExpectations &s) {
            return s.station != EveryStation && s.station != result.front();
        }))
        result.clear();
    return result;
}

// Uses the shortest digits that give the same double back: 12.0 and 0.1 read "12 ± 0.1".
QString expectedText(const ReadingExpectation &expectation)
{
    // Every digit the check uses, and no more.
    return QString::number(expectation.value, 'g', QLocale::FloatingPointShortest) +
           QStringLiteral(" ± ") +
           QString::number(expectation.tolerance, 'g', QLocale::FloatingPointShortest);
}

} // namespace Report
