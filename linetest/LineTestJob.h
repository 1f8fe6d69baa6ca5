#pragma once

#include "frames/LineJob.h"
#include "linetest/LineTestResult.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace LineTest
{

struct Options {
    // The stations to test, in order; with scan, those a bus scan finds at the rates instead.
    std::vector<int> stations{};
    bool scan = false;
    int count = 100;          // read-all requests per station and rate
    std::vector<int> rates{}; // each in turn; at least one
    int waitMs = 1000;        // for the start of each reply
    // Start, data, parity and stop bits of a character on the line: the wire times follow.
    int bitsPerCharacter = 10;
    // For the result's header.
    QString port{};
    QString line{}; // "8N1"
    bool lineByGateway = false; // the port is a gateway's, which sets the line itself
    QString tool{};
    // With scan: the addresses it probes.
    int scanFrom = 1;
    int scanTo = 247;
};

// Where the test is, for a progress line or bar.
struct Progress {
    bool scanning = false; // the bus scan runs: done of count are its probes
    int station = 0;       // the station under test; 0 while scanning
    int rate = 0;
    int done = 0; // requests taken at this station and rate (or probes)
    int count = 0;
    int stationIndex = 0; // of stationCount, from 0
    int stationCount = 0;
};

// The line test as a line job: with scan, a bus scan at the rates first; then for each station
// and rate count read-all requests back to back, nothing between them but the line's settling
// after a failure. Every outcome is told from the bytes that came (frames/LineJob.h's JobReply:
// the pieces' ticks, the bytes before the reply), the hints from all of them at the end.
class LineTestJob : public Frames::LineJob
{
public:
    explicit LineTestJob(Options options);
    ~LineTestJob() override;
    LineTestJob(const LineTestJob &) = delete;
    LineTestJob &operator=(const LineTestJob &) = delete;

    // Read-alls at their rate that keep the bytes before a reply apart and skip the runner's
    // settling after silence: the job listens for a late answer itself (a listen as long as the
    // wait), so that a late reply is counted as late, never taken for the next request's.
    std::optional<Frames::JobRequest> next() override;
    void take(const Frames::JobReply &reply) override;

    // No more requests: the job ends after the exchange on the line, its result marked stopped.
    void stop();
    // The connection was lost: the result keeps what was measured.
    void connectionLost();

    bool finished() const;
    Progress progress() const;
    // Complete (hints included) once finished; meanwhile what was measured so far.
    const Result &result() const;

    // One more request taken (or probe, while scanning).
    std::function<void(const Progress &)> progressed;
    // A station is done at every rate.
    std::function<void(const Station &)> stationDone;

    // Dates the result, from the first request's going out.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };

private:
    struct State;
    Options options;
    std::unique_ptr<State> state;
};

} // namespace LineTest
