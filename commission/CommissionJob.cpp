/*
 * Brings the planned stations into service one at a time and then scans the line to see what
 * answers where. The caller alternates next(), which gives the request to send, with take(), which
 * hands back its reply, until next() gives nothing. The step in State says whose turn it is: reads
 * and writes are left to a settings job, and when that job has no more requests its result picks
 * the next step. A station is first checked at its planned place; if nobody answers there, the
 * engineer is asked to connect it, and it is found at the factory place, written, restarted if
 * needed and verified. Answers from the engineer, a stop or a lost connection may change the step
 * between next() and take().
 */
#include "commission/CommissionJob.h"

#include "config/ConfigFile.h"
#include "config/VerifyJob.h"
#include "device/Action.h"
#include "frames/SearchProbe.h"
#include "platform/Clock.h"
#include "scan/BusScan.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Commission
{

namespace
{

// While the engineer is asked, the line is listened to in waits this long, so that a stop or an
// answer to the prompt is seen soon.
constexpr int ListenMs = 100;
// The reset key goes out at most this often, so that a module that refuses it at once is not
// hammered.
constexpr int ResetTryEveryMs = 100;

// A rate of 0 marks a place whose rate is not recorded, as recorded() leaves it behind a gateway:
// {12, 9600} reads "12 at 9600 baud", {12, 0} just "12".
QString rateText(const Place &place)
{
    return place.baud > 0 ? QStringLiteral("%1 at %2 baud").arg(place.address).arg(place.baud)
                          : QString::number(place.address);
}

// Lets written() set the address apart from the other line settings: a changed address alone does
// not call for a restart if the module already answers at it.
bool isAddress(const Config::Setting &setting)
{
    return setting.shown == Device::Control::fhGPRSaddr;
}

// What a settings job's failure says, without its bytes.
QString failureText(const Config::SettingsJob &job)
{
    return job.failure() ? job.failure()->textInEnglish() : QString();
}

// No module answered the job at all: its first request went unanswered, each attempt.
bool nobodyAnswered(const Config::SettingsJob &job)
{
    const std::vector<Config::JobExchange> &journal = job.journal();
    // Each exchange must repeat the first request, so a module that answered one question and then
    // fell silent does not count as absent. Garbled bytes count as an answer too. With an empty
    // journal the lambda never runs, so front() is not touched.
    return job.failure() && job.failure()->kind == Config::JobFailure::Kind::NoReply &&
           std::all_of(journal.begin(), journal.end(), [&](const Config::JobExchange &exchange) {
               return exchange.request == journal.front().request &&
                      (!exchange.reply || exchange.reply->bytes.empty());
           });
}

} // namespace

// Looks for what would make the run fail or lose a module before anything is sent. Gives the first
// conflict in plan order, or an empty text when the plan may run.
QString planRefusal(const Plan &plan, const Options &options)
{
    const Place factory{options.factoryAddress, options.factoryBaud};
    for (std::size_t i = 0; i < plan.stations.size(); ++i) {
        const PlannedStation &station = plan.stations[i];
        for (const auto &[name, line] : {std::pair{QStringLiteral("stop"), options.stop},
                                         std::pair{QStringLiteral("parity"), options.parity}}) {
            // A station that does not name the setting has no entry and passes; only a value that
            // contradicts the line's is refused.
            const Config::ApplyEntry *entry = station.entry(name);
            if (entry && Config::fileValue(*entry) != line)
                return translated(
                           QT_TRANSLATE_NOOP("Commission",
                                             "%1:%2: station %3 is planned with %4 = %5, but the "
                                             "line runs with %6; give the line's own --%4"))
                    .arg(plan.file)
                    .arg(entry->line)
                    .arg(station.station)
                    .arg(name, Config::fileValue(*entry), line);
        }
        // Asked only of a station that plans a rate itself. With a factory rate of 9600 behind a
        // gateway, a planned 19200 is refused and a planned 9600 passes.
        if (const Config::ApplyEntry *rate = station.entry(QStringLiteral("baud"));
            rate && options.gateway && station.baud(options.factoryBaud) != options.factoryBaud)
            return translated(QT_TRANSLATE_NOOP("Commission",
                                                "%1:%2: station %3 is planned at %4 baud, but the "
                                                "port is a gateway, whose line keeps its own "
                                                "rate: the module would be lost behind it; plan "
                                                "it at %5 baud"))
                .arg(plan.file)
                .arg(rate->line)
                .arg(station.station)
                .arg(station.baud(options.factoryBaud))
                .arg(options.factoryBaud);
        // A station the final scan does not probe would read as not found where planned.
        if (station.station < options.scanFrom || station.station > options.scanTo)
            return translated(QT_TRANSLATE_NOOP("Commission",
                                                "%1:%2: station %3 is outside the final scan's "
                                                "addresses %4-%5, which could not find it there; "
                                                "widen the scan"))
                .arg(plan.file)
                .arg(station.line)
                .arg(station.station)
                .arg(options.scanFrom)
                .arg(options.scanTo);
        // Only the last station may end at the factory place, as no new module is connected after
        // it. Of three stations, the first two are tested here and the third is not.
        if (i + 1 < plan.stations.size() &&
            Place{station.station, station.baud(options.factoryBaud)} == factory)
            return translated(
                       QT_TRANSLATE_NOOP("Commission",
                                         "%1:%2: station %3 at %4 baud is the factory address and "
                                         "rate: every new module connected after it would answer "
                                         "with it; plan it last, or give it another address"))
                .arg(plan.file)
                .arg(station.line)
                .arg(station.station)
                .arg(options.factoryBaud);
    }
    return {};
}

QString Prompt::text() const
{
    // The index counts from 0 and is shown from 1: index 0 of 3 reads "(1 of 3)".
    const QString what =
        kind == Kind::ConnectNext
            ? translated(QT_TRANSLATE_NOOP("Commission", "connect the next new module alone"))
            : translated(QT_TRANSLATE_NOOP("Commission", "power the module now"));
    return translated(QT_TRANSLATE_NOOP("Commission", "station %1 (%2 of %3): %4"))
        .arg(station)
        .arg(index + 1)
        .arg(count)
        .arg(what);
}

// What changes during a run. The step decides which of the other fields are in use, so the two
// must be changed together.
struct CommissionJob::State {
    Progress::Step step = Progress::Step::Checking;
    // Position in both plan.stations and outcome.stations. It equals their size once the last
    // station is done, and then planned() and row() must not be called.
    std::size_t index = 0;
    // The settings job under way (the check, the find, the writes, the verify) and its rate.
    std::unique_ptr<Config::SettingsJob> settings;
    int baud = 9600;
    // Set only while the engineer is being asked; proceed() and skip() do nothing without it.
    std::optional<Prompt> prompt;
    std::unique_ptr<Scan::BusScan> scan;
    // The reset key or the restart out, and where.
    Config::Request single;
    Place singleAt;
    Place writtenAt;                          // where the writes went
    std::optional<std::uint32_t> resetSince;  // when the reset's first try went out
    std::optional<std::uint32_t> restartedAt; // when the restart went out
    // Grows with each reset try; resetRequest() takes it modulo the number of rates to go round
    // them.
    std::size_t resetRate = 0;
    int resetTries = 0;
    bool stopAsked = false;
    bool sentToModule = false; // a write went out to the station under way
    std::set<QString> ids;     // of the modules brought up in this run
    // The request on the line is a listen while the engineer was asked: its bytes are no
    // answer of the step an answer of the engineer's may have begun meanwhile.
    bool listening = false;
};

// The parameters hide the members of the same name and have been moved from, so the body reads the
// members through this->.
CommissionJob::CommissionJob(Plan plan, Options options, const Clock &clock)
    : state(std::make_unique<State>()), plan(std::move(plan)), options(std::move(options)),
      clock(clock)
{
    outcome.planFile = this->plan.file;
    outcome.factoryAddress = this->options.factoryAddress;
    outcome.factoryBaud = this->options.factoryBaud;
    outcome.recover = this->options.recover;
    outcome.scanFrom = this->options.scanFrom;
    outcome.scanTo = this->options.scanTo;
    outcome.lineByGateway = this->options.lineByGateway;
    if (!outcome.lineByGateway)
        outcome.scanRates = this->plan.rates(this->options.factoryBaud);
    // One row for each planned station, in plan order, so that one index serves both lists.
    for (const PlannedStation &station : this->plan.stations) {
        StationRow row;
        row.station = station.station;
        row.baud = station.baud(this->options.factoryBaud);
        row.tags = station.tags;
        row.note = station.note;
        outcome.stations.push_back(row);
    }
    // With no stations there is nothing at index 0 to begin with, so the run is over at once,
    // without a scan.
    if (this->plan.stations.empty())
        state->step = Progress::Step::Finished;
    else
        beginStation();
}

// Defaulted here, where State is a complete type, as the unique_ptr that holds it needs.
CommissionJob::~CommissionJob() = default;

const PlannedStation &CommissionJob::planned() const
{
    return plan.stations[state->index];
}

StationRow &CommissionJob::row()
{
    return outcome.stations[state->index];
}

Place CommissionJob::plannedPlace() const
{
    return {planned().station, planned().baud(options.factoryBaud)};
}

// Behind a gateway the rate is dropped, so that places are reported and compared by address alone:
// {5, 9600} becomes {5, 0}. Use it for what goes into the outcome, not for the rate of a request.
Place CommissionJob::recorded(Place place) const
{
    if (options.lineByGateway)
        place.baud = 0;
    return place;
}

// The rates for the reset tries and the final scan. Behind a gateway this is the factory rate
// alone.
std::vector<int> CommissionJob::lineRates() const
{
    return options.lineByGateway ? std::vector<int>{options.factoryBaud} : outcome.scanRates;
}

// Makes a one-station plan out of the current station's settings, with the requests addressed to
// where the module answers now. A module found at address 1 and planned at 12 gets its settings as
// requests to 1.
Config::ApplyPlan CommissionJob::settingsAt(int address, bool withAddress) const
{
    Config::ApplyStation station{address, {}, planned().line};
    // The line settings after the others: they take effect at the restart, which ends the writes.
    for (const bool line : {false, true})
        for (const Config::ApplyEntry &entry : planned().settings) {
            // The first pass takes the ordinary settings and the second the line settings; within
            // each pass the plan's order is kept.
            if (Config::isLineSetting(*entry.setting) != line)
                continue;
            Config::ApplyEntry at = entry;
            // The request is built anew for this address, as the module may not be at its planned
            // one yet. If that gives none, the entry's own request stays.
            at.request = Config::writeRequest(*entry.setting, entry.value, address)
                             .request.value_or(entry.request);
            station.entries.push_back(at);
        }
    // The address comes last: once it is changed, the module may no longer answer requests sent to
    // the old one. In the example above, "address = 12" is the final write to 1.
    if (withAddress) {
        const Config::Setting &setting = *Config::findSetting(QStringLiteral("address"));
        const QString value = QString::number(planned().station);
        if (const auto request = Config::writeRequest(setting, value, address).request)
            station.entries.push_back({&setting, value, planned().line, *request});
    }
    Config::ApplyPlan result;
    result.stations.push_back(std::move(station));
    return result;
}

// Replaces the job under way, which destroys it. A caller that holds a reference to the old job
// must return without using it again, as the handlers called from settingsDone() do.
void CommissionJob::runSettings(std::unique_ptr<Config::SettingsJob> job, int baud,
                                Progress::Step step)
{
    job->waitMs = options.waitMs;
    job->retries = options.retries;
    state->settings = std::move(job);
    state->baud = baud;
    state->step = step;
}

// Clears what belonged to the station before, then looks at the planned place first, so that a
// module already there with the right settings is not written again. The constructor calls this
// too, before any handler can be set.
void CommissionJob::beginStation()
{
    state->sentToModule = false;
    state->resetSince.reset();
    state->restartedAt.reset();
    const Place place = plannedPlace();
    runSettings(std::make_unique<Config::VerifyJob>(settingsAt(place.address, false),
                                                    Config::VerifyJob::Identify::Yes),
                place.baud, Progress::Step::Checking);
}

// Drops the settings job and picks the step that goes with the question: after ConnectNext the job
// only listens, after PowerNow it sends the reset key again and again.
void CommissionJob::ask(Prompt::Kind kind)
{
    state->settings.reset();
    state->step =
        kind == Prompt::Kind::ConnectNext ? Progress::Step::Waiting : Progress::Step::Recovering;
    state->prompt = Prompt{kind, planned().station, static_cast<int>(state->index),
                           static_cast<int>(plan.stations.size())};
    if (prompted)
        prompted(*state->prompt); // last: the handler may proceed at once
}

// Only the question to connect a module waits for this answer. While the module is to be powered,
// the call is ignored: a reset that is taken moves the job on by itself.
void CommissionJob::proceed()
{
    if (!state->prompt || state->prompt->kind != Prompt::Kind::ConnectNext)
        return;
    state->prompt.reset();
    if (options.recover) {
        // The reset tries start afresh; the time allowed for them begins with the first request,
        // not with this answer.
        state->resetRate = 0;
        state->resetTries = 0;
        state->resetSince.reset();
        ask(Prompt::Kind::PowerNow);
        return;
    }
    find();
}

// Works at either question. Without one it does nothing, so a station being written or verified is
// not left halfway.
void CommissionJob::skip()
{
    if (!state->prompt)
        return;
    state->prompt.reset();
    finishStation(Outcome::Skipped, QStringLiteral("skipped"));
}

void CommissionJob::stop()
{
    // Set before end(), which reads it to tell a stop from other endings.
    state->stopAsked = true;
    end(QStringLiteral("stopped"));
}

void CommissionJob::inputEnded()
{
    end(QStringLiteral("standard input ended"));
}

void CommissionJob::connectionLost()
{
    // Set before end(), so that the run counts as lost and not as stopped, even if a stop was
    // asked too.
    outcome.connectionLost = true;
    end(QStringLiteral("connection lost"));
}

bool CommissionJob::finished() const
{
    return state->step == Progress::Step::Finished;
}

bool CommissionJob::listening() const
{
    return state->listening;
}

std::optional<Prompt> CommissionJob::prompt() const
{
    return state->prompt;
}

Progress CommissionJob::progress() const
{
    Progress progress;
    progress.step = state->step;
    progress.index = static_cast<int>(std::min(state->index, plan.stations.size()));
    progress.count = static_cast<int>(plan.stations.size());
    // The counts are filled in only while a scan object exists. It stays after a completed scan,
    // but end() drops it.
    if (state->scan) {
        progress.scanDone = state->scan->probesDone();
        progress.scanTotal = state->scan->probeCount();
    }
    return progress;
}

// A station without settings makes the job ask for the identifier only. The line number is 0, as
// no line of the plan stands behind this request.
void CommissionJob::find()
{
    const Place factory{options.factoryAddress, options.factoryBaud};
    Config::ApplyPlan identify;
    identify.stations.push_back({factory.address, {}, 0});
    runSettings(std::make_unique<Config::VerifyJob>(identify, Config::VerifyJob::Identify::Yes),
                factory.baud, Progress::Step::Finding);
}

// Writes the current station's settings to a module at the factory place or already at its planned
// one. The place is kept because written() needs it for the restart.
void CommissionJob::write(const Place &at)
{
    row().foundAt = recorded(at);
    state->writtenAt = at;
    auto job = std::make_unique<Config::ApplyJob>(settingsAt(at.address, true));
    // Gives false when there is no backup text, which is also the case when no handler is set.
    // Otherwise the station counts as touched from here on, so that a run ended early reports it
    // as failed and not as skipped.
    job->beforeWriting = [this](const Config::SavedStation &saved) {
        row().backup = beforeWriting ? beforeWriting(saved) : QString();
        state->sentToModule = !row().backup.isEmpty();
        return state->sentToModule;
    };
    runSettings(std::move(job), at.baud, Progress::Step::Writing);
}

// Reads everything back at the planned address and rate. The address is not among the settings
// compared, as an answer from there already shows it. After a restart this may start several
// times.
void CommissionJob::verify()
{
    const Place place = plannedPlace();
    runSettings(std::make_unique<Config::VerifyJob>(settingsAt(place.address, false),
                                                    Config::VerifyJob::Identify::Yes),
                place.baud, Progress::Step::Verifying);
}

// Goes round until a step yields a request. A step that has run out hands over to its handler,
// which sets another step or job, so the next round sees the new state; a handler that changed
// neither would loop forever.
std::optional<Frames::JobRequest> CommissionJob::next()
{
    for (;;) {
        switch (state->step) {
        case Progress::Step::Finished:
            return std::nullopt;
        case Progress::Step::Waiting: {
            // Nothing goes out while the engineer connects the module.
            Frames::JobRequest listen{
                Config::readRequest(*Config::findSetting(QStringLiteral("id")),
                                    options.factoryAddress)
                    .frame,
                ListenMs, std::nullopt};
            // The frame only fills the request; the time limit and the bytes heard are what
            // matter.
            listen.listenOnly = true;
            listen.settlesAfterSilence = false;
            // Tells take() to drop whatever this wait brings.
            state->listening = true;
            return listen;
        }
        case Progress::Step::Recovering:
            // Without a request the time for the reset has run out and the station is already
            // finished as failed, so the next round begins the following station or the scan.
            if (std::optional<Frames::JobRequest> reset = resetRequest())
                return reset;
            continue;
        case Progress::Step::Restarting: {
            // Goes out at the rate the writes used, as a new rate holds only after the restart. A
            // module written at 9600 and planned at 19200 is restarted at 9600 and verified at
            // 19200.
            Frames::JobRequest restart{state->single.frame, options.waitMs, state->singleAt.baud};
            return restart;
        }
        case Progress::Step::Scanning:
            if (std::optional<Frames::JobRequest> probe = state->scan->next())
                return probe;
            finishScan();
            continue;
        case Progress::Step::Checking:
        case Progress::Step::Finding:
        case Progress::Step::Writing:
        case Progress::Step::Verifying:
            if (std::optional<Frames::JobRequest> request = state->settings->next()) {
                // The settings job does not choose the rate, so each of its requests gets the one
                // set by runSettings().
                request->baud = state->baud;
                // Silence needs no settling where it is what is expected most: the first
                // question to a station not brought up yet, and the module asked again and
                // again after its restart. A late answer that comes meanwhile names its station
                // and so fits no other request; bytes that do not fit still settle the line.
                const bool firstQuestion =
                    state->step == Progress::Step::Checking && state->settings->done() == 0;
                const bool afterRestart =
                    state->step == Progress::Step::Verifying && state->restartedAt;
                if (firstQuestion || afterRestart)
                    request->settlesAfterSilence = false;
                return request;
            }
            settingsDone();
            continue;
        }
    }
}

void CommissionJob::take(const Frames::JobReply &reply)
{
    // If the engineer answers during a listen, the step may already be Finding when the reply
    // comes. Without this the new settings job would take the reply as the answer to a request it
    // has not sent.
    if (std::exchange(state->listening, false))
        return;
    // Dates the station by its first real exchange. The size check comes first because a stop
    // during the scan leaves the step Finished with the index past the last row.
    if (state->index < outcome.stations.size() && !row().at &&
        state->step != Progress::Step::Waiting && state->step != Progress::Step::Scanning) {
        // Turns the clock's tick into wall time: a request sent 800 ms ago is dated 800 ms before
        // now.
        const auto ago = static_cast<qint64>(clock.tickCount() - reply.sentAt);
        row().at = wallClock().addMSecs(-ago);
    }
    switch (state->step) {
    case Progress::Step::Waiting:
    case Progress::Step::Finished:
        return;
    case Progress::Step::Recovering:
        takeReset(reply);
        return;
    case Progress::Step::Restarting:
        // The reply is not looked at: answered or not, the verify shows whether the module came
        // back. The waiting time counts from when the restart went out.
        row().restarted = true;
        state->restartedAt = reply.sentAt;
        verify();
        return;
    case Progress::Step::Scanning:
        state->scan->take(reply);
        return;
    case Progress::Step::Checking:
    case Progress::Step::Finding:
    case Progress::Step::Writing:
    case Progress::Step::Verifying:
        state->settings->take(reply);
        return;
    }
}

// Gives the next try of the reset key, or finishes the station as failed and gives nothing once
// resetWaitMs has passed since the first try.
std::optional<Frames::JobRequest> CommissionJob::resetRequest()
{
    // The unsigned difference stays right when the tick wraps: from 4294967196 to 100 is 200 ms.
    const std::uint32_t now = clock.tickCount();
    if (!state->resetSince) {
        state->resetSince = now;
    } else if (static_cast<std::int64_t>(now - *state->resetSince) >= options.resetWaitMs) {
        state->prompt.reset();
        finishStation(Outcome::Failed,
                      QStringLiteral("the reset was not taken within %1 s (%2 tries)")
                          .arg(options.resetWaitMs / 1000.0)
                          .arg(state->resetTries));
        return std::nullopt;
    }
    // The module's rate is not known: the plan's rates and the factory rate in turn.
    std::vector<int> rates = lineRates();
    // The factory rate is tried first if the plan does not use it. With a plan of 19200 and 38400
    // and a factory rate of 9600, the order is 9600, 19200, 38400, and resetRate 4 gives 4 % 3 =
    // 1, so 19200.
    if (std::find(rates.begin(), rates.end(), options.factoryBaud) == rates.end())
        rates.insert(rates.begin(), options.factoryBaud);
    const int rate = rates[state->resetRate % rates.size()];
    state->single = Config::buttonRequest(Device::Button::Command13, 0);
    Frames::JobRequest reset{state->single.frame,
                             Search::replyWaitMs(rate, 2 * state->single.frame.size()), rate};
    // The first try goes out at once; the pause applies from the second on.
    reset.pauseMs = state->resetTries > 0 ? ResetTryEveryMs : 0;
    return reset;
}

void CommissionJob::takeReset(const Frames::JobReply &reply)
{
    // Silence counts as a try as well, and each try moves on to the next rate.
    ++state->resetTries;
    ++state->resetRate;
    if (reply.fit != Frames::Fit::Fits)
        return;
    // A reply that fits is not enough: it must also decode to a message to show. Otherwise the
    // step stays and the key goes out again.
    const std::vector<Device::Action> actions = Config::decodeReply(state->single, reply.bytes);
    if (std::none_of(actions.begin(), actions.end(), [](const Device::Action &action) {
            return action.kind == Device::Action::Kind::ShowMessage;
        }))
        return;
    // The question is withdrawn without an answer from the engineer, and the module is looked for
    // at the factory place.
    row().recovered = true;
    state->prompt.reset();
    find();
}

void CommissionJob::settingsDone()
{
    // The step also tells the job's real type, on which the casts in the handlers rely: Writing
    // holds an ApplyJob, the other three a VerifyJob.
    Config::SettingsJob &job = *state->settings;
    switch (state->step) {
    case Progress::Step::Checking:
        return checked();
    case Progress::Step::Finding:
        return found();
    case Progress::Step::Writing:
        return written();
    case Progress::Step::Verifying:
        // A module that is still starting is silent, so the verify is repeated until restartWaitMs
        // is over. With 5000 ms, a silent verify that ends after 3000 ms is repeated, and one that
        // ends after 5200 ms goes to verified(). Any answer ends the repeats.
        if (state->restartedAt && nobodyAnswered(job) &&
            static_cast<std::int64_t>(clock.tickCount() - *state->restartedAt) <
                options.restartWaitMs)
            return verify();
        return verified();
    default:
        return;
    }
}

void CommissionJob::checked()
{
    auto &job = static_cast<Config::VerifyJob &>(*state->settings);
    const Place place = plannedPlace();
    // Complete silence at the planned place is the usual case for a new module, not a failure.
    // Garbled bytes or a later failure do end the station.
    if (nobodyAnswered(job))
        return ask(Prompt::Kind::ConnectNext);
    if (job.failure())
        return finishStation(Outcome::Failed, failureText(job) + QStringLiteral(" at its place, ") +
                                                  rateText(recorded(place)));
    // Kept for verified(), which compares it with the identifier that answers after the writes.
    row().id = job.ids().count(place.address) ? job.ids().at(place.address) : QString();
    if (job.differences() == 0) {
        row().answersAt = recorded(place);
        return finishStation(Outcome::AlreadyDone, {});
    }
    // A module is where planned with other settings: it gets the plan's there.
    write(place);
}

void CommissionJob::found()
{
    auto &job = static_cast<Config::VerifyJob &>(*state->settings);
    const Place factory{options.factoryAddress, options.factoryBaud};
    const QString factoryText = rateText(recorded(factory));
    if (job.failure()) {
        const Config::JobFailure &failure = *job.failure();
        // Bytes that fit no reply also end as NoReply, so the empty reply is what tells an absent
        // module from several that answer at once.
        if (failure.kind == Config::JobFailure::Kind::NoReply && failure.reply.empty())
            return finishStation(Outcome::Failed,
                                 QStringLiteral("no module answers at the factory address ") +
                                     factoryText);
        if (failure.kind == Config::JobFailure::Kind::NoReply)
            return finishStation(
                Outcome::Failed,
                QStringLiteral("the answer at the factory address %1 is garbled (%2): two "
                               "modules answer at once; connect the new modules one at a time")
                    .arg(factoryText, QLatin1String(Frames::fitText(failure.fit))));
        return finishStation(Outcome::Failed, failureText(job));
    }
    const QString id = job.ids().count(factory.address) ? job.ids().at(factory.address) : QString();
    row().id = id;
    // Checked before anything is written, so that a module already brought up is not given a
    // second station's settings.
    if (state->ids.count(id))
        return finishStation(Outcome::Failed,
                             QStringLiteral("the module at the factory address has the "
                                            "identifier %1 of a module brought up in this run: "
                                            "it did not keep its address, or is that module")
                                 .arg(id));
    write(factory);
}

void CommissionJob::written()
{
    auto &job = static_cast<Config::ApplyJob &>(*state->settings);
    row().written = job.rows();
    if (job.failure())
        return finishStation(Outcome::Failed, failureText(job));
    // Lists the settings that were not left unchanged and were not both touched and read back the
    // same. The station ends here, before any restart.
    if (job.differences() > 0) {
        QStringList names;
        for (const Config::WriteRow &written : row().written)
            if (written.sent != Config::WriteRow::Sent::Unchanged &&
                !(written.touched() && written.same))
                names << written.setting->name;
        return finishStation(Outcome::Failed, QStringLiteral("read back differs: ") +
                                                  names.join(QStringLiteral(", ")));
    }
    // Where it answered last: the address read back at the new address, or else at the old.
    const Place at = state->writtenAt;
    // The first byte of a request is the address it went to, so the last exchange with a fitting
    // reply shows where the module answers now. Written at 1 with the new address 12, this gives
    // 12 if the read-back came from 12, and stays 1 otherwise.
    int answers = at.address;
    for (const Config::JobExchange &exchange : job.journal())
        if (exchange.reply && exchange.reply->fit == Frames::Fit::Fits && !exchange.request.empty())
            answers = exchange.request[0];
    // A write whose effect is uncertain counts as a change, so that the module is restarted rather
    // than looked for at a rate it may not use yet.
    const bool lineChanged =
        std::any_of(row().written.begin(), row().written.end(), [](const Config::WriteRow &w) {
            return Config::isLineSetting(*w.setting) && !isAddress(*w.setting) &&
                   (w.changed() || w.mayHaveChanged());
        });
    if (!lineChanged && answers == planned().station)
        return verify();
    // The line settings take effect at the restart, and so does an address the module holds
    // but does not answer at yet.
    state->single = Config::buttonRequest(Device::Button::Command59, answers);
    state->singleAt = {answers, at.baud};
    // The restart reaches the module even if no setting had to be written, so an early end must
    // report this station as failed.
    state->sentToModule = true;
    state->step = Progress::Step::Restarting;
    state->settings.reset();
}

// The last word on a station: it is done only if something answers at the planned place, with the
// same identifier as before the writes and with all the plan's settings there.
void CommissionJob::verified()
{
    auto &job = static_cast<Config::VerifyJob &>(*state->settings);
    const Place place = plannedPlace();
    const QString placeText = rateText(recorded(place));
    if (nobodyAnswered(job)) {
        const QString after =
            row().restarted
                ? QStringLiteral(" within %1 ms of its restart").arg(options.restartWaitMs)
                : QStringLiteral(" after the writes");
        return finishStation(Outcome::Failed,
                             QStringLiteral("does not answer at ") + placeText + after);
    }
    if (job.failure())
        return finishStation(Outcome::Failed, failureText(job));
    const QString id = job.ids().count(place.address) ? job.ids().at(place.address) : QString();
    if (id != row().id)
        return finishStation(Outcome::Failed,
                             QStringLiteral("another module answers at %1: identifier %2, not %3")
                                 .arg(placeText, id, row().id));
    if (job.differences() > 0) {
        QStringList names;
        for (const Config::CompareRow &compared : job.rows())
            if (!compared.same)
                names << compared.setting->name;
        return finishStation(Outcome::Failed, QStringLiteral("at ") + placeText +
                                                  QStringLiteral(" its settings differ: ") +
                                                  names.join(QStringLiteral(", ")));
    }
    row().answersAt = recorded(place);
    // found() looks here to recognise a module that turns up again at the factory place.
    state->ids.insert(row().id);
    finishStation(Outcome::Done, {});
}

// The row is filled and reported before the index moves on, as row() follows the index. After the
// last station the final scan is set up, whatever the stations' outcomes were.
void CommissionJob::finishStation(Outcome result, const QString &reason)
{
    row().outcome = result;
    row().reason = reason;
    state->settings.reset();
    state->prompt.reset();
    if (stationDone)
        stationDone(row());
    if (++state->index < plan.stations.size()) {
        beginStation();
        return;
    }
    state->step = Progress::Step::Scanning;
    Scan::Options scan;
    scan.from = options.scanFrom;
    scan.to = options.scanTo;
    scan.rates = lineRates();
    scan.waitMs = options.scanWaitMs;
    scan.lineByGateway = options.lineByGateway;
    state->scan = std::make_unique<Scan::BusScan>(scan);
}

void CommissionJob::finishScan()
{
    outcome.scanned = true;
    // Set to false only once the scan has run its course, so a run that ended earlier does not
    // claim that a station was missing.
    for (StationRow &station : outcome.stations)
        station.foundAtEnd = false;
    for (const Scan::Station &answer : state->scan->stations()) {
        // Both sides go through recorded(), so behind a gateway the addresses alone decide the
        // match.
        const Place place = recorded({answer.address, answer.rate});
        const auto planned = std::find_if(
            outcome.stations.begin(), outcome.stations.end(), [&](const StationRow &station) {
                return recorded({station.station, station.baud}) == place;
            });
        // An answer at a planned place that is not a clear find is listed with the unplanned ones,
        // with its kind, and does not mark the station as found.
        if (planned != outcome.stations.end() && answer.kind == Scan::Station::Kind::Found) {
            planned->foundAtEnd = true;
            continue;
        }
        outcome.unplanned.push_back({place, QLatin1String(Scan::kindText(answer.kind)), answer.id});
    }
    state->step = Progress::Step::Finished;
    // Worked out last, when the outcome is complete.
    outcome.exit = outcome.exitCode();
}

void CommissionJob::end(const QString &why)
{
    // A stop or a lost connection after the end must not change the result.
    if (state->step == Progress::Step::Finished)
        return;
    if (outcome.problem.isEmpty())
        outcome.problem = why;
    outcome.stopped = state->stopAsked && !outcome.connectionLost;
    // Saves what an interrupted write had done so far; the job is dropped below.
    if (state->step == Progress::Step::Writing && state->settings)
        row().written = static_cast<Config::ApplyJob &>(*state->settings).rows();
    // Stations already finished keep their outcome. Stopped at index 1 of 4 after a write, station
    // 1 is failed with "stopped before it was verified", and 2 and 3 are skipped with "stopped".
    // During the scan the index is past the end and no row changes.
    for (std::size_t i = state->index; i < outcome.stations.size(); ++i) {
        StationRow &station = outcome.stations[i];
        const bool under = i == state->index && state->sentToModule;
        station.outcome = under ? Outcome::Failed : Outcome::Skipped;
        station.reason = under ? why + QStringLiteral(" before it was verified") : why;
        if (stationDone)
            stationDone(station);
    }
    state->settings.reset();
    state->prompt.reset();
    state->scan.reset();
    state->step = Progress::Step::Finished;
    outcome.exit = outcome.exitCode();
}

} // namespace Commission
