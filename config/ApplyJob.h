#pragma once

#include "config/ConfigFile.h"
#include "config/SettingsJob.h"

#include <functional>
#include <vector>

namespace Config
{

// What a write did to one setting of the file (a row per channel of a .all line).
struct WriteRow {
    enum class Sent {
        Unchanged,   // the module held the file's value already: not sent
        NotReached,  // to be sent, but the job ended before
        Refused,     // the module answered the write with an exception
        Unconfirmed, // sent, and no fitting echo came: read back, or else it may have changed
        Written,     // the module echoed the write
    };
    int station = 0;
    const Setting *setting = nullptr; // as read: type.ch1 for a line "type.all"
    int line = 0;                     // of the file
    QString before;                   // what the module held; empty when not read
    QString file;                     // the value the file's entry writes, as shown
    Sent sent = Sent::NotReached;
    QString after;      // read back after the write; empty when not read back
    bool same = false;  // after (or, unchanged, before) is the file's value

    // "ok", "DIFFERS", "unchanged", "not read back", "changed (read back)", "unchanged (read
    // back)", "unknown: may have changed", "refused by the module", "not sent".
    QString result() const;
    // Sent and confirmed, or at least possibly applied.
    bool touched() const { return sent == Sent::Written || sent == Sent::Unconfirmed; }
    // The module holds another value than before: its echo or a read-back says so.
    bool changed() const;
    // Sent without an echo and not read back since: the module may or may not hold it.
    bool mayHaveChanged() const { return sent == Sent::Unconfirmed && after.isEmpty(); }
};

// Writes a checked file. Per station it first reads the identifier and every setting a saved
// file holds (the backup: handed to beforeWriting, which keeps it before anything is written),
// then writes the settings whose value differs from the file's (or every one, Sending::All),
// then reads each written one back; a new station address goes last of all, since the module
// may answer at it at once. A write whose echo does not come is read back at once (after the
// line has settled); the job fails only when that read gets no answer either. Its rows are
// built from the journal and say, per setting, what the module held, whether it was sent and
// what it holds now: after a failure too, for what was done so far.
class ApplyJob : public SettingsJob
{
public:
    enum class Sending { Differing, All };
    explicit ApplyJob(const ApplyPlan &plan, Sending sending = Sending::Differing);

    // Called with what a station holds, before the first write to it. False ends the job with
    // nothing written to that station (the backup could not be kept).
    std::function<bool(const SavedStation &)> beforeWriting;

    std::vector<WriteRow> rows() const;
    // Rows of settings sent whose read-back is not the file's value (or was not read).
    int differences() const;
    // Settings whose value the module confirmed changing or a read-back shows changed, by name,
    // in the order written (a channel a block write rewrote with the value it held is not among
    // them).
    QStringList changed() const;
    // Settings sent without an echo whose read-back failed too: they may have changed.
    QStringList mayHaveChanged() const;
    // Whether the job ended before every setting to send was confirmed and read back.
    bool partial() const;
    const std::vector<SavedStation> &backups() const { return saved; }
    // Why the job ended early when beforeWriting refused; empty otherwise.
    bool backupRefused() const { return refused; }

private:
    // What the exchanges of a tagged step are to the rows [first, end).
    struct Tagged {
        bool write = false; // else a read-back of row first
        std::size_t first = 0;
        std::size_t end = 0;
    };
    void planWrites(std::size_t stationIndex);
    Step readBack(std::size_t row, int at);
    QStringList names(bool (WriteRow::*which)() const) const;

    ApplyPlan plan;
    Sending sending;
    std::vector<SavedStation> saved;
    std::vector<WriteRow> planned; // as planned, before anything was sent
    std::vector<Tagged> tagged;    // by tag
    bool refused = false;
};

} // namespace Config
