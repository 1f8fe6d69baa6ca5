#pragma once

#include "commission/CommissionResult.h"
#include "commission/Plan.h"
#include "frames/LineJob.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;

namespace Config
{
struct SavedStation;
class SettingsJob;
} // namespace Config

namespace Commission
{

struct Options {
    int factoryAddress = 1; // where a new module answers
    int factoryBaud = 9600; // and at which rate
    // The line's stop bits and parity as the module shows them ("1.0", "NONE"): the line keeps
    // them throughout, so a plan's stop and parity must be these.
    QString stop = QStringLiteral("1.0");
    QString parity = QStringLiteral("NONE");
    // The port is a gateway's: its line keeps the gateway's own rate, so no module may be given
    // another (it would be lost behind the gateway).
    bool gateway = false;
    // A module with unknown settings is brought back first: the engineer powers it, and the
    // reset key goes out to the broadcast address until it is taken, for at most resetWaitMs.
    bool recover = false;
    int resetWaitMs = 10000;
    int waitMs = 1000; // for the start of each reply
    int retries = 0;   // of each read and write
    // After its restart, how long a module may take before it answers at its new place.
    int restartWaitMs = 3000;
    // The final scan's addresses; its rates are the plan's. Nullopt wait: the scan's own.
    int scanFrom = 1;
    int scanTo = 247;
    std::optional<int> scanWaitMs;
    // The port is a gateway's, which sets the line's rate itself: every rate asked at is the
    // same line, so the final scan asks each address once and a station is found by its address.
    bool lineByGateway = false;
};

// Why a plan cannot be brought up with these options (a planned stop or parity the line does
// not have, another rate through a gateway, a station outside the final scan's addresses, a
// station at the factory address and rate before the last); empty when it can.
QString planRefusal(const Plan &plan, const Options &options);

// What the job waits for the engineer to do, then proceed() or skip().
struct Prompt {
    enum class Kind {
        ConnectNext, // connect the next new module alone
        PowerNow,    // --recover: power the module now (the reset key goes out meanwhile)
    };
    Kind kind = Kind::ConnectNext;
    int station = 1; // the planned station it is for
    int index = 0;   // its place in the plan, from 0
    int count = 1;   // of the plan's stations

    // "station 5 (2 of 10): connect the next new module alone", "station 5 (2 of 10): power the
    // module now"
    QString text() const;
};

// How far the bring-up is, for a progress bar.
struct Progress {
    enum class Step {
        Checking,   // whether the station answers where planned, with the plan's settings
        Waiting,    // for the engineer (see prompt)
        Recovering, // sending the reset key
        Finding,    // the new module at the factory address
        Writing,    // its settings, then the station address
        Restarting, // and waiting for it at its new place
        Verifying,  // its settings where planned
        Scanning,   // the final scan
        Finished,
    };
    Step step = Step::Checking;
    int index = 0;    // the planned station under way, from 0
    int count = 0;    // of the plan's stations
    int scanDone = 0; // the final scan's probes
    int scanTotal = 0;
};

// Bringing up a line from a plan, as one line job that keeps the line throughout. For each
// planned station in order: when it answers where planned with the plan's settings it is already
// done; else the job prompts for the next new module, finds it alone at the factory address
// (refusing two answers at once, and a module already brought up in this run), keeps its
// backup, writes the settings that differ and then the station address (config/ApplyJob), sends
// the restart when the line settings changed, and verifies the station where planned. At the
// end a scan at the plan's rates checks every planned station and that nothing else answers.
class CommissionJob : public Frames::LineJob
{
public:
    CommissionJob(Plan plan, Options options, const Clock &clock);
    ~CommissionJob() override;
    CommissionJob(const CommissionJob &) = delete;
    CommissionJob &operator=(const CommissionJob &) = delete;

    std::optional<Frames::JobRequest> next() override;
    void take(const Frames::JobReply &reply) override;

    // What waits for the engineer; nullopt while nothing does. The line is listened to
    // meanwhile, nothing is sent.
    std::optional<Prompt> prompt() const;
    // The module is connected alone: the job goes on. While the module is to be powered the
    // job goes on by itself once the reset is taken.
    void proceed();
    // The prompted station is skipped: its row says so, and the next one begins.
    void skip();
    // No more stations: the result is final at once (those not begun are skipped, no final
    // scan) and nothing more is sent; an exchange on the line meanwhile is not taken, so a write
    // then under way may or may not have been done.
    void stop();
    // As stop, for an engineer who can answer no more (their input ended), which is no stop
    // of theirs: the line is not as planned.
    void inputEnded();
    // The connection was lost: the result keeps what was done.
    void connectionLost();

    bool finished() const;
    // The request on the line is a listen while the engineer is asked: what it brings answers
    // nothing.
    bool listening() const;
    Progress progress() const;
    const Result &result() const { return outcome; }

    // A station begins waiting for proceed().
    std::function<void(const Prompt &)> prompted;
    // A station's row is final (done, already done, skipped, failed).
    std::function<void(const StationRow &)> stationDone;
    // Before the first write to a module: what it holds, to be kept as a backup. Returns the
    // backup's path, or empty when it could not be kept (then nothing is written to it and
    // the station fails).
    std::function<QString(const Config::SavedStation &)> beforeWriting;
    // Dates each station's first request from the tick it went out.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };

private:
    struct State;
    const PlannedStation &planned() const;
    StationRow &row();
    Place plannedPlace() const;
    // A place as the result states it: without a rate behind a gateway.
    Place recorded(Place place) const;
    // The rates a module of unknown settings may be at: the plan's, one behind a gateway.
    std::vector<int> lineRates() const;
    // The planned station's settings with their requests for address, and the station address
    // among them when withAddress.
    Config::ApplyPlan settingsAt(int address, bool withAddress) const;
    void runSettings(std::unique_ptr<Config::SettingsJob> job, int baud, Progress::Step step);
    void beginStation();
    void ask(Prompt::Kind kind);
    void find();
    void write(const Place &at);
    void verify();
    std::optional<Frames::JobRequest> resetRequest();
    void takeReset(const Frames::JobReply &reply);
    void settingsDone();
    void checked();
    void found();
    void written();
    void verified();
    void finishStation(Outcome result, const QString &reason);
    void finishScan();
    void end(const QString &why);

    std::unique_ptr<State> state;
    Plan plan;
    Options options;
    const Clock &clock;
    Result outcome;
};

} // namespace Commission
