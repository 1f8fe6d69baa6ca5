/*
 * Queues the reads for a configuration file in the constructor, station by station: identifier
 * first, then the savable settings, then the temperature if wanted. Each answer is stored straight
 * into its place in the results.
 */
#include "config/SaveJob.h"

namespace Config
{

SaveJob::SaveJob(const std::vector<int> &stations, bool temperature)
{
    // Sized before any step keeps a pointer into it.
    saved.resize(stations.size());
    this->temperature.resize(stations.size());
    const Setting &id = *findSetting(QStringLiteral("id"));
    for (std::size_t i = 0; i < stations.size(); ++i) {
        SavedStation *station = &saved[i];
        station->station = stations[i];
        append(readStep(id, station->station,
                        [station](const QString &value) { station->id = value; }));
        for (const Setting &setting : settings()) {
            if (!savable(setting))
                continue;
            station->values.push_back({&setting, {}});
            // The handler looks the value up by index because values may move its elements while
            // this loop still adds to it.
            const std::size_t at = station->values.size() - 1;
            append(readStep(setting, station->station, [station, at](const QString &value) {
                station->values[at].value = value;
            }));
        }
        if (temperature)
            append(readStep(*findSetting(QStringLiteral("temp")), station->station,
                            [this, i](const QString &value) { this->temperature[i] = value; }));
    }
}

} // namespace Config
