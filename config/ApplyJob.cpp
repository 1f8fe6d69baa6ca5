#include "config/ApplyJob.h"

namespace Config
{

ApplyJob::ApplyJob(const ApplyPlan &plan)
{
    for (const ApplyStation &station : plan.stations) {
        std::vector<const ApplyEntry *> entries;
        const ApplyEntry *address = nullptr;
        for (const ApplyEntry &entry : station.entries) {
            if (entry.setting->shown == Device::Control::fhGPRSaddr)
                address = &entry;
            else
                entries.push_back(&entry);
        }
        for (const ApplyEntry *entry : entries)
            append({entry->request, station.station, entry->setting->name, {}, {}});
        for (const ApplyEntry *entry : entries)
            for (const Setting *read : readsOf(*entry->setting))
                append(compareStep(*entry, *read, station.station, station.station));
        if (!address)
            continue;
        append({address->request, station.station, address->setting->name, {}, {}});
        // Read back at the new address; a module that answers only at the old one still
        // holds it there until its restart.
        Step atNew =
            compareStep(*address, *address->setting, station.station, fileValue(*address).toInt());
        atNew.silent = [this, atOld = compareStep(*address, *address->setting, station.station,
                                                  station.station)] { prepend(atOld); };
        append(std::move(atNew));
    }
}

} // namespace Config
