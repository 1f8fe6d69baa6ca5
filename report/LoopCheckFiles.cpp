/*
 * Turns loop check JSON files into results, in the order given, and stops at the first that breaks
 * a rule. A file must parse, belong to a reported station, be the first for that station and have
 * no reading expected of that station. A file joins the list after passing these tests, so the
 * caller gets the whole set, or nothing and one reason in whyNot.
 */
#include "report/LoopCheckFiles.h"

#include "report/JsonFile.h"

#include <algorithm>

namespace Report
{

std::optional<std::vector<LoopCheckFile>> readLoopChecks(const QStringList &paths,
                                                         const std::vector<int> &stations,
                                                         const Expectations &expectations,
                                                         QString &whyNot)
{
    std::vector<LoopCheckFile> files;
    for (const QString &path : paths) {
        // whyNot goes in with the call, so the failure path below returns without setting a
        // reason.
        const std::optional<QJsonObject> json =
            readJsonFile(path, QStringLiteral("a loop check"), whyNot);
        if (!json)
            return std::nullopt;
        QString error;
        std::optional<LoopCheck::Result> result = LoopCheck::Result::fromJson(*json, error);
        if (!result) {
            whyNot = path + QStringLiteral(": not a loop check's result: ") + error;
            return std::nullopt;
        }
        const int station = result->station;
        if (std::find(stations.begin(), stations.end(), station) == stations.end()) {
            whyNot = QStringLiteral("%1 is the loop check of station %2, which is not reported")
                         .arg(path)
                         .arg(station);
            return std::nullopt;
        }
        // Compares with the files accepted so far, so the message names the earlier path first;
        // one path given twice also stops here.
        for (const LoopCheckFile &other : files)
            if (other.result.station == station) {
                whyNot = QStringLiteral("%1 and %2 are both loop checks of station %3")
                             .arg(other.path, path)
                             .arg(station);
                return std::nullopt;
            }
        const StationExpectations expected = expectations.forStation(station, stations.size() == 1);
        if (!expected.readings.empty()) {
            whyNot = QStringLiteral("line %1 of the expectations expects a reading of station %2, "
                                    "whose readings %3 proves; they are not sampled again")
                         .arg(expected.readings.front().line)
                         .arg(station)
                         .arg(path);
            return std::nullopt;
        }
        files.push_back({path, std::move(*result)});
    }
    return files;
}

} // namespace Report
