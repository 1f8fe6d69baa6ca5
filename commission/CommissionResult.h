#pragma once

#include "config/ApplyJob.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// What a bring-up did: a row per planned station, in the plan's order, with the module found
// for it and what was written to it, and what the scan at the end found that was not planned.
// Built from the modules' answers only.
namespace Commission
{

enum class Outcome {
    Done,        // found, written and verified where planned
    AlreadyDone, // it answered where planned with the plan's settings: nothing written
    Skipped,     // the engineer skipped it, or the bring-up stopped before it
    Failed,      // see reason
};

// "done", "already done", "skipped", "failed"
QString outcomeText(Outcome outcome);
std::optional<Outcome> outcomeFromText(const QString &text);

// Where a module answered: its address and the line's rate.
struct Place {
    int address = 0;
    int baud = 0; // 0 behind a gateway, which sets its line's rate itself
    friend bool operator==(const Place &, const Place &) = default;
};

struct StationRow {
    int station = 1; // as planned
    int baud = 9600; // the rate planned for it
    Outcome outcome = Outcome::Skipped;
    // Why it failed or was skipped ("two modules answer at the factory address", "does not answer
    // at 5 at 19200 baud after its restart", "stopped"), in English; empty otherwise.
    QString reason;
    QString id; // the module's identifier as read; empty when none was read
    // Where the module was found (a new one at the factory address, or at its planned place
    // with other settings); nullopt when none was.
    std::optional<Place> foundAt;
    // What was written, a row per setting (a channel a row), as the module confirmed it or a
    // read-back showed it; empty when nothing was to be written.
    std::vector<Config::WriteRow> written;
    QString backup;         // the backup kept before the first write; empty when none was
    bool recovered = false; // --recover: the module took the reset key first
    bool restarted = false; // the restart was sent, since the plan changes its line settings
    // Where it answers now with the plan's settings: verified after the writes (or, already done,
    // before); nullopt when it was not seen there.
    std::optional<Place> answersAt;
    // The final scan found it where planned; nullopt when the scan did not run.
    std::optional<bool> foundAtEnd;
    std::map<int, QString> tags; // from the plan, by channel 1..4
    QString note;                // from the plan
    std::optional<QDateTime> at; // when its first request went out
};

// What the final scan found that the plan does not have: a module at an address or rate not
// planned, or an answer that is not one module's (at a planned place too).
struct Unplanned {
    Place place;
    QString kind;          // the scan's: "found", "exception", "garbled", "late"
    std::optional<int> id; // the identifier in its answer, when one came
};

struct Result {
    // The document's header.
    QDateTime at;     // when the bring-up began
    QString tool;     // "kt40ctl 1.0.0"
    QString port;     // "COM1", a device path or a gateway
    QString planFile; // as given
    int factoryAddress = 1;
    int factoryBaud = 9600;
    bool recover = false;
    // The port is a gateway's, which sets the line itself: no place and no scan has a rate.
    bool lineByGateway = false;

    std::vector<StationRow> stations; // in the plan's order
    bool scanned = false;             // the final scan ran to its end
    int scanFrom = 1;                 // the final scan's addresses
    int scanTo = 247;
    std::vector<int> scanRates; // and its rates, the plan's; none behind a gateway
    std::vector<Unplanned> unplanned;
    // Why the bring-up ended early ("connection lost", "stopped"), in English; empty when it ran
    // to its end.
    QString problem;
    bool connectionLost = false;
    bool stopped = false;
    int exit = 0; // kt40ctl's exit status for it (see exitCode)

    // Every planned station done or already done, the final scan ran and found each where
    // planned and nothing else.
    bool complete() const;
    // place is row's planned one.
    bool isPlace(const StationRow &row, const Place &place) const;
    // A station is planned at place.
    bool planned(const Place &place) const;
    // What the final scan heard at a planned station's place that is not one module's answer
    // (garbled, late, an exception); nullptr when it heard nothing of the kind there.
    const Unplanned *wrongAnswer(const StationRow &row) const;
    // 0 when complete, 4 when the connection was lost, 130 when stopped, else 5: the line is
    // not as planned.
    int exitCode() const;

    QJsonObject toJson() const;
    // The result a toJson wrote; nullopt with the reason in error for anything else.
    static std::optional<Result> fromJson(const QJsonObject &json, QString &error);
};

} // namespace Commission
