/*
 * Queues all reads up front, station by station, with a station's identifier read, when asked for,
 * ahead of its comparisons.
 */
#include "config/VerifyJob.h"

namespace Config
{

VerifyJob::VerifyJob(const ApplyPlan &plan, Identify identify)
{
    const Setting &id = *findSetting(QStringLiteral("id"));
    for (const ApplyStation &station : plan.stations) {
        if (identify == Identify::Yes) {
            const int at = station.station;
            append(readStep(id, at, [this, at](const QString &value) { identifiers[at] = value; }));
        }
        // An all-channel entry becomes four comparisons, one for each channel's own read.
        for (const ApplyEntry &entry : station.entries)
            for (const Setting *read : readsOf(*entry.setting))
                append(compareStep(entry, *read, station.station, station.station));
    }
}

} // namespace Config
