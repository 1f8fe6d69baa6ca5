#pragma once

#include "BenchPlatform.h"
#include "SimProcess.h"
#include "device/Controls.h"

#include <QElapsedTimer>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class frmMain;
class QPushButton;

using SoakPlatform = BenchPlatform;

// What the lanes counted between them.
struct SoakTally {
    int requests = 0;
    int decoded = 0;      // a fitting reply, every shown value checked against it and the module
    int refusedCrc = 0;   // bytes arrived and were taken; nothing logged, nothing shown
    int refusedFit = 0;   // an exception reply: logged, nothing shown
    int noReply = 0;      // nothing arrived
    int junkAccepted = 0; // random bytes that happened to pass the CRC
    int wrong = 0;        // a false or stale value shown, an unexpected message, nothing sent
    int stuck = 0;        // the exchange did not end long after its deadline
    int episodes = 0;
    int simStartFailures = 0;
    int simExits = 0; // simulators found dead at the end of an episode
    int openFailures = 0;
    std::map<QString, int> sent;
    std::map<QString, int> decodedBy;
    std::vector<std::string> faults; // the first descriptions of wrong and stuck exchanges

    void fault(const std::string &text);
};

// One main window against its own simulator, driven without blocking: each poll() advances it
// by at most one step, so that several lanes share one event loop. Episodes restart the
// simulator with a random rate and fault; within an episode the lane clicks random device
// buttons and checks what the window shows against the reply and against what the module
// must hold.
class SoakLane
{
public:
    SoakLane(SimProcess &sim, SoakTally &tally, std::uint32_t seed);
    ~SoakLane();
    SoakLane(const SoakLane &) = delete;
    SoakLane &operator=(const SoakLane &) = delete;

    // issueMore false: only lets the exchange under way end.
    void poll(bool issueMore);
    bool busy() const;
    // The shared loop was held up for ms milliseconds: the lane's wait did not run.
    void stalled(qint64 ms);

private:
    // What the test knows the module holds; empty where a write's outcome is unknown.
    struct Model {
        int ratePosition = 0;
        std::array<std::optional<int>, 4> upper, lower, calibration, type, value, raw12, raw16;
        std::array<std::optional<int>, 8> enable;
        std::optional<int> sensorPosition, temperature, identifier;
        void forgetReadings(int channel);
    };
    struct Pending {
        Device::Button button;
        int channel = 0;
        int written = 0;
        qint64 deadline = 0;
        int ticks = 0;
        std::size_t messages = 0;
        qsizetype logMark = 0;
        QString request;
        QStringList targets;
        QStringList shownAtClick;
    };
    enum class Outcome { Decoded, Exception, Junk, Refused, NoReply };

    void startEpisode();
    bool openAt(int rate);
    void issue();
    void settle();
    void finish(Outcome outcome, const QString &reply);
    bool prepare(Pending &p);
    std::optional<std::string> checkDecoded(const Pending &p, const QByteArray &reply);
    void applyWrite(const Pending &p, std::optional<bool> applied);
    bool quiet() const;
    void fault(const std::string &what);

    QWidget *widget(const QString &name) const;
    QString shownState(const QString &name) const;

    SimProcess &sim;
    SoakTally &tally;
    std::mt19937 random;
    SoakPlatform bench;
    Platform platform = bench.platform();
    std::unique_ptr<frmMain> window;
    QElapsedTimer clock;

    Model model;
    int simRate = 0;
    int windowRate = 0;
    int requestsLeft = 0;
    int mismatchLeft = 0;
    bool resetFirst = false;
    bool logChanged = false;
    int ticks = 0;
    qint64 lastTickAt = 0;
    std::optional<Pending> pending;
};
