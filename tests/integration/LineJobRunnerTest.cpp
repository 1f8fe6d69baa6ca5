// A line job run by the window: the line is the job's from its first request to its end, each
// reply is judged against its own request, a silent station costs its wait and no more, and the
// window's clicks wait for the job.

#include "frames/LineJobRunner.h"

#include "AppWindows.h"
#include "JobReplyCases.h"
#include "ScriptedWindow.h"
#include "frames/ExchangeGate.h"
#include "frames/RequestCycle.h"
#include "linetest/LineTestJob.h"
#include "report/ReportJob.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

namespace
{

using ScriptedModule::withCrc;

ByteArray readAt(std::uint8_t station)
{
    return withCrc({station, 0x03, 0x00, 0x1E, 0x00, 0x01});
}
ByteArray answerOf(std::uint8_t station, std::uint8_t value)
{
    return withCrc({station, 0x03, 0x02, 0x00, value});
}

// A request that skips settling after silence, as a scan's probe does.
Frames::JobRequest probe(const ByteArray &frame, int waitMs)
{
    Frames::JobRequest request{frame, waitMs, {}};
    request.settlesAfterSilence = false;
    return request;
}

using JobReplyCases::ListJob;

class LineJobRunnerTest : public ScriptedWindow
{
protected:
    LineJobRunner &runner() { return *window->lineJobs(); }

    // Runs the clock until the job has finished, at most maxMs.
    bool runUntilFinished(QSignalSpy &finished, int maxMs = 20000)
    {
        for (int t = 0; t < maxMs && finished.isEmpty(); t += 10)
            fp.clock.advance(10);
        return !finished.isEmpty();
    }
};

TEST_F(LineJobRunnerTest, EachReplyIsJudgedAgainstItsOwnRequestAndASilentStationCostsItsWait)
{
    open();
    // Station 2 never answers; station 3 answers with a broken CRC (two modules at one address);
    // station 4 answers late, after its wait: its reply must not be taken for station 5's.
    script[readAt(1)] = {{answerOf(1, 7), 20}};
    ByteArray garbled = answerOf(3, 9);
    garbled.back() ^= 0xFF;
    script[readAt(3)] = {{garbled, 20}};
    script[readAt(4)] = {{answerOf(4, 4), 150}};
    ListJob job({probe(readAt(1), 100), probe(readAt(2), 100), probe(readAt(3), 100),
                 probe(readAt(4), 100), probe(readAt(5), 100)});
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_TRUE(finished.front().front().toBool());

    ASSERT_EQ(job.replies.size(), 5u);
    EXPECT_EQ(job.replies[0].fit, Frames::Fit::Fits);
    EXPECT_EQ(job.replies[0].bytes, answerOf(1, 7));
    EXPECT_TRUE(job.replies[1].bytes.empty());
    EXPECT_EQ(job.replies[2].fit, Frames::Fit::BadCrc);
    EXPECT_TRUE(job.replies[3].bytes.empty());
    EXPECT_EQ(job.replies[4].fit, Frames::Fit::WrongStation) << "station 4's late reply, not 5's";

    // A silent station: the request's time on the wire (8 bytes at 9600, to the nearest ms) and
    // its wait, as kt40ctl's probe.
    const auto second = sendTimes(readAt(2)).at(0);
    const auto third = sendTimes(readAt(3)).at(0);
    EXPECT_EQ(third - second, 8 + 100);
    // A station that answers is done as soon as its reply is in, not at the end of its wait.
    EXPECT_LT(second - sendTimes(readAt(1)).at(0), 100);

    const QString log = window->monitorText();
    EXPECT_TRUE(log.contains("发送: \r\n01 03 00 1E 00 01")) << log.toStdString();
    EXPECT_TRUE(log.contains("接收: \r\n01 03 02 00 07")) << log.toStdString();
}

// The reply is read as soon as its bytes arrive, woken by the serial library rather than on a
// poll, and ends where kt40ctl's does: at the length its request implies however far apart its
// pieces, after its wait when nothing comes, or, past a whole answer to another request and a
// frame's end (5 ms), at its own answer (a probe: at that answer). After the job the buttons'
// cycle still wakes for its reply.
TEST_F(LineJobRunnerTest, AReplyIsTakenAsItsBytesArriveAndEndsWhereKt40ctlsDoes)
{
    fp.serial.setWakes(true);
    open();
    const ByteArray twoRegisters = withCrc({0x01, 0x03, 0x00, 0x1E, 0x00, 0x02});
    const ByteArray own = withCrc({0x01, 0x03, 0x04, 0x00, 0x07, 0x00, 0x08});
    const ByteArray head(own.begin(), own.begin() + 3);
    const ByteArray tail(own.begin() + 3, own.end());
    const ByteArray other = answerOf(1, 5); // a one-register read's answer, whole
    ByteArray overlong = own;
    overlong.insert(overlong.end(), tail.begin(), tail.end());
    struct Case {
        const char *name;
        bool probe;
        std::vector<std::pair<int, ByteArray>> pieces; // delay after the request, bytes
        std::int64_t takenAfter;
        ByteArray taken;
        Frames::Fit fit;
    };
    const std::vector<Case> cases = {
        {"one piece", false, {{20, own}}, 20, own, Frames::Fit::Fits},
        {"two pieces within the quiet time", false, {{20, head}, {35, tail}}, 35, own,
         Frames::Fit::Fits},
        {"pieces further apart than the quiet time", false, {{20, head}, {45, tail}}, 45, own,
         Frames::Fit::Fits},
        {"bytes beyond the length", false, {{20, overlong}}, 20, own, Frames::Fit::Fits},
        {"silence: wire time and wait", false, {}, 8 + 100, {}, Frames::Fit::Incomplete},
        {"another request's answer, then its own", false, {{20, other}, {60, own}}, 60, own,
         Frames::Fit::Fits},
        {"a probe takes another's answer as it is", true, {{20, other}, {60, own}}, 25, other,
         Frames::Fit::WrongLength},
    };
    const std::vector<std::pair<int, ByteArray>> *pieces = nullptr;
    fp.serial.setResponder([&](int port, const ByteArray &request) {
        written.push_back({fp.clock.now(), request});
        for (const auto &[delay, bytes] : *pieces)
            later(delay, [this, port, bytes] { fp.serial.feed(port, bytes); });
    });
    std::vector<std::int64_t> takenAt;
    QObject::connect(&runner(), &LineJobRunner::exchanged,
                     [&] { takenAt.push_back(fp.clock.now()); });
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pieces = &c.pieces;
        ListJob job({c.probe ? probe(twoRegisters, 100)
                             : Frames::JobRequest{twoRegisters, 100, {}}});
        finished.clear();
        takenAt.clear();
        const int readsBefore = fp.serial.reads();
        ASSERT_TRUE(runner().start(job));
        const std::int64_t sent = written.back().first;
        ASSERT_TRUE(runUntilFinished(finished));
        ASSERT_EQ(job.replies.size(), 1u);
        ASSERT_EQ(takenAt.size(), 1u);
        EXPECT_EQ(takenAt[0] - sent, c.takenAfter);
        EXPECT_EQ(job.replies[0].bytes, c.taken);
        EXPECT_EQ(job.replies[0].fit, c.fit);
        // Woken, not polled: a few reads in a job of 100 to 250 ms (the job's, the settling's
        // and the serial object's own poll), where reading every ms would take hundreds.
        EXPECT_LE(fp.serial.reads() - readsBefore, 20);
    }
    EXPECT_EQ(window->monitorText().count("迟到: \r\n01 03 02 00 05"), 1)
        << window->monitorText().toStdString();

    fp.serial.setResponder([this](int port, const ByteArray &request) {
        written.push_back({fp.clock.now(), request});
        if (request == ScriptedModule::ReadStation)
            later(20, [this, port] { fp.serial.feed(port, answerOf(1, 8)); });
    });
    ui().Command20->click();
    fp.clock.advance(1000);
    EXPECT_EQ(ui().fhGPRSaddr->text(), "8") << "the buttons' poll slept on after the job";
}

// The job runs at the line's floor, as kt40ctl's does: each reply is taken at the wake of its last
// byte, not a tick later, and the next request goes out then; whether the port hands the reply
// on whole or byte by byte (a wire at 9600 brings a byte a millisecond).
TEST_F(LineJobRunnerTest, AReplyIsTakenAtTheWakeOfItsLastByteAndTheNextRequestGoesOutThen)
{
    fp.serial.setWakes(true);
    open();
    const ByteArray reply = ScriptedModule::readAllReply(7);
    struct Case {
        const char *name;
        std::size_t pieceSize;
    };
    const std::vector<Case> cases = {
        {"whole", reply.size()}, {"in two pieces", 8}, {"byte by byte", 1}};
    const Case *current = nullptr;
    std::int64_t lastArrival = 0;
    fp.serial.setResponder([&](int port, const ByteArray &request) {
        written.push_back({fp.clock.now(), request});
        int delay = 20;
        for (std::size_t at = 0; at < reply.size(); at += current->pieceSize, ++delay) {
            const ByteArray piece(reply.begin() + static_cast<std::ptrdiff_t>(at),
                                  reply.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                      at + current->pieceSize, reply.size())));
            lastArrival = fp.clock.now() + delay;
            later(delay, [this, port, piece] { fp.serial.feed(port, piece); });
        }
    });
    std::vector<std::int64_t> takenAfterLastByte;
    QObject::connect(&runner(), &LineJobRunner::exchanged,
                     [&] { takenAfterLastByte.push_back(fp.clock.now() - lastArrival); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        written.clear();
        takenAfterLastByte.clear();
        ListJob job({{ScriptedModule::ReadAll, 100, {}}, {ScriptedModule::ReadAll, 100, {}}});
        QSignalSpy finished(&runner(), &LineJobRunner::finished);
        ASSERT_TRUE(runner().start(job));
        ASSERT_TRUE(runUntilFinished(finished));
        ASSERT_EQ(job.replies.size(), 2u);
        EXPECT_EQ(job.replies[1].bytes, reply);
        EXPECT_EQ(takenAfterLastByte, (std::vector<std::int64_t>{0, 0}));
        const std::vector<std::int64_t> sent = sendTimes(ScriptedModule::ReadAll);
        ASSERT_EQ(sent.size(), 2u);
        const auto pieces =
            static_cast<std::int64_t>((reply.size() + c.pieceSize - 1) / c.pieceSize);
        EXPECT_EQ(sent[1] - sent[0], 20 + pieces - 1);
    }
}

// Every one-register read has the same reply shape: only the reading rule keeps a late reply
// from being taken for the next request. Here the module answers the first read 180 ms late
// (after its give-up at 108 ms, within as much again), its retry too, and the second read at once.
TEST_F(LineJobRunnerTest, ALateReplyIsDroppedWhileTheLineSettlesNeverTakenForTheNextRead)
{
    open();
    const ByteArray first = readAt(1);
    const ByteArray second = withCrc({0x01, 0x03, 0x00, 0x1F, 0x00, 0x01});
    script[first] = {{answerOf(1, 7), 180}, {answerOf(1, 7), 180}};
    script[second] = {{answerOf(1, 9), 20}};
    // The first read, its retry, the second read: as a configuration job with one retry sends.
    ListJob job({{first, 100, {}}, {first, 100, {}}, {second, 100, {}}});
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_TRUE(finished.front().front().toBool());

    ASSERT_EQ(job.replies.size(), 3u);
    EXPECT_TRUE(job.replies[0].bytes.empty());
    EXPECT_TRUE(job.replies[1].bytes.empty()) << "the retry took the first try's late reply";
    EXPECT_EQ(job.replies[2].bytes, answerOf(1, 9)) << "the second read took the retry's reply";
    EXPECT_EQ(runner().lateAnswers(), 2);
    // Nothing goes out until the line has been quiet for the wait after the late reply.
    const auto firstSent = sendTimes(first);
    ASSERT_EQ(firstSent.size(), 2u);
    EXPECT_GE(firstSent[1] - firstSent[0], 180 + 100);
    EXPECT_GE(sendTimes(second).at(0) - firstSent[1], 180 + 100);
    const QString log = window->monitorText();
    EXPECT_EQ(log.count("迟到: \r\n01 03 02 00 07"), 2) << log.toStdString();

    // A job that ends on a give-up keeps the line until the late reply is in: it never reaches
    // the window's own cycle.
    script[first] = {{answerOf(1, 7), 180}};
    ListJob last({{first, 100, {}}});
    finished.clear();
    ASSERT_TRUE(runner().start(last));
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_EQ(runner().lateAnswers(), 3);
    EXPECT_FALSE(window->exchangeGate()->jobRuns());
}

TEST_F(LineJobRunnerTest, AClickDuringTheJobWaitsForItsEndAndDecodesItsOwnReply)
{
    open();
    script[readAt(1)] = {{answerOf(1, 7), 20}, {answerOf(1, 8), 20}};
    ListJob job({{readAt(1), 100, {}}, {readAt(2), 100, {}}});
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    EXPECT_TRUE(window->exchangeGate()->jobRuns());
    // "读取" of the station address, clicked while the job has the line.
    ui().Command20->click();
    EXPECT_EQ(sendTimes(readAt(1)).size(), 1u) << "the click went out inside the job";
    ASSERT_TRUE(runUntilFinished(finished));
    fp.clock.advance(1000);

    ASSERT_EQ(sendTimes(readAt(1)).size(), 2u);
    EXPECT_GT(sendTimes(readAt(1)).at(1), sendTimes(readAt(2)).at(0));
    EXPECT_EQ(ui().fhGPRSaddr->text(), "8");
    EXPECT_FALSE(window->exchangeGate()->jobRuns());
}

// A click held behind a job goes out only once the line has settled when the job ends with a
// reply still to come: stopped while it waits (its reply within its wait or after it), or its
// last probe given up on silence without settling. Nothing of it is the window's late reply.
// The module answers the job's read late, in the shape of the click's own reply (both read the
// station address): taken for the click's, it would show 7 or join its reply.
TEST_F(LineJobRunnerTest, AJobThatEndsWithAReplyStillToComeHandsTheLineBackSettling)
{
    struct Case {
        const char *what;
        Frames::JobRequest request;
        bool stop;
        int lateMs;
    } const cases[] = {
        {"stopped while its read waits", {ScriptedModule::ReadStation, 1000, {}}, true, 300},
        {"stopped early in a long wait, answered near its end",
         {ScriptedModule::ReadStation, 1000, {}}, true, 950},
        {"stopped, answered after its wait", {ScriptedModule::ReadStation, 150, {}}, true, 290},
        {"its last probe given up on silence", probe(ScriptedModule::ReadStation, 100), false, 300},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        written.clear();
        const qsizetype logFrom = window->monitorText().size();
        ui().fhGPRSaddr->setText("");
        QStringList shown;
        const auto tracking = QObject::connect(ui().fhGPRSaddr, &QLineEdit::textChanged,
                                               [&shown](const QString &t) { shown << t; });
        script[ScriptedModule::ReadStation] = {{answerOf(1, 7), c.lateMs}, {answerOf(1, 5), 20}};
        ListJob job({c.request});
        QSignalSpy finished(&runner(), &LineJobRunner::finished);
        QSignalSpy lateReplies(window->exchangeGate(), &ExchangeGate::lateReply);
        const std::int64_t start = fp.clock.now();
        ASSERT_TRUE(runner().start(job));
        fp.clock.advance(10);
        ui().Command20->click(); // held behind the job
        fp.clock.advance(100);
        if (c.stop)
            runner().stop();
        ASSERT_TRUE(runUntilFinished(finished));
        EXPECT_LT(fp.clock.now() - start, 300) << "the job ended before the late reply came";
        fp.clock.advance(6000);
        QObject::disconnect(tracking);

        const auto sent = sendTimes(ScriptedModule::ReadStation);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_GE(sent[1] - start, c.lateMs);
        // The late reply is logged, never decoded, before the click's request goes out.
        const QString log = window->monitorText().mid(logFrom);
        const qsizetype late = log.indexOf(GetHEXString(answerOf(1, 7)));
        const qsizetype click = log.lastIndexOf(GetHEXString(ScriptedModule::ReadStation));
        EXPECT_GE(late, 0) << log.toStdString();
        EXPECT_LT(late, click) << log.toStdString();
        EXPECT_EQ(ui().fhGPRSaddr->text(), "5");
        EXPECT_FALSE(shown.contains("7")) << shown.join('|').toStdString();
        EXPECT_TRUE(lateReplies.isEmpty()) << "the job's late reply counted as the window's own";
        EXPECT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Nobody);
    }
}

TEST_F(LineJobRunnerTest, ARateChangeHoldsForTheJobOnlyAndAClosedPortEndsIt)
{
    open(); // 9600
    const int at9600 = fp.serial.port(1).baudCode;
    ListJob job({{readAt(1), 50, 19200}, {readAt(2), 50, 19200}, {readAt(3), 50, {}}});
    int rateAtSecond = 0;
    fp.serial.setResponder([&](int, const ByteArray &request) {
        written.push_back({fp.clock.now(), request});
        if (request == readAt(2)) {
            rateAtSecond = window->oComm->Rate();
            // The port closes under the job (the window's "关闭" is refused while a job runs).
            later(10, [this] { window->oComm->CloseComm(); });
        }
    });
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_EQ(rateAtSecond, 19200);
    EXPECT_EQ(job.sent, 2u) << "a request went out after the port closed";
    EXPECT_FALSE(window->exchangeGate()->jobRuns());

    // Closed and opened again, the port has its own rate, and a new job runs.
    ui().cmdClosePort->click();
    open();
    EXPECT_EQ(fp.serial.port(1).baudCode, at9600);
    ListJob again({{readAt(1), 50, 19200}});
    finished.clear();
    ASSERT_TRUE(runner().start(again));
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(window->oComm->Rate(), 9600) << "the job's rate outlived it";
}

// The port refuses its own rate back after a job at another: the window's line is not at the rate
// its settings say, and the monitor box says so.
TEST_F(LineJobRunnerTest, ARateThatCannotBeSetBackAfterAJobIsLogged)
{
    open(); // 9600
    script[readAt(1)] = {{answerOf(1, 7), 20}};
    ListJob job({{readAt(1), 100, 19200}});
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    fp.serial.failCall("sio_ioctl");
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_EQ(job.replies.at(0).bytes, answerOf(1, 7));
    EXPECT_EQ(window->oComm->Rate(), 19200);
    EXPECT_TRUE(window->monitorText().contains("波特率未能恢复为 9600, 串口仍为 19200"))
        << window->monitorText().toStdString();
}

// A search opens each port in turn at each rate: a job started meanwhile would run on the
// search's port and rate and take the line from it.
TEST_F(LineJobRunnerTest, AJobIsRefusedWhileASearchHasTheLine)
{
    ui().Command1->click();
    ASSERT_TRUE(window->exchangeGate()->searchRuns());
    for (int t = 0; t < 5000 && !window->oComm->PortOpen(); t += 10)
        fp.clock.advance(10);
    ASSERT_TRUE(window->oComm->PortOpen()) << "the search never opened a port";
    ListJob job({{readAt(7), 100, {}}});
    EXPECT_FALSE(runner().start(job));
    EXPECT_EQ(runner().refusal(), "正在搜索模块, 请等搜索结束");
    EXPECT_TRUE(window->exchangeGate()->searchRuns());
    for (int t = 0; t < 600000 && window->exchangeGate()->searchRuns(); t += 50)
        fp.clock.advance(50);
    EXPECT_TRUE(sendTimes(readAt(7)).empty());
}

// Each job window says why the runner refused its job, and keeps none: its start button stays on.
TEST_F(LineJobRunnerTest, EachJobWindowShowsTheRunnersRefusal)
{
    ui().Command1->click();
    for (int t = 0; t < 5000 && !window->oComm->PortOpen(); t += 10)
        fp.clock.advance(10);
    ASSERT_TRUE(window->oComm->PortOpen()) << "the search never opened a port";
    // The bring-up reads its plan before it asks for the line.
    QTemporaryDir dir;
    QFile plan(dir.filePath(QStringLiteral("plan.ini")));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly) && plan.write("[5]\n") > 0);
    plan.close();
    int windows = 0;
    for (const AppWindow &opened : appWindows()) {
        QWidget *shown = opened.open(*window, platform);
        auto *start = shown->findChild<QPushButton *>(QStringLiteral("start"));
        if (!start)
            continue;
        SCOPED_TRACE(opened.name.toStdString());
        ++windows;
        if (auto *planFile = shown->findChild<QLineEdit *>(QStringLiteral("plan")))
            planFile->setText(plan.fileName());
        start->click();
        EXPECT_EQ(shown->findChild<QLabel *>(QStringLiteral("status"))->text().toStdString(),
                  "正在搜索模块, 请等搜索结束");
        EXPECT_TRUE(start->isEnabled());
    }
    EXPECT_EQ(windows, 5);
    EXPECT_TRUE(window->exchangeGate()->searchRuns());
}

// "关闭" would pull the port from under the job: refused with the reason; the job runs to its end
// and the port stays open.
TEST_F(LineJobRunnerTest, CloseDuringAJobIsRefusedAndTheJobRunsOn)
{
    open();
    script[readAt(1)] = {{answerOf(1, 7), 20}};
    script[readAt(2)] = {{answerOf(2, 8), 20}};
    ListJob job({{readAt(1), 100, {}}, {readAt(2), 100, {}}});
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    EXPECT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Job);
    ui().cmdClosePort->click();
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_EQ(fp.messages.shown[0].text, "串口正被扫描或模块配置占用, 请先停止");
    EXPECT_TRUE(window->oComm->PortOpen());
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_TRUE(finished.front().front().toBool());
    ASSERT_EQ(job.replies.size(), 2u);
    EXPECT_EQ(job.replies[1].bytes, answerOf(2, 8));
    EXPECT_TRUE(window->oComm->PortOpen());
    EXPECT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Nobody);
}

TEST_F(LineJobRunnerTest, StopEndsTheJobAfterTheExchangeOnTheLine)
{
    open();
    std::vector<Frames::JobRequest> many;
    for (std::uint8_t s = 1; s <= 50; ++s)
        many.push_back({readAt(s), 100, {}});
    ListJob job(many);
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    QSignalSpy exchanged(&runner(), &LineJobRunner::exchanged);
    ASSERT_TRUE(runner().start(job));
    EXPECT_FALSE(runner().start(job)) << "a second job started on a taken line";
    while (exchanged.size() < 3)
        fp.clock.advance(10);
    runner().stop();
    ASSERT_TRUE(runUntilFinished(finished));
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_EQ(job.replies.size(), job.sent);
    EXPECT_LE(job.sent, 4u);
    EXPECT_EQ(window->PendingCmd(), 0);
}

TEST_F(LineJobRunnerTest, ARequestsPauseKeepsTheLineQuietThenItGoesOutAndAStopEndsIt)
{
    open();
    script[readAt(1)] = {{answerOf(1, 7), 20}, {answerOf(1, 8), 20}};
    Frames::JobRequest paused{readAt(1), 100, {}};
    paused.pauseMs = 700;
    ListJob job({{readAt(1), 100, {}}, paused, paused});
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    for (int t = 0; t < 1200 && job.replies.size() < 2; t += 10)
        fp.clock.advance(10);
    ASSERT_EQ(job.replies.size(), 2u);
    EXPECT_EQ(job.replies[1].bytes, answerOf(1, 8));
    const auto sent = sendTimes(readAt(1));
    ASSERT_EQ(sent.size(), 2u);
    // After the first reply (20 ms and a poll), the pause, then a poll at the most.
    EXPECT_GE(sent[1] - sent[0], 700 + 20);
    EXPECT_LE(sent[1] - sent[0], 700 + 20 + 3 * cComm::PollIntervalMs);
    // The window's clicks wait meanwhile: the job has the line.
    EXPECT_TRUE(runner().running());

    // Stopped in the third request's pause: it never goes out.
    fp.clock.advance(300);
    runner().stop();
    fp.clock.advance(cComm::PollIntervalMs);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.front().front().toBool());
    fp.clock.advance(1000);
    EXPECT_EQ(sendTimes(readAt(1)).size(), 2u);
}

// The window's report job keeps kt40ctl's sample times: after a stall of many intervals (a
// missing sample, its wait and the settling after it) the samples resume an interval apart from
// the real send, and each sample's time is its request's.
TEST_F(LineJobRunnerTest, AReportsSamplesResumeAtTheIntervalAfterAStall)
{
    fp.serial.setWakes(true);
    open();
    int samples = 0;
    fp.serial.setResponder([this, &samples](int port, const ByteArray &request) {
        written.push_back({fp.clock.now(), request});
        if (request[0] != 1 || request[1] != 0x03 ||
            (request == ScriptedModule::ReadAll && samples++ == 1))
            return;
        ByteArray reply{0x01, 0x03, static_cast<std::uint8_t>(2 * request[5])};
        reply.resize(3 + 2 * request[5]);
        later(20, [this, port, reply = withCrc(reply)] { fp.serial.feed(port, reply); });
    });
    Report::ReportOptions options;
    options.intervalMs = 100;
    options.samples = 5;
    Report::ReportJob job(options, fp.clock);
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    ASSERT_TRUE(runUntilFinished(finished));

    ASSERT_EQ(job.stations().size(), 1u);
    const Report::StationReport &report = job.stations()[0];
    EXPECT_EQ(report.samplesAnswered, 4) << report.problem.toStdString();
    const std::vector<std::int64_t> sent = sendTimes(ScriptedModule::ReadAll);
    // The second sample's wait after its 8 bytes on the wire, then as long again settling.
    const std::int64_t stall = 8 + 2 * options.waitMs;
    const std::vector<std::int64_t> expected = {0, 100, 100 + stall, 200 + stall, 300 + stall};
    ASSERT_EQ(sent.size(), expected.size());
    ASSERT_EQ(report.sampleTimes.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(sent[k] - sent[0], expected[k]) << k;
        EXPECT_EQ(std::llround(report.sampleTimes[k] * 1000), expected[k]) << k;
    }
}

// Beside its bytes the job is given what the line test measures by: the tick of each piece
// as the runner read it (at the wake of its bytes) and, when the request asks, the echo
// and 00 bytes before the reply.
TEST_F(LineJobRunnerTest, TheJobIsGivenTheRepliesPiecesAndWhatCameBeforeIt)
{
    fp.serial.setWakes(true);
    open();
    for (const JobReplyCases::Case &c : JobReplyCases::cases()) {
        SCOPED_TRACE(c.what);
        fp.serial.setResponder([this, &c](int port, const ByteArray &) {
            for (const auto &[delay, bytes] : c.arrivals)
                later(delay, [this, port, bytes = bytes] { fp.serial.feed(port, bytes); });
        });
        ListJob job({c.request});
        QSignalSpy finished(&runner(), &LineJobRunner::finished);
        ASSERT_TRUE(runner().start(job));
        ASSERT_TRUE(runUntilFinished(finished));
        JobReplyCases::expectGiven(c, job.replies);
    }
}

// The line test in the window: a request given up on is listened after, so its late answer is
// counted as late and never taken for the next request's; the echo before a reply is kept apart.
TEST_F(LineJobRunnerTest, TheLineTestCountsLateAnswersAndEchoesAsKt40ctlDoes)
{
    fp.serial.setWakes(true);
    open();
    int requests = 0;
    fp.serial.setResponder([this, &requests](int port, const ByteArray &request) {
        const int k = requests++;
        later(8, [this, port, request] { fp.serial.feed(port, request); });
        later(k == 1 ? 150 : 30,
              [this, port] { fp.serial.feed(port, ScriptedModule::readAllReply(7)); });
    });
    LineTest::LineTestJob job({.stations = {1}, .count = 4, .rates = {9600}, .waitMs = 100});
    QSignalSpy finished(&runner(), &LineJobRunner::finished);
    ASSERT_TRUE(runner().start(job));
    ASSERT_TRUE(runUntilFinished(finished));
    ASSERT_TRUE(job.finished());
    const LineTest::RateResult &rate = job.result().stations.at(0).rates.at(0);
    EXPECT_EQ(rate.answered, 3);
    EXPECT_EQ(rate.late, 1);
    EXPECT_EQ(rate.echoed, 4);
    // Read at its arrival 30 ms after the write: 30 less 8.3 and 13.5 ms on the wire.
    EXPECT_EQ(rate.turnaround.min, 8);
    EXPECT_EQ(requests, 4);
}

} // namespace
