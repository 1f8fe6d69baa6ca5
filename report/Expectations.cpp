#include "report/Expectations.h"

#include "config/ConfigFile.h"
#include "config/QuotedText.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace Report
{

namespace
{

struct Section {
    int station = 0;
    std::vector<ReadingExpectation> readings;
};

} // namespace

Expectations parseExpectations(const QString &text, const QString &fileName)
{
    static const QRegularExpression sectionNumber(QStringLiteral("([0-9]{1,3})\\s*\\]$"));
    static const QRegularExpression expectLine(QStringLiteral("^expect\\.([^=\\s]*)\\s*=\\s*(.*)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reading(QStringLiteral(
        "^([-+]?[0-9]+(?:\\.[0-9]*)?)(?:\\s*(?:\\+-|\\+/-|±)\\s*([0-9]+(?:\\.[0-9]*)?))?$"));
    static const QRegularExpression channelName(QStringLiteral("^ch([1-4])$"),
                                                QRegularExpression::CaseInsensitiveOption);
    Expectations result;
    const auto fail = [&](int line, const QString &message) {
        result.errors << fileName + QLatin1Char(':') + QString::number(line) +
                             QStringLiteral(": ") + message;
    };
    // The expectations are taken out line for line; the rest is a configuration file, read by
    // its own reader, whose line numbers stay those of the file.
    QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<Section> sections;
    std::set<std::pair<int, int>> seen; // station, channel
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const auto match = sectionNumber.match(line);
            sections.push_back({match.hasMatch() ? match.captured(1).toInt() : -1, {}});
            continue;
        }
        const auto match = expectLine.match(line);
        if (!match.hasMatch())
            continue;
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
        if (sections.empty())
            sections.push_back({EveryStation, {}});
        const ReadingExpectation expectation{
            channel.captured(1).toInt() - 1, value.captured(1).toDouble(),
            value.captured(2).isEmpty() ? 0.0 : value.captured(2).toDouble(), number};
        if (!seen.insert({sections.back().station, expectation.channel}).second) {
            fail(number, QStringLiteral("expect.ch%1 is given twice for station %2")
                             .arg(expectation.channel + 1)
                             .arg(sections.back().station));
            continue;
        }
        sections.back().readings.push_back(expectation);
    }
    const Config::ApplyPlan plan =
        Config::parseApplyText(lines.join(QLatin1Char('\n')), fileName, EveryStation);
    result.errors << plan.errors;
    if (!result.errors.isEmpty())
        return result;
    for (const Section &section : sections)
        if (section.station >= 0)
            result.stations.push_back({section.station, section.readings, {}});
    for (const Config::ApplyStation &station : plan.stations) {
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
        Config::ApplyPlan one;
        one.stations.push_back(section);
        const Config::ApplyPlan moved = Config::planForStation(one, station);
        result.settings.insert(result.settings.end(), moved.stations.front().entries.begin(),
                               moved.stations.front().entries.end());
    }
    return result;
}

QString expectedText(const ReadingExpectation &expectation)
{
    return QString::number(expectation.value) + QStringLiteral(" ± ") +
           QString::number(expectation.tolerance);
}

} // namespace Report
