/*
 * Turns a checked plan into reads, writes and read-backs on one step queue, and works out
 * afterwards what each write did. The constructor queues only the backup reads; the callback of a
 * station's last read runs planWrites, which puts that station's writes in front of the reads of
 * the next one. Each write or read-back carries a tag, an index into tagged, which names the
 * planned rows it concerns. Nothing is noted in the rows while the job runs: rows() replays the
 * journal through those tags on each call, and the counts and name lists are built on it.
 */
#include "config/ApplyJob.h"

#include <algorithm>

namespace Config
{

// Words the outcome from sent first, then from after, and uses same only when a read-back exists.
QString WriteRow::result() const
{
    switch (sent) {
    case Sent::Unchanged:
        return QStringLiteral("unchanged");
    case Sent::NotReached:
        return QStringLiteral("not sent");
    case Sent::Refused:
        return QStringLiteral("refused by the module");
    case Sent::Unconfirmed:
        if (after.isEmpty())
            return QStringLiteral("unknown: may have changed");
        // Tested before same, so a write that left the old value reads as unchanged. With before
        // 10 and file 12, a read-back of 10 gives "unchanged (read back)", 12 gives "changed (read
        // back)" and 11 gives "DIFFERS".
        if (after == before)
            return QStringLiteral("unchanged (read back)");
        return same ? QStringLiteral("changed (read back)") : QStringLiteral("DIFFERS");
    case Sent::Written:
        break;
    }
    if (after.isEmpty())
        return QStringLiteral("not read back");
    return same ? QStringLiteral("ok") : QStringLiteral("DIFFERS");
}

// An echo is proof enough, so a written row compares before with the file's value and needs no
// read-back. Without an echo only a read-back that differs from before counts.
bool WriteRow::changed() const
{
    if (sent == Sent::Written)
        return before != file;
    return sent == Sent::Unconfirmed && !after.isEmpty() && after != before;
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
            // An index, not a pointer: values still grows in this loop, which may move its
            // elements.
            const std::size_t at = station.values.size() - 1;
            reads.push_back(readStep(setting, station.station, [this, i, at](const QString &value) {
                saved[i].values[at].value = value;
            }));
        }
        // Once the station's last setting is in, its writes go in front of the next station.
        Step &last = reads.back();
        // Wraps the read's own handler, which must run first: it stores the last value of the
        // backup that planWrites compares with. If it rejects the reply, no write is planned for
        // the station.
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

// Makes the step that reads a planned row's setting again, at a station that may differ from the
// row's when the address changes. The handler drops the value because rows() takes it from the
// journal.
SettingsJob::Step ApplyJob::readBack(std::size_t row, int at)
{
    Step step = readStep(*planned[row].setting, at, [](const QString &) {});
    // The tag is the index of the record pushed next, so these two lines must stay together and in
    // this order.
    step.tag = static_cast<int>(tagged.size());
    tagged.push_back({false, row, row + 1});
    return step;
}

// Compares the station's entries with its backup, adds their rows to planned and queues what has
// to be sent. It needs the station's backup complete, and rows are only ever added, since the tags
// hold their indexes.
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
        // The entry's rows are [firstRow, endRow). A "type.all" line that starts at row 3 with
        // four channels takes rows 3 to 6, and endRow is 7.
        const std::size_t firstRow = planned.size();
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
            planned.push_back(row);
        }
        const std::size_t endRow = planned.size();
        // A block write is left out only when all its channels hold the value already; one
        // differing channel sends it for all of them.
        if (!differs && sending == Sending::Differing)
            continue;
        for (std::size_t r = firstRow; r < endRow; ++r)
            planned[r].sent = WriteRow::Sent::NotReached;
        Step write{entry.request,
                   station.station,
                   entry.setting->name,
                   {},
                   {},
                   static_cast<int>(tagged.size())};
        tagged.push_back({true, firstRow, endRow});
        if (isAddress) {
            // Without its echo, the read-backs that follow tell.
            write.gaveUp = [](const ByteArray &) { return true; };
            addressSteps.push_back(std::move(write));
            // Read back at the new address; a module that answers only at the old one still
            // holds it there until its restart. Bytes that do not fit at the new one fail it.
            Step atNew = readBack(firstRow, fileValue(entry).toInt());
            // An empty reply means silence at the new address, so the old one is tried next. The
            // read at the old address is made here, with its own tag for the same row, and is
            // queued only if needed.
            atNew.gaveUp = [this,
                            atOld = readBack(firstRow, station.station)](const ByteArray &reply) {
                if (!reply.empty())
                    return false;
                prepend(atOld);
                return true;
            };
            addressSteps.push_back(std::move(atNew));
            continue;
        }
        // Without its echo, what the module holds is read at once.
        write.gaveUp = [this, firstRow, endRow, at = station.station](const ByteArray &) {
            // Runs backwards because each prepend goes in front of the one before, so firstRow is
            // read first. The index is tested before it is lowered, which lets the loop end
            // properly at row 0.
            for (std::size_t r = endRow; r-- > firstRow;)
                prepend(readBack(r, at));
            return true;
        };
        writes.push_back(std::move(write));
        for (std::size_t r = firstRow; r < endRow; ++r)
            readBacks.push_back(readBack(r, station.station));
    }
    // With nothing to send, no backup is asked for either.
    if (writes.empty() && addressSteps.empty())
        return;
    // Must come before any write is queued: on a refusal the rows to be sent stay NotReached and
    // the job is abandoned.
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
    // Backwards again, so that the queue ends up in the order of the list.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        prepend(std::move(*it));
}

// Starts from the planned rows and applies the journal to a copy, so it can be called at any time
// and gives the state so far.
std::vector<WriteRow> ApplyJob::rows() const
{
    std::vector<WriteRow> rows = planned;
    struct Writes {
        bool echoed = false;
        bool unanswered = false; // no reply taken, or none that fits
        bool exception = false;
    };
    std::vector<Writes> writes(rows.size());
    for (const JobExchange &exchange : journal()) {
        if (exchange.tag < 0)
            continue;
        const Tagged &of = tagged[static_cast<std::size_t>(exchange.tag)];
        const std::optional<Frames::JobReply> &reply = exchange.reply;
        for (std::size_t r = of.first; r < of.end; ++r) {
            if (!of.write) {
                // A later fitting read-back replaces an earlier one, so the last one counts.
                if (reply && reply->fit == Frames::Fit::Fits)
                    rows[r].after = shownValue(*rows[r].setting, reply->bytes).value_or(QString());
                continue;
            }
            const Frames::Fit fit = reply ? reply->fit : Frames::Fit::Incomplete;
            // The flags add up over all exchanges of a write, so one echo among several attempts
            // is enough to make the row Written.
            writes[r].echoed = writes[r].echoed || fit == Frames::Fit::Fits;
            writes[r].exception = writes[r].exception || fit == Frames::Fit::Exception;
            writes[r].unanswered = writes[r].unanswered || !Frames::isAnswer(fit);
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        WriteRow &row = rows[r];
        // An exception after an attempt that went unanswered: that attempt may have been done.
        if (writes[r].echoed)
            row.sent = WriteRow::Sent::Written;
        else if (writes[r].unanswered)
            row.sent = WriteRow::Sent::Unconfirmed;
        else if (writes[r].exception)
            row.sent = WriteRow::Sent::Refused;
        // Unchanged rows keep the comparison with before made in planWrites; for the others only a
        // read-back can confirm the file's value.
        if (row.sent != WriteRow::Sent::Unchanged)
            row.same = !row.after.isEmpty() && row.after == row.file;
    }
    return rows;
}

// Refused and unreached rows count as well, since neither is touched; unchanged rows do not.
int ApplyJob::differences() const
{
    const std::vector<WriteRow> all = rows();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const WriteRow &row) {
        return row.sent != WriteRow::Sent::Unchanged && !(row.touched() && row.same);
    }));
}

// Lists each name once, even when the setting was written at several stations.
QStringList ApplyJob::names(bool (WriteRow::*which)() const) const
{
    QStringList found;
    for (const WriteRow &row : rows())
        if ((row.*which)() && !found.contains(row.setting->name))
            found << row.setting->name;
    return found;
}

QStringList ApplyJob::changed() const
{
    return names(&WriteRow::changed);
}

QStringList ApplyJob::mayHaveChanged() const
{
    return names(&WriteRow::mayHaveChanged);
}

// A refused write does not make the job partial, because the module gave a definite answer to it.
bool ApplyJob::partial() const
{
    const std::vector<WriteRow> all = rows();
    return std::any_of(all.begin(), all.end(), [](const WriteRow &row) {
        return row.sent == WriteRow::Sent::NotReached || row.mayHaveChanged() ||
               (row.sent == WriteRow::Sent::Written && row.after.isEmpty());
    });
}

} // namespace Config
