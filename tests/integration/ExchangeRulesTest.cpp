// What the window shows is the module's answer to that very request: one exchange on the line at
// a time for buttons, samples and the search, a click held while another waits, and a reply
// decoded only when it fits, whenever it comes.

#include "ScriptedWindow.h"

#include "buildconfig.h"
#include "frames/ExchangeGate.h"
#include "frames/FrameCodec.h"
#include "frames/RequestCycle.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalSpy>

namespace
{

using ScriptedModule::ReadAll;
using ScriptedModule::ReadStation;
using ScriptedModule::readAllReply;
using ScriptedModule::withCrc;

const ByteArray ReadCh1 = withCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});
const ByteArray ReadCh2 = withCrc({0x01, 0x03, 0x00, 0x29, 0x00, 0x01});
const ByteArray Ch1Value = withCrc({0x01, 0x03, 0x02, 0x00, 0xFD}); // 25.3
const ByteArray Ch2Value = withCrc({0x01, 0x03, 0x02, 0x00, 0x07}); // 0.7
const ByteArray Probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

class ExchangeRulesTest : public ScriptedWindow
{
protected:
    // Every text a box has shown, in order.
    QStringList &track(QLineEdit *box)
    {
        auto &texts = shownTexts[box->objectName()];
        QObject::connect(box, &QLineEdit::textChanged, [&texts](const QString &t) { texts << t; });
        return texts;
    }

    std::map<QString, QStringList> shownTexts;
};

TEST_F(ExchangeRulesTest, TwoClicksCloseTogetherEachShowTheirOwnReply)
{
    struct Case {
        const char *what;
        int ch1DelayMs;
        int secondClickMs;
    } const cases[] = {
        {"CH1 answers 0.5 s late, CH2 clicked before", 500, 100},
        {"CH1's reply in, waiting for the reply timer", 20, 300},
        {"CH1's reply on the line", 20, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window.reset();
        window = std::make_unique<frmMain>(platform);
        ui().Slaveaddr->setText("1");
        written.clear();
        shownTexts.clear();
        open();
        script[ReadCh1] = {{Ch1Value, c.ch1DelayMs}};
        script[ReadCh2] = {{Ch2Value, 20}};
        QStringList &ch2 = track(ui().CH2);
        ui().Command8->click();
        fp.clock.advance(c.secondClickMs);
        ui().Command9->click();
        fp.clock.advance(5000);

        EXPECT_EQ(ui().CH1->text(), "25.3");
        EXPECT_EQ(ui().CH2->text(), "0.7");
        EXPECT_FALSE(ch2.contains("25.3")) << ch2.join('|').toStdString();
        // CH2's request waited for CH1's reply to be taken.
        ASSERT_EQ(sendTimes(ReadCh2).size(), 1u);
        EXPECT_GE(sendTimes(ReadCh2)[0], c.ch1DelayMs + 150 + 300);
    }
}

TEST_F(ExchangeRulesTest, AClickWaitsForTheGiveUpOfASilentRequestAndALateReplyShowsNothing)
{
    open();
    ExchangeGate &gate = *window->exchangeGate();
    script[ReadCh1] = {{Ch1Value, 1200}}; // after the tool gave up on it
    script[ReadCh2] = {{Ch2Value, 20}};
    QStringList &ch1 = track(ui().CH1);
    QStringList &ch2 = track(ui().CH2);
    ui().Command8->click();
    const int giveUp = gate.giveUpMs();
    ASSERT_LT(giveUp, 1200);
    fp.clock.advance(100);
    ui().Command9->click();
    EXPECT_EQ(gate.heldClicks(), 1);
    fp.clock.advance(5000);

    EXPECT_EQ(ch1, QStringList{" "});
    EXPECT_EQ(ui().CH2->text(), "0.7");
    EXPECT_FALSE(ch2.contains("25.3"));
    // The late reply is logged for the engineer and decoded under no code.
    const QStringList lines = monitorLines();
    EXPECT_TRUE(lines.contains(GetHEXString(Ch1Value)));
    ASSERT_EQ(sendTimes(ReadCh2).size(), 1u);
    EXPECT_GE(sendTimes(ReadCh2)[0], giveUp + gate.settleMs());
}

// A line that keeps bringing bytes after a give-up (noise every 100 ms) does not hold it for ever:
// a click held meanwhile goes out four settling times after the give-up.
TEST_F(ExchangeRulesTest, ALineThatKeepsTalkingAfterAGiveUpHoldsAClickFourSettlingTimesAtMost)
{
    open();
    ExchangeGate &gate = *window->exchangeGate();
    script[ReadCh1] = {{std::nullopt}};
    script[ReadCh2] = {{Ch2Value, 20}};
    ui().Command8->click();
    const std::int64_t sent = sendTimes(ReadCh1).at(0);
    const int giveUp = gate.giveUpMs();
    const int settle = gate.settleMs();
    for (int at = giveUp + 10; at < giveUp + 10 * settle; at += 100)
        later(at, [this] { fp.serial.feed(1, {0x5A}); });
    fp.clock.advance(100);
    ui().Command9->click();
    EXPECT_EQ(gate.heldClicks(), 1);
    fp.clock.advance(giveUp + 10 * settle);
    ASSERT_EQ(sendTimes(ReadCh2).size(), 1u);
    EXPECT_EQ(sendTimes(ReadCh2)[0] - sent, giveUp + 4 * settle);
}

// The give-up time counts the wire time of the request waiting and of its own reply: at 300
// baud a one-register read (8 + 7 bytes) is given up 220 ms sooner than a read-all (8 + 13).
TEST_F(ExchangeRulesTest, TheGiveUpTimeIsThatOfTheRequestWaiting)
{
    open(0); // 300 baud
    script[ReadAll] = {{std::nullopt, 0}};
    QSignalSpy givenUp(window->exchangeGate(), &ExchangeGate::givenUp);
    const auto giveUpAfter = [&](QPushButton *button) {
        givenUp.clear();
        const std::int64_t clicked = fp.clock.now();
        button->click();
        while (givenUp.isEmpty() && fp.clock.now() - clicked < 5000)
            fp.clock.advance(10);
        const std::int64_t after = fp.clock.now() - clicked;
        fp.clock.advance(3000);
        return after;
    };
    const std::int64_t oneRegister = giveUpAfter(ui().Command8);
    const std::int64_t readAll = giveUpAfter(ui().Command12);
    // Wire time (11 bits a character), one poll, then the quiet time, the reply timer and the
    // margin: 550 + 50 + 750 and 770 + 50 + 750 ms, seen on the next 10 ms step.
    EXPECT_GE(oneRegister, 1350);
    EXPECT_LT(oneRegister, 1360 + cComm::PollIntervalMs);
    EXPECT_GE(readAll, 1570);
    EXPECT_LT(readAll, 1580 + cComm::PollIntervalMs);
}

TEST_F(ExchangeRulesTest, AFrameThatDoesNotFitNeitherEndsTheWaitNorShows)
{
    open();
    // Another station's reply first, then the module's own, each a reception of its own.
    script[ReadCh1] = {{withCrc({0x02, 0x03, 0x02, 0x01, 0x00}), 20}};
    script[ReadStation] = {{withCrc({0x01, 0x03, 0x02, 0x00, 0x05}), 20}};
    QStringList &ch1 = track(ui().CH1);
    ui().Command8->click();
    later(600, [this] { fp.serial.feed(1, Ch1Value); });
    fp.clock.advance(550); // the stranger's frame has been taken
    ui().Command20->click();
    EXPECT_TRUE(sendTimes(ReadStation).empty());
    fp.clock.advance(3000);
    EXPECT_EQ(ch1, (QStringList{" ", "25.3"}));
    ASSERT_EQ(sendTimes(ReadStation).size(), 1u);
    EXPECT_GE(sendTimes(ReadStation)[0], 600 + 450);
    EXPECT_EQ(ui().fhGPRSaddr->text(), "5");
}

TEST_F(ExchangeRulesTest, AMissingSampleBlanksTheChannelsOfTheMainWindow)
{
    open();
    script[ReadAll] = {{readAllReply(253)}, {std::nullopt}, {withCrc({0x01, 0x83, 0x02})},
                       {readAllReply(254)}};
    QStringList &ch1 = track(ui().CH1);
    startSampling(2);
    fp.clock.advance(7000);
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(ch1, (QStringList{"25.3", " ", "25.4"}));
    EXPECT_EQ(ui().CH4->text(), "4");
}

TEST_F(ExchangeRulesTest, AMessageBoxFromADecoderHoldsTheLineUntilItCloses)
{
    open();
    const auto hi = static_cast<std::uint8_t>(BuildConfig::ResetKey >> 8);
    const auto lo = static_cast<std::uint8_t>(BuildConfig::ResetKey & 0xFF);
    const ByteArray reset = withCrc({0x01, 0x06, 0x00, 0x24, hi, lo});
    script[reset] = {{reset, 20}};
    // "复位成功" stays open for 5 s, during which the timers run as in a modal box's loop.
    std::int64_t shownAt = -1;
    fp.messages.onShow = [&] {
        shownAt = fp.clock.now();
        fp.clock.advance(5000);
    };
    startSampling(1);
    fp.clock.advance(100);
    ui().Command13->click(); // held behind the first sample
    fp.clock.advance(10000);
    fp.messages.onShow = nullptr;

    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_EQ(fp.messages.shown[0].text, "复位成功");
    for (const std::int64_t t : sendTimes(ReadAll))
        EXPECT_FALSE(t > shownAt && t < shownAt + 5000) << "sample sent at " << t;
    // The echo is logged once the box is closed, right after its request.
    const QStringList lines = monitorLines();
    const qsizetype sent = lines.indexOf(GetHEXString(reset));
    ASSERT_GE(sent, 0);
    EXPECT_EQ(lines.mid(sent + 1, 2), (QStringList{"接收: ", GetHEXString(reset)}));
    // Every sample is its own reply: no row repeats the one before.
    ASSERT_GE(samples.size(), 4u);
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_NE(samples[i].sample.shown, samples[i - 1].sample.shown) << i;
    EXPECT_EQ(live().sampler().missing(), 0);
}

// The gate alone hands out the line: a click and Close wait behind a sample, in order; a search
// starts on the free line, and Open during it is refused with the reason.
TEST_F(ExchangeRulesTest, ClicksAndCloseWaitTheirTurnAndOpenIsRefusedDuringASearch)
{
    open();
    const int giveUp = window->exchangeGate()->giveUpMs();
    script[ReadAll] = {{std::nullopt}};
    script[ReadStation] = {{withCrc({0x01, 0x03, 0x02, 0x00, 0x05}), 20}};
    // The module answers the probe; a read-all decoder must never see that reply.
    script[Probe].assign(200, {withCrc({0x01, 0x03, 0x0A, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5}), 20});
    QStringList &ch1 = track(ui().CH1);
    QStringList reasons;
    startSampling(1);
    QObject::connect(&live().sampler(), &Live::LiveSampler::stateChanged,
                     [&] { reasons << live().sampler().pausedBecause(); });
    fp.clock.advance(100);
    ASSERT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Exchange);
    ui().Command20->click(); // held behind the sample
    ui().cmdClosePort->click(); // and Close behind the click
    EXPECT_FALSE(ui().cmdClosePort->isEnabled());
    EXPECT_TRUE(window->oComm->PortOpen());
    EXPECT_EQ(window->exchangeGate()->heldClicks(), 2);
    fp.clock.advance(giveUp + 1500);
    // The click went out on the open port and shows its own reply; then the port closed.
    EXPECT_EQ(sendTimes(ReadStation).size(), 1u);
    EXPECT_EQ(ui().fhGPRSaddr->text(), "5");
    EXPECT_FALSE(window->oComm->PortOpen());
    EXPECT_TRUE(fp.messages.shown.empty());
    EXPECT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Nobody);

    ui().Command1->click();
    for (int t = 0; t < 5000 && sendTimes(Probe).empty(); t += 10)
        fp.clock.advance(10);
    ASSERT_FALSE(sendTimes(Probe).empty());
    EXPECT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Search);
    EXPECT_EQ(window->PendingCmd(), RequestCycle::SearchRunning);
    // "打开" during the search would open a port under it: refused, with the reason.
    ui().cmdOpenPort->click();
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_EQ(fp.messages.shown[0].text, "正在搜索模块, 请等搜索结束");
    EXPECT_TRUE(monitorLines().contains("串口未改变: 正在搜索模块, 请等搜索结束"));
    EXPECT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Search);

    // A click during the search is refused, and the live view stays paused.
    ui().Command8->click();
    for (int i = 0; i < 100000 && !ui().Command1->isEnabled(); ++i)
        fp.clock.advanceToNext(60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reasons.contains("正在搜索模块，结束后自动继续"));
    EXPECT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Nobody);
    // The probe's reply would read 0.1 in CH1 under the read-all decoder.
    for (const QString &t : ch1)
        EXPECT_TRUE(t == " " || t.isEmpty()) << t.toStdString();
}

// The search works ports and rates of its own: a click meanwhile would go out there, and the
// reply cycle would take the search's bytes under the click's pending code. It is refused with
// the reason, sends nothing and leaves the search's pending code alone.
TEST_F(ExchangeRulesTest, AClickDuringASearchIsRefusedWithTheReason)
{
    ui().Command1->click();
    for (int t = 0; t < 5000 && sendTimes(Probe).empty(); t += 10)
        fp.clock.advance(10);
    ASSERT_FALSE(sendTimes(Probe).empty());
    ui().Command20->click(); // the station address
    EXPECT_EQ(window->PendingCmd(), RequestCycle::SearchRunning);
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_EQ(fp.messages.shown[0].text, "正在搜索模块, 请等搜索结束");
    for (int i = 0; i < 100000 && !ui().Command1->isEnabled(); ++i)
        fp.clock.advanceToNext(60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sendTimes(ReadStation).empty());
    EXPECT_EQ(window->exchangeGate()->owner(), ExchangeGate::Owner::Nobody);
}

TEST_F(ExchangeRulesTest, AReadThatLeavesItsControlAsItWasClearsItWhenNoReplyComes)
{
    open();
    ui().CHx->setCurrentIndex(0);
    ui().NtcTemp->setText("21.5");
    ui().Array_type->setCurrentIndex(2);
    ui().Sensor_EN->setCurrentIndex(1);
    // The module is silent to all three reads.
    for (QPushButton *button : {ui().Command25, ui().Command27, ui().Command44}) {
        button->click();
        fp.clock.advance(3000);
    }
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(ui().NtcTemp->text(), " ");
    EXPECT_EQ(ui().Array_type->currentIndex(), -1);
    EXPECT_EQ(ui().Sensor_EN->currentIndex(), -1);

    // Answered, they show the answer as before.
    const ByteArray readTemperature = withCrc({0x01, 0x03, 0x00, 0x20, 0x00, 0x01});
    script[readTemperature] = {{withCrc({0x01, 0x03, 0x02, 0x00, 0xF5}), 20}};
    ui().Command25->click();
    fp.clock.advance(3000);
    EXPECT_EQ(ui().NtcTemp->text(), "24.5");

    // An exception reply gives no value: nothing older stands.
    script[readTemperature] = {{withCrc({0x01, 0x83, 0x02}), 20}};
    ui().Command25->click();
    fp.clock.advance(3000);
    EXPECT_EQ(ui().NtcTemp->text(), " ");
}

TEST_F(ExchangeRulesTest, ClosingTheWindowWithAClickHeldSendsNothingMore)
{
    open();
    script[ReadAll] = {{std::nullopt}};
    startSampling(1);
    fp.clock.advance(100);
    ui().Command20->click();
    ASSERT_EQ(window->exchangeGate()->heldClicks(), 1);
    window->close();
    const std::size_t sent = written.size();
    fp.clock.advance(10000);
    EXPECT_EQ(written.size(), sent);
    // The held click is dropped with the window: it neither sends nor complains.
    EXPECT_TRUE(fp.messages.shown.empty());
    window.reset();
    fp.clock.advance(1000);
}

} // namespace
