// Bringing up a line of ten new modules from a plan against kt40sim, timed beside what its
// exchanges must take: kt40sim with ten spare modules at the factory settings, each joining the
// line when a request for the factory address finds nobody (one connected at a time); a plan of
// stations 11-20, each with an input type, a limit and 19200 baud (so each is restarted). RUNS
// times each, on a new simulator:
//   job      the bring-up job over kt40ctl's master link, in this process; every exchange is
//            recorded, and the sum is computed from them: each answered exchange's request and
//            reply on the wire at its rate plus the module's turnaround, each silent one's
//            request on the wire plus its wait (the final scan's silent probes, the question to
//            each station before it is brought up, the restarts' polls until the module answers:
//            the restarts' waits), each listening wait at its length
//   kt40ctl  kt40ctl commission PLAN --yes as a whole process (its start counts), the same plan
// Both must bring up all ten and end with exit 0; else the bench stops.
//   kt40_bench_commission [RUNS]     (default 3)

#include "BenchSupport.h"
#include "CtlProgram.h"
#include "SimProcess.h"
#include "cli/JobDriver.h"
#include "cli/MasterLink.h"
#include "commission/CommissionJob.h"
#include "platform/RoutingSerialLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

namespace
{

constexpr int Port = 1;
constexpr int Modules = 10;
constexpr int TurnaroundMs = 2;
constexpr int BitsPerCharacter = 10; // 8N1

SimProcess *simulator = nullptr;

[[noreturn]] void fail(const QString &why)
{
    failWith(why, simulator);
}

QByteArray planText()
{
    QByteArray text;
    for (int station = 11; station < 11 + Modules; ++station)
        text += QStringLiteral("[%1]\ntype.ch1 = 0~10V\nupper.ch2 = 50.5\nbaud = 19200\n")
                    .arg(station)
                    .toUtf8();
    return text;
}

// A line job that records what its job asked and what came back.
class RecordingJob : public Frames::LineJob
{
public:
    explicit RecordingJob(Frames::LineJob &job) : job(job) {}
    std::optional<Frames::JobRequest> next() override
    {
        asked = job.next();
        if (asked && asked->baud)
            baud = *asked->baud;
        return asked;
    }
    void take(const Frames::JobReply &reply) override
    {
        exchanges.push_back({*asked, baud, reply.bytes.size()});
        job.take(reply);
    }

    struct Exchange {
        Frames::JobRequest request;
        int baud;
        std::size_t replyBytes;
    };
    std::vector<Exchange> exchanges;

private:
    Frames::LineJob &job;
    std::optional<Frames::JobRequest> asked;
    int baud = 9600;
};

double wireMs(std::size_t bytes, int baud)
{
    return static_cast<double>(bytes) * BitsPerCharacter * 1000.0 / baud;
}

struct Sum {
    double answeredMs = 0;
    double silentMs = 0;
    int answered = 0;
    int silent = 0;
    double total() const { return answeredMs + silentMs; }
};

Sum sumOf(const std::vector<RecordingJob::Exchange> &exchanges)
{
    Sum sum;
    for (const RecordingJob::Exchange &e : exchanges) {
        const double request = e.request.listenOnly ? 0 : wireMs(e.request.frame.size(), e.baud);
        sum.answeredMs += e.request.pauseMs;
        if (e.replyBytes > 0) {
            sum.answeredMs += request + wireMs(e.replyBytes, e.baud) + TurnaroundMs;
            ++sum.answered;
        } else {
            sum.silentMs += request + e.request.waitMs;
            ++sum.silent;
        }
    }
    return sum;
}

void startSimulator(SimProcess &sim)
{
    if (!sim.start({"--spare", QString::number(Modules), "--connect", "auto", "--turnaround",
                    QString::number(TurnaroundMs), "--still"}))
        fail(QStringLiteral("kt40sim: ") + sim.errorText());
}

void checkResult(const Commission::Result &result, const QString &what)
{
    if (!result.complete())
        fail(what +
             QStringLiteral(": the line is not as planned (exit %1)").arg(result.exitCode()));
}

} // namespace

int main(int argc, char *argv[])
{
    usePrivateConfigHome();
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString planPath = dir.filePath(QStringLiteral("plan.ini"));
    QFile planFile(planPath);
    if (!planFile.open(QIODevice::WriteOnly) || planFile.write(planText()) < 0)
        fail(QStringLiteral("cannot write the plan"));
    planFile.close();
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    const Commission::Plan plan = Commission::readPlan(planPath);
    if (!plan.errors.isEmpty())
        fail(plan.errors.join(QLatin1Char('\n')));

    std::vector<double> jobMs, ctlMs, sums;
    for (int run = 0; run < runs; ++run) {
        SimProcess sim(Port);
        simulator = &sim;
        startSimulator(sim);
        MonotonicClock clock;
        IniSettingsStore settings(QStringLiteral("kt40tool"));
        PortMap portMap(settings);
        RoutingSerialLibrary serial(portMap);
        Ctl::MasterLink link(serial, serial, clock);
        if (!link.open(Port, Ctl::LineSettings{}))
            fail(QStringLiteral("the port does not open"));
        Commission::Options options;
        options.scanTo = 20;
        Commission::CommissionJob job(plan, options, clock);
        job.prompted = [&](const Commission::Prompt &) { job.proceed(); };
        job.beforeWriting = [](const Config::SavedStation &) { return QStringLiteral("kept"); };
        RecordingJob recording(job);
        const double start = nowMs();
        if (Ctl::runJob(recording, link, Port, Ctl::LineSettings{}) != Ctl::JobEnd::Finished)
            fail(QStringLiteral("the job did not finish"));
        jobMs.push_back(nowMs() - start);
        link.close();
        checkResult(job.result(), QStringLiteral("the job"));
        const Sum sum = sumOf(recording.exchanges);
        sums.push_back(sum.total());
        say(QStringLiteral("run %1: job %2 ms; %3 answered exchanges %4 ms, %5 silent %6 ms, "
                           "sum %7 ms")
                .arg(run + 1)
                .arg(jobMs.back(), 0, 'f', 0)
                .arg(sum.answered)
                .arg(sum.answeredMs, 0, 'f', 0)
                .arg(sum.silent)
                .arg(sum.silentMs, 0, 'f', 0)
                .arg(sum.total(), 0, 'f', 0));
        sim.stop();

        startSimulator(sim);
        QProcess ctl;
        const double ctlStart = nowMs();
        ctl.start(ctlProgram(), {"--port", "COM1", "commission", planPath, "--yes", "--to", "20"});
        if (!ctl.waitForFinished(300000) || ctl.exitCode() != 0)
            fail(QStringLiteral("kt40ctl commission: exit %1: %2%3")
                     .arg(ctl.exitCode())
                     .arg(QString::fromUtf8(ctl.readAllStandardOutput()),
                          QString::fromUtf8(ctl.readAllStandardError())));
        ctlMs.push_back(nowMs() - ctlStart);
        say(QStringLiteral("run %1: kt40ctl %2 ms").arg(run + 1).arg(ctlMs.back(), 0, 'f', 0));
        sim.stop();
        simulator = nullptr;
    }
    const Summary sum = summarize(sums);
    const Summary job = summarize(jobMs);
    const Summary ctl = summarize(ctlMs);
    say(QStringLiteral("sum of the exchanges: ") + describe(sum, 0));
    say(QStringLiteral("the job:  ") + describe(job, 0) +
        QStringLiteral(" = %1 x the sum (bound 1.2)").arg(job.median / sum.median, 0, 'f', 3));
    say(QStringLiteral("kt40ctl:  ") + describe(ctl, 0) +
        QStringLiteral(" = %1 x the sum (bound 1.2)").arg(ctl.median / sum.median, 0, 'f', 3));
    return job.median <= 1.2 * sum.median && ctl.median <= 1.2 * sum.median ? 0 : 1;
}
