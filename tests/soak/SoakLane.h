#pragma once

#include "BenchPlatform.h"
#include "ModuleModel.h"
#include "ReplyOracle.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "device/Controls.h"

#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class frmMain;
class QWidget;
namespace Frames
{
class LineJob;
struct JobReply;
} // namespace Frames

using SoakPlatform = BenchPlatform;

// What the lanes counted between them.
struct SoakTally {
    int requests = 0;
    // What the simulator's log says came back, and the window showed nothing else:
    int decoded = 0;    // a fitting reply on time, shown exactly as its decode
    int exceptions = 0; // an exception reply that fits: nothing shown
    int refused = 0;    // bytes that do not fit the request (CRC, noise, flood, a split reply)
    int noReply = 0;    // nothing came back (silence, a rate mismatch, requests run together)
    int late = 0;       // a fitting reply after the give-up: nothing shown
    int missed = 0;     // a fitting reply close to the give-up or in pieces, not taken
    int unsure = 0;     // judged with the loop held up: on time or late may go either way
    // Failures:
    int wrong = 0;     // a value other than the decode of that very request's reply
    int stale = 0;     // an older value left where the exchange gave none
    int lost = 0;      // a fitting reply on time, in one piece, and nothing shown
    int stuck = 0;     // the window did not come to rest long after its last request
    int unmatched = 0; // the simulator's log and the window's requests do not pair up
    int episodes = 0;
    int simStartFailures = 0;
    int simExits = 0; // simulators found dead at the end of an episode
    int openFailures = 0;
    std::map<std::string, int> timings;  // episodes by the module's reply timing
    std::map<std::string, int> failures; // failures by the rule they break
    int hangUps = 0;     // a gateway closed the connection instead of answering
    int undelivered = 0; // requests sent on a connection already gone: nothing may show
    int jobRequests = 0; // of them, sent by line jobs (saves, compares, writes, scans)
    int jobAnswered = 0; // a job request that the job was handed its own reply for
    std::map<std::string, int> jobs; // line jobs by kind and how they ended
    // Results of saves, compares and writes held against the module's registers after the job:
    int jobsChecked = 0;    // jobs with a row or value the registers could tell
    int resultsChecked = 0; // rows and values told
    int falseResults = 0;   // of them, one the registers contradict
    int echoesLost = 0;     // rows of writes sent without an echo
    int echoesReadBack = 0; // of them, read back after all
    std::map<QString, int> sent;
    std::map<QString, int> decodedBy;
    std::vector<std::string> faults; // the first descriptions of failures
    QString keptFolder;              // where the logs of failed episodes go
    std::vector<QString> keptLogs;

    // Keeps a failure's description: the first few here, all in faults.txt of keptFolder.
    void fault(const std::string &text);
};

// One main window against its own simulator, driven without blocking: each poll() advances it
// by at most one step, so that several lanes share one event loop. Episodes restart the
// simulator with a random rate, fault and reply timing; within an episode the lane clicks device
// buttons, one at a time or several close together, or runs a line job (save, compare, write,
// scan) with clicks and a stop while it runs, waits until the window is at rest and the
// simulator has answered, and then judges every request against the simulator's log of the
// reply to that very request, and every job's result against what its requests did.
class SoakLane
{
public:
    // gateway: the simulator is behind an RTU-over-TCP gateway (startServer), which may close
    // the connection instead of answering; the lane then closes and opens the port again.
    SoakLane(SimProcess &sim, SoakTally &tally, std::uint32_t seed, bool gateway = false);
    ~SoakLane();
    SoakLane(const SoakLane &) = delete;
    SoakLane &operator=(const SoakLane &) = delete;

    // issueMore false: only lets the clicks under way end and be judged.
    void poll(bool issueMore);
    bool busy() const;
    // The shared loop was held up for ms milliseconds: the lane's waits did not run.
    void stalled(qint64 ms);
    // Ends the last episode: what is left is judged, its log kept if anything failed.
    void finish();

private:
    struct Record {
        ReplyOracle::Exchange exchange;
        qint64 sentAt = 0;
        bool judged = false;
        std::size_t shownWhenJudged = 0;
        std::size_t messagesWhenJudged = 0;
        // A line job's request: the reply the job was handed, once it was.
        bool job = false;
        std::optional<ByteArray> jobBytes;
        bool jobAnswer = false;
        std::optional<bool> carriedOut; // what the simulator did with it, once judged
        bool undelivered = false; // sent after the gateway had closed the connection
    };
    enum class Phase { Idle, Clicking, Job, Settling };
    struct RunningJob;

    void startEpisode();
    void finishEpisode();
    bool openAt(int rate);
    void beginGroup();
    void click(Device::Button button, bool first);
    void prepare(Device::Button button);
    void settle();
    bool windowIdle() const;
    bool judgeGroup(bool final);
    void judge(std::size_t index, const std::vector<SimLog::Received> &frames,
               const std::vector<SimLog::Match> &matches, std::optional<double> offset);
    std::string whoseValue(std::size_t index, Device::Control control, const QString &shown,
                           const std::vector<SimLog::Received> &frames,
                           const std::vector<SimLog::Match> &matches,
                           std::optional<double> offset) const;
    void checkAfterJudgement();
    void startJob();
    void pollJob(bool issueMore);
    void judgeJob();
    void checkResult(const RunningJob &j, const std::string &what);
    void jobSent(const ByteArray &request);
    void jobTook(const Frames::JobReply &reply);

    void onSent();
    void onTaken();
    void observe(Device::Control control);
    void observeAll();
    void observeMessages();

    QString shownState(Device::Control control) const;
    int position(const char *name) const;
    void fault(const char *rule, const std::string &what);
    std::string describe(std::size_t index) const;
    int between(int low, int high);

    SimProcess &sim;
    SoakTally &tally;
    bool gateway = false;
    std::mt19937 random;
    SoakPlatform bench;
    Platform platform = bench.platform();
    std::unique_ptr<frmMain> window;
    QElapsedTimer clock;

    std::map<Device::Control, QWidget *> controls;
    std::map<Device::Control, QString> lastShown;
    std::size_t messagesSeen = 0;
    bool editing = false; // the lane itself sets controls: not the window's doing

    Phase phase = Phase::Idle;
    std::deque<Device::Button> plan;   // clicks of the group still to make
    std::deque<Device::Button> unsent; // clicks whose request has not gone out yet
    qint64 nextClickAt = 0;
    qint64 lastProgress = 0;
    qint64 restingSince = -1;
    std::vector<Record> records; // the requests of this episode
    std::size_t judgedCount = 0;

    std::optional<ModuleModel> model;
    int simRate = 0;
    int windowRate = 0;
    int requestsLeft = 0;
    int mismatchLeft = 0;
    bool resetFirst = false;
    bool jobFirst = false; // the episode's first turn is a line job (on a gateway that drops)
    bool writeFirst = false; // and that job is a write (a reply that gets lost)
    int run = 0;
    int episodeFaults = 0;
    QString keptLog;
    std::unique_ptr<RunningJob> running;
};
