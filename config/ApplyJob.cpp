#include "config/ApplyJob.h"

#include <algorithm>

namespace Config
{

QString WriteRow::result() const
{
    switch (sent) {
    case Sent::Unchanged:
        return QStringLiteral("unchanged");
    case Sent::NotReached:
        return QStringLiteral("not sent");
    case Sent::Unconfirmed:
        return QStringLiteral("not confirmed");
    case Sent::Written:
        break;
    }
    if (after.isEmpty())
        return QStringLiteral("not read back");
    return same ? QStringLiteral("ok") : QStringLiteral("DIFFERS");
}

ApplyJob::ApplyJob(const ApplyPlan &checked, Sending sending) : plan(checked), sending(sending)
{
    // Sized before any step keeps an index into it.
    saved.resize(plan.stations.size());
    const Setting &id = *findSetting(QStringLiteral("id"));
    for (std::size_t i = 0; i < plan.stations.size(); ++i) {
        SavedStation &station = saved[i];
        station.station = plan.stations[i].station;
        std::vector<Step> reads;
        reads.push_back(readStep(id, station.station,
                                 [this, i](const QString &value) { saved[i].id = value; }));
        for (const Setting &setting : settings()) {
            if (!savable(setting))
                continue;
            station.values.push_back({&setting, {}});
            const std::size_t at = station.values.size() - 1;
            reads.push_back(readStep(setting, station.station, [this, i, at](const QString &value) {
                saved[i].values[at].value = value;
            }));
        }
        // Once the station's last setting is in, its writes go in front of the next station.
        Step &last = reads.back();
        last.answered = [this, i, read = std::move(last.answered)](const ByteArray &reply) {
            if (!read(reply))
                return false;
            planWrites(i);
            return true;
        };
        for (Step &step : reads)
            append(std::move(step));
    }
}

void ApplyJob::planWrites(std::size_t stationIndex)
{
    const ApplyStation &station = plan.stations[stationIndex];
    const SavedStation &backup = saved[stationIndex];
    const auto heldBefore = [&backup](const Setting *read) {
        const auto it = std::find_if(backup.values.begin(), backup.values.end(),
                                     [read](const SettingValue &v) { return v.setting == read; });
        return it == backup.values.end() ? QString() : it->value;
    };

    std::vector<Step> writes;
    std::vector<Step> readBacks;
    std::vector<Step> addressSteps;
    for (const ApplyEntry &entry : station.entries) {
        const bool isAddress = entry.setting->shown == Device::Control::fhGPRSaddr;
        const std::size_t firstRow = written.size();
        bool differs = false;
        for (const Setting *read : readsOf(*entry.setting)) {
            WriteRow row;
            row.station = station.station;
            row.setting = read;
            row.line = entry.line;
            row.before = heldBefore(read);
            row.file = fileValue(entry);
            row.same = row.before == row.file;
            row.sent = WriteRow::Sent::Unchanged;
            differs = differs || !row.same;
            written.push_back(row);
        }
        const std::size_t endRow = written.size();
        if (!differs && sending == Sending::Differing)
            continue;
        for (std::size_t r = firstRow; r < endRow; ++r) {
            written[r].sent = WriteRow::Sent::NotReached;
            written[r].same = false;
        }
        Step write{entry.request, station.station, entry.setting->name, {}, {}, {}};
        write.sending = [this, firstRow, endRow] {
            for (std::size_t r = firstRow; r < endRow; ++r)
                written[r].sent = WriteRow::Sent::Unconfirmed;
        };
        write.answered = [this, firstRow, endRow](const ByteArray &) {
            for (std::size_t r = firstRow; r < endRow; ++r)
                written[r].sent = WriteRow::Sent::Written;
            return true;
        };
        const auto readBack = [this](std::size_t r, int at) {
            return readStep(*written[r].setting, at, [this, r](const QString &value) {
                written[r].after = value;
                written[r].same = value == written[r].file;
            });
        };
        if (isAddress) {
            addressSteps.push_back(std::move(write));
            // Read back at the new address; a module that answers only at the old one still
            // holds it there until its restart.
            Step atNew = readBack(firstRow, fileValue(entry).toInt());
            atNew.silent = [this, atOld = readBack(firstRow, station.station)] { prepend(atOld); };
            addressSteps.push_back(std::move(atNew));
            continue;
        }
        writes.push_back(std::move(write));
        for (std::size_t r = firstRow; r < endRow; ++r)
            readBacks.push_back(readBack(r, station.station));
    }
    if (writes.empty() && addressSteps.empty())
        return;
    if (beforeWriting && !beforeWriting(backup)) {
        refused = true;
        JobFailure failure;
        failure.kind = JobFailure::Kind::Refused;
        failure.station = station.station;
        failure.detail =
            translated(QT_TRANSLATE_NOOP("Config", "nothing written to station %1: its "
                                                   "settings could not be backed up"))
                .arg(station.station);
        abandon(failure);
        return;
    }
    // In front of what follows, in this order: the writes, their read-backs, the address.
    std::vector<Step> order;
    for (auto *group : {&writes, &readBacks, &addressSteps})
        for (Step &step : *group)
            order.push_back(std::move(step));
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        prepend(std::move(*it));
}

int ApplyJob::differences() const
{
    return static_cast<int>(std::count_if(written.begin(), written.end(), [](const WriteRow &row) {
        return row.sent != WriteRow::Sent::Unchanged && !(row.touched() && row.same);
    }));
}

QStringList ApplyJob::changed() const
{
    QStringList names;
    for (const WriteRow &row : written)
        if (row.sent == WriteRow::Sent::Written && row.before != row.file &&
            !names.contains(row.setting->name))
            names << row.setting->name;
    return names;
}

bool ApplyJob::partial() const
{
    return std::any_of(written.begin(), written.end(), [](const WriteRow &row) {
        return row.sent == WriteRow::Sent::NotReached || row.sent == WriteRow::Sent::Unconfirmed ||
               (row.sent == WriteRow::Sent::Written && row.after.isEmpty());
    });
}

} // namespace Config
