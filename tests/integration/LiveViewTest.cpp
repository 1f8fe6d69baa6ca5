// The live view on the main window in virtual time: samples through the window's own request and
// reply cycle, one exchange on the line at a time, with a scripted module on COM1.

#include "FakePlatform.h"
#include "ReplyFrames.h"
#include "ScriptedWindow.h"
#include "app/AppSetup.h"
#include "app/Language.h"
#include "app/LiveWindow.h"
#include "app/MonitorBox.h"
#include "app/frmMain.h"
#include "frames/ExchangeGate.h"
#include "frames/FrameCodec.h"
#include "frames/RequestCycle.h"
#include "platform/Timer.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

using ReplyFrames::readAllReply;
using ReplyFrames::withCrc;

using ScriptedModule::ReadAll;
using ScriptedModule::ReadStation;

class LiveViewTest : public ScriptedWindow
{
};

TEST_F(LiveViewTest, OpensFromTheMonitorMenuAndTheShortcutAsOneWindow)
{
    auto *box = window->findChild<MonitorBox *>("txtMonitor");
    std::unique_ptr<QMenu> menu(box->createContextMenu());
    QAction *entry = menu->findChild<QAction *>("liveView");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "实时监测...");
    const QSize mainSize = window->size();
    const int children = static_cast<int>(window->findChildren<QWidget *>().size());
    EXPECT_EQ(window->liveView(), nullptr);

    entry->trigger();
    LiveWindow *first = window->liveView();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isWindow());
    // A window of its own, with its own taskbar entry: no parent to stay above.
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(first->windowTitle(), "实时监测 - COM1, 站地址 1");
    ui().Slaveaddr->setText("7");
    EXPECT_EQ(first->windowTitle(), "实时监测 - COM1, 站地址 7");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(window->liveView(), first);
    EXPECT_EQ(window->size(), mainSize);
    // Nothing was added to the main window: the live view is a window of its own.
    EXPECT_EQ(static_cast<int>(window->findChildren<QWidget *>().size()), children);
    // It closes with the main window, so that the program ends with it.
    ASSERT_TRUE(first->isVisible());
    window->close();
    EXPECT_FALSE(first->isVisible());
}

// Each number column's heading ends where its right-aligned numbers end, also in English where
// the headings are wider than the numbers.
TEST_F(LiveViewTest, TheHeadingsOfTheNumberColumnsEndWithTheirNumbers)
{
    AppLanguage::install(Language::English);
    LiveWindow *view = window->openLiveView();
    AppLanguage::install(Language::Chinese);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    for (int k = 0; k < 4; ++k) {
        const auto *heading = view->findChild<QLabel *>(QStringLiteral("heading%1").arg(k + 1));
        const auto *cell = view->findChild<QLabel *>(QStringLiteral("ch1_%1").arg(k));
        ASSERT_TRUE(heading && cell) << k;
        EXPECT_TRUE(heading->alignment() & Qt::AlignRight) << k;
        EXPECT_EQ(heading->geometry().right(), cell->geometry().right())
            << heading->text().toStdString();
    }
}

TEST_F(LiveViewTest, SamplesAtTheIntervalThroughTheWindowsCycleWithoutBlankingTheChannels)
{
    open();
    QStringList ch1Texts;
    QObject::connect(ui().CH1, &QLineEdit::textChanged, [&](const QString &t) { ch1Texts << t; });
    startSampling(2);
    fp.clock.advance(10100);

    EXPECT_EQ(sendTimes(ReadAll), (std::vector<std::int64_t>{0, 2000, 4000, 6000, 8000, 10000}));
    ASSERT_EQ(samples.size(), 5u); // the sixth is still on its way
    EXPECT_EQ(window->PendingCmd(), 6);
    EXPECT_FALSE(ch1Texts.contains(" "));
    EXPECT_EQ(ui().CH1->text(), "1.5"); // 15 tenths: the fifth reply
    EXPECT_EQ(ui().CH2->text(), "2");
    EXPECT_EQ(samples[0].sample.shown[0], "1.1");
    EXPECT_DOUBLE_EQ(samples[4].elapsedSeconds, 8.0);
    EXPECT_EQ(samples[4].station, 1);
    // A sample's frames are logged together once its exchange is over: the sixth request
    // waits in the wings with its reply.
    EXPECT_EQ(monitorLines().count("01 03 00 28 00 04 C4 01"), 5);
    EXPECT_EQ(monitorLines().count("接收: "), 5);
    EXPECT_TRUE(fp.messages.shown.empty());

    const Live::ChannelStats &stats = live().sampler().stats();
    EXPECT_DOUBLE_EQ(*stats.minimum(0), 1.1);
    EXPECT_DOUBLE_EQ(*stats.maximum(0), 1.5);
    EXPECT_NEAR(*stats.mean(0), 1.3, 1e-9);
    EXPECT_EQ(live().sampler().sent(), 6);
    EXPECT_EQ(live().sampler().answered(), 5);
    EXPECT_NEAR(live().sampler().effectiveRate(), 0.5, 1e-9);
}

// A sample's request and reply reach the monitor box together once the exchange is over, in
// the order they were on the line; one that gets no reply shows when it is given up, and
// anything else logged meanwhile comes after the request already on the line.
TEST_F(LiveViewTest, LogsASampleAsOneEntryWhenItsExchangeEnds)
{
    open();
    script[ReadAll] = {{readAllReply(11), 200}, {std::nullopt}, {readAllReply(13), 200}};
    startSampling(1);
    const QString request = "01 03 00 28 00 04 C4 01";
    const QString reply = GetHEXString(readAllReply(11)).trimmed();
    for (int i = 0; i < 100 && written.empty(); ++i)
        fp.clock.advance(10);
    ASSERT_EQ(written.size(), 1u);
    fp.clock.advance(50); // sent, its reply not yet come
    const QString before = window->monitorText();
    EXPECT_EQ(monitorLines().count(request), 0);
    fp.clock.advance(900);
    ASSERT_EQ(samples.size(), 1u);
    QStringList lines = monitorLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 4), (QStringList{"发送: ", request, "接收: ", reply}));
    EXPECT_EQ(window->monitorText(), before + "发送: \r\n" + request + "\r\n接收: \r\n" + reply + "\r\n");

    // No reply: the request shows when the sample is given up, before the next one goes.
    for (int i = 0; i < 300 && samples.size() < 2; ++i)
        fp.clock.advance(10);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(monitorLines().count(request), 2);
    EXPECT_EQ(monitorLines().count("接收: "), 1);

    // Logged while the third waits: its request first.
    for (int i = 0; i < 300 && written.size() < 3; ++i)
        fp.clock.advance(10);
    ASSERT_EQ(written.size(), 3u);
    fp.clock.advance(20);
    window->AppendMonitor("note");
    lines = monitorLines();
    EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{"发送: ", request, "note"}));
    fp.clock.advance(1000);
    lines = monitorLines();
    EXPECT_EQ(lines.count(request), 3);
    EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{"note", "接收: ",
                                                        GetHEXString(readAllReply(13)).trimmed()}));
}

TEST_F(LiveViewTest, ASampleWaitsForTheExchangeBeforeIt)
{
    open();
    // The button's reply takes 500 ms to come.
    script[ReadStation] = {{withCrc({0x01, 0x03, 0x02, 0x00, 0x05}), 500}};
    ui().Command20->click();
    fp.clock.advance(10);
    startSampling(1);
    fp.clock.advance(3000);
    ASSERT_FALSE(sendTimes(ReadAll).empty());
    // The button's reply is decoded about 500 + 150 + 300 ms after its request; the sample goes
    // right after.
    EXPECT_GE(sendTimes(ReadAll).front(), 950);
    EXPECT_LE(sendTimes(ReadAll).front(), 1050);
    EXPECT_EQ(ui().fhGPRSaddr->text(), "5");
    EXPECT_EQ(live().sampler().missing(), 0);
}

TEST_F(LiveViewTest, AtThreeHundredBaudEachSampleWaitsForTheOneBeforeAndTheRateShowsIt)
{
    open(0); // 300 bit/s: a read-all exchange takes 0.7 s on the wire alone
    script[ReadAll].assign(20, {readAllReply(77), 1000});
    startSampling(1);
    fp.clock.advance(15000);
    const auto times = sendTimes(ReadAll);
    ASSERT_GE(times.size(), 8u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 1000 + 450) << i;
    EXPECT_EQ(live().sampler().missing(), 0);
    EXPECT_EQ(live().sampler().late(), 0);
    EXPECT_LT(live().sampler().effectiveRate(), 0.7);
    EXPECT_GT(live().sampler().effectiveRate(), 0.55);
    EXPECT_TRUE(live().findChild<QLabel *>("counts")->text().contains("有效速率 0,6") ||
                live().findChild<QLabel *>("counts")->text().contains("有效速率 0.6"));
}

TEST_F(LiveViewTest, AButtonPressedWhileASampleWaitsGoesAfterItsReplyUnderItsOwnCode)
{
    open();
    script[ReadAll] = {{readAllReply(10), 200}};
    script[ReadStation] = {{withCrc({0x01, 0x03, 0x02, 0x00, 0x05}), 20}};
    QStringList stationTexts;
    QObject::connect(ui().fhGPRSaddr, &QLineEdit::textChanged,
                     [&](const QString &t) { stationTexts << t; });
    startSampling(5);
    fp.clock.advance(100);
    ui().Command20->click(); // read the station address while the sample waits
    EXPECT_EQ(sendTimes(ReadStation).size(), 0u);
    EXPECT_EQ(window->PendingCmd(), 6);
    fp.clock.advance(2000);

    ASSERT_EQ(sendTimes(ReadStation).size(), 1u);
    // Right after the sample's reply was decoded: 200 ms + the quiet time + 300 ms.
    EXPECT_GE(sendTimes(ReadStation).front(), 550);
    EXPECT_LE(sendTimes(ReadStation).front(), 700);
    EXPECT_EQ(stationTexts, (QStringList{" ", "5"}));
    EXPECT_EQ(ui().CH1->text(), "1");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].sample.outcome, Live::Outcome::Answered);
    const QStringList lines = monitorLines();
    const qsizetype sample = lines.indexOf("01 03 00 28 00 04 C4 01");
    ASSERT_GE(sample, 0);
    EXPECT_EQ(lines.mid(sample - 1, 8),
              (QStringList{"发送: ", "01 03 00 28 00 04 C4 01", "接收: ", "01 03 08 00 0A 00 14 00 1E 00 28 6F CC",
                           "发送: ", "01 03 00 1E 00 01 E4 0C", "接收: ", "01 03 02 00 05 78 47"}));
    // The next sample waits for the button's exchange in its turn.
    fp.clock.advance(5000);
    ASSERT_EQ(sendTimes(ReadAll).size(), 2u);
    EXPECT_EQ(sendTimes(ReadAll)[1], 5000);
}

TEST_F(LiveViewTest, EveryKindOfMissingSampleIsAGapAndCounted)
{
    ByteArray corrupt = readAllReply(11);
    corrupt[4] ^= 0x01;
    const std::tuple<const char *, std::optional<ByteArray>, Live::Outcome, QString> cases[] = {
        {"no reply", std::nullopt, Live::Outcome::NoReply, "no reply"},
        {"crc", corrupt, Live::Outcome::CrcFault, "crc"},
        {"exception", withCrc({0x01, 0x83, 0x02}), Live::Outcome::Exception, "exception 02"},
        {"too short", withCrc({0x01, 0x03, 0x02, 0x00, 0x0B}), Live::Outcome::TooShort,
         "too short"},
    };
    open();
    ui().CH1->setText("9.9");
    std::vector<Reply> replies{{readAllReply(10)}};
    for (const auto &c : cases) {
        replies.push_back({std::get<1>(c)});
        replies.push_back({readAllReply(12)});
    }
    script[ReadAll] = replies;
    startSampling(2);
    fp.clock.advance(2000 * static_cast<std::int64_t>(replies.size()));

    ASSERT_EQ(samples.size(), replies.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &[name, bytes, outcome, text] = cases[i];
        const Live::LiveSample &s = samples[1 + 2 * i];
        EXPECT_EQ(s.sample.outcome, outcome) << name;
        EXPECT_EQ(Live::statusText(s.sample), text) << name;
        for (const auto &v : s.sample.values)
            EXPECT_FALSE(v.has_value()) << name;
        EXPECT_EQ(samples[2 + 2 * i].sample.outcome, Live::Outcome::Answered) << name;
    }
    EXPECT_EQ(live().sampler().missing(), 4);
    EXPECT_EQ(live().sampler().answered(), 5);
    EXPECT_TRUE(fp.messages.shown.empty());
    // Each missing sample breaks the four lines: five pieces each.
    const auto view = live().trend().view(0, 1000);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ(view.segments[c].size(), 5u) << c;
}

TEST_F(LiveViewTest, AGivenUpSampleTakesItsLateReplyAsLateAndDecodesNothing)
{
    open();
    ExchangeGate &gate = *window->exchangeGate();
    const int giveUp = gate.giveUpMs();
    const int settle = gate.settleMs();
    // 21 bytes at 9600 bit/s, 11 bits each: 25 ms; poll 50; quiet 100; reply timer 300; margin 300.
    EXPECT_EQ(giveUp, 25 + 50 + 100 + 50 + 300 + 300);
    script[ReadAll] = {{readAllReply(50), giveUp + 100}};
    script[ReadStation] = {{withCrc({0x01, 0x03, 0x02, 0x00, 0x05}), 20}};
    QStringList stationTexts;
    QObject::connect(ui().fhGPRSaddr, &QLineEdit::textChanged,
                     [&](const QString &t) { stationTexts << t; });
    startSampling(10);
    fp.clock.advance(100);
    ui().Command20->click();
    fp.clock.advance(giveUp - 100);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].sample.outcome, Live::Outcome::NoReply);
    EXPECT_TRUE(sendTimes(ReadStation).empty()); // the line settles first

    // The missing sample blanks the channels as a failed read-all does.
    EXPECT_EQ(ui().CH1->text(), " ");

    fp.clock.advance(3000);
    // The late reply is logged and counted as late; the sample it answers is over, so it shows
    // nothing.
    EXPECT_EQ(ui().CH1->text(), " ");
    EXPECT_TRUE(window->monitorText().contains(GetHEXString(readAllReply(50))));
    EXPECT_EQ(live().sampler().late(), 1);
    EXPECT_EQ(live().sampler().missing(), 1);
    ASSERT_EQ(sendTimes(ReadStation).size(), 1u);
    // After the settling time that followed the give-up, and after the late reply's decoding.
    EXPECT_GE(sendTimes(ReadStation).front(), giveUp + settle);
    EXPECT_GE(sendTimes(ReadStation).front(), giveUp + 100 + 450);
    EXPECT_LE(sendTimes(ReadStation).front(), giveUp + settle + 50);
    EXPECT_EQ(stationTexts, (QStringList{" ", "5"}));
}

// "停止" then at once "开始" while a sample waits for a silent module: that sample still ends,
// as missing, and blanks CH1-CH4; it is counted in the new run, never dropped.
TEST_F(LiveViewTest, StopAndStartWhileASampleWaitsKeepThatSample)
{
    open();
    ui().CH1->setText("12.3");
    script[ReadAll] = {{std::nullopt, 0}};
    startSampling(10);
    fp.clock.advance(100);
    ASSERT_EQ(sendTimes(ReadAll).size(), 1u);
    QPushButton *startStop = live().findChild<QPushButton *>("startStop");
    startStop->click();
    startStop->click();
    ASSERT_TRUE(live().sampler().isRunning());
    EXPECT_EQ(live().sampler().sent(), 1);
    fp.clock.advance(window->exchangeGate()->giveUpMs());
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].sample.outcome, Live::Outcome::NoReply);
    EXPECT_EQ(ui().CH1->text(), " ");
    EXPECT_EQ(live().sampler().missing(), 1);
}

// The port closed and opened again between two polls of the sampler: the line was not sampled
// meanwhile, so the next sample starts a new piece of the line.
TEST_F(LiveViewTest, APauseBetweenTwoSamplesBreaksTheLine)
{
    open();
    startSampling(5);
    while (samples.empty() && fp.clock.now() < 2000)
        fp.clock.advance(10);
    ASSERT_EQ(samples.size(), 1u);
    fp.clock.advance(700); // 0.7 s after the sample ended, between two polls
    ui().cmdClosePort->click();
    fp.clock.advance(50);
    open();
    fp.clock.advance(5000);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_TRUE(samples[1].afterBreak);
    fp.clock.advance(5000);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_FALSE(samples[2].afterBreak);
}

TEST_F(LiveViewTest, PausesWhileThePortIsClosedOrASearchRunsAndResumesByItself)
{
    startSampling(1);
    fp.clock.advance(3000);
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(fp.messages.shown.empty()); // never "串口未打开!"
    EXPECT_TRUE(status().contains("串口未打开")) << status().toStdString();

    open();
    fp.clock.advance(1000);
    EXPECT_EQ(sendTimes(ReadAll).size(), 1u);
    EXPECT_EQ(status(), "采样中");
    fp.clock.advance(2500);
    ui().cmdClosePort->click();
    const std::size_t sentBeforeClose = sendTimes(ReadAll).size();
    fp.clock.advance(4000);
    EXPECT_EQ(sendTimes(ReadAll).size(), sentBeforeClose);
    EXPECT_TRUE(status().contains("串口未打开"));
    EXPECT_TRUE(fp.messages.shown.empty());

    open();
    fp.clock.advance(1000);
    EXPECT_EQ(sendTimes(ReadAll).size(), sentBeforeClose + 1);

    // A search, which needs the port closed: the module answers the probe at 9600 on COM1.
    const ByteArray probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
    script[probe].assign(5, {std::nullopt}); // not at the first rates tried
    script[probe].resize(50, {readAllReply(1)});
    QStringList reasons;
    QObject::connect(&live().sampler(), &Live::LiveSampler::stateChanged,
                     [&] { reasons << live().sampler().pausedBecause(); });
    fp.clock.advance(600);
    ui().cmdClosePort->click();
    fp.clock.advance(2000);
    written.clear();
    ui().Command1->click();
    fp.clock.advance(1000);
    for (int i = 0; i < 100000 && !ui().Command1->isEnabled(); ++i)
        fp.clock.advanceToNext(60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_GE(sendTimes(probe).size(), 6u);
    EXPECT_TRUE(reasons.contains("正在搜索模块，结束后自动继续")) << reasons.join('|').toStdString();
    EXPECT_TRUE(sendTimes(ReadAll).empty());
    EXPECT_TRUE(fp.messages.shown.empty());
    if (!window->oComm->PortOpen())
        open();
    fp.clock.advance(1000);
    EXPECT_EQ(sendTimes(ReadAll).size(), 1u);
    EXPECT_EQ(status(), "采样中");
}

TEST_F(LiveViewTest, ClosingTheWindowStopsSampling)
{
    open();
    startSampling(1);
    fp.clock.advance(2500);
    live().close();
    const std::size_t sent = written.size();
    fp.clock.advance(5000);
    EXPECT_EQ(written.size(), sent);
    EXPECT_FALSE(live().sampler().isRunning());
}

TEST_F(LiveViewTest, RecordsEverySampleRowByRowAndStopsRecordingWhenTheFileFails)
{
    open();
    QTemporaryDir dir;
    const QString path = dir.filePath("live.csv");
    script[ReadAll] = {{readAllReply(253, 0xF800)}, {std::nullopt}, {readAllReply(254)}};
    ASSERT_TRUE(live().startRecording(path));
    startSampling(2);
    auto rows = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    };
    fp.clock.advance(1000);
    // Flushed as written: the file holds the row while recording goes on.
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[0], "time,elapsed_s,station,CH1,CH2,CH3,CH4,status");
    EXPECT_TRUE(rows()[1].endsWith(",0.000,1,25.3,,3,4,error value")) << rows()[1].toStdString();
    fp.clock.advance(4000);
    ASSERT_EQ(rows().size(), 4);
    EXPECT_TRUE(rows()[2].endsWith(",2.000,1,,,,,no reply")) << rows()[2].toStdString();
    EXPECT_TRUE(rows()[3].endsWith(",4.000,1,25.4,2,3,4,ok")) << rows()[3].toStdString();

    // The file system refuses more bytes (as a full disk would).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(QFileInfo(path).size());
    setrlimit(RLIMIT_FSIZE, &small);
    fp.clock.advance(2000);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(live().recorder().isOpen());
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_TRUE(fp.messages.shown[0].text.startsWith("无法写入CSV文件")) << fp.messages.shown[0].text.toStdString();
    const int sent = live().sampler().sent();
    fp.clock.advance(4000);
    EXPECT_EQ(live().sampler().sent(), sent + 2); // sampling goes on
    EXPECT_EQ(rows().size(), 4);
}

} // namespace
