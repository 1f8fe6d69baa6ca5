#include "config/VerifyJob.h"

namespace Config
{

VerifyJob::VerifyJob(const ApplyPlan &plan)
{
    for (const ApplyStation &station : plan.stations)
        for (const ApplyEntry &entry : station.entries)
            for (const Setting *read : readsOf(*entry.setting))
                append(compareStep(entry, *read, station.station, station.station));
}

} // namespace Config
