// The main window on the production serial layer and real timers, against kt40sim: what a user
// at the bench sees after each click, on a good line and on a bad one.

#include "BenchPlatform.h"
#include "OpenPort.h"
#include "RunUntil.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/frmMain.h"
#include "autodetect/cAutoComm.h"
#include "device/ValueText.h"
#include "frames/FrameCodec.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QLocale>

#include <gtest/gtest.h>
#include <iostream>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>

namespace
{

constexpr int Port = 1; // the search tries ports 1 to 16 only

class WindowE2eTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        window.reset();
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().toStdString();
    }

    // Starts the simulator with the arguments, then the window, and opens the port at `rate`.
    void startAndOpen(const QStringList &simArguments, const QString &rate = "9600")
    {
        ASSERT_TRUE(sim.start(simArguments)) << sim.errorText().toStdString();
        makeWindow();
        openAt(rate);
    }

    void makeWindow()
    {
        installLookAndFeel();
        window = std::make_unique<frmMain>(platform);
        ui().Slaveaddr->setText("1");
    }

    void openAt(const QString &rate)
    {
        ASSERT_GE(ui().ComboPort->findText(QStringLiteral("COM%1").arg(Port)), 0);
        ASSERT_TRUE(openPortAt(*window, Port, rate));
    }

    Ui::frmMain &ui() { return window->ui(); }

    qsizetype received() const { return window->monitorText().count(QStringLiteral("接收: ")); }

    // Clicks and waits until the reply has been taken and logged.
    bool clickAndWait(QPushButton *button, int timeoutMs = 3000)
    {
        const qsizetype before = received();
        button->click();
        return runUntil([&] { return received() > before; }, timeoutMs);
    }

    // The reply timer has fired and found nothing to show: a dropped or missing reply.
    void waitQuiet(int ms = 1500) { runFor(ms); }

    SimProcess sim{Port};
    BenchPlatform bench;
    Platform platform = bench.platform();
    std::unique_ptr<frmMain> window;
};

TEST_F(WindowE2eTest, ReadChannelIsDecodedAtTheDesignTimeAfterTheReply)
{
    startAndOpen({"--seed", "3", "--still"});
    QElapsedTimer sinceComm;
    qint64 onCommToDecoded = -1;
    QObject::connect(window->oComm, &cComm::OnComm, [&] { sinceComm.start(); });
    QObject::connect(ui().CH1, &QLineEdit::textChanged, [&](const QString &text) {
        if (text != " " && sinceComm.isValid())
            onCommToDecoded = sinceComm.elapsed();
    });
    QElapsedTimer click;
    click.start();
    ASSERT_TRUE(clickAndWait(ui().Command8));
    const qint64 clickToDecoded = click.elapsed();

    bool ok = false;
    ui().CH1->text().toDouble(&ok);
    EXPECT_TRUE(ok) << ui().CH1->text().toStdString();
    const QStringList lines = window->monitorText().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[lines.size() - 4], "发送: ");
    EXPECT_EQ(lines[lines.size() - 3], "01 03 00 28 00 01 04 02");
    EXPECT_EQ(lines[lines.size() - 2], "接收: ");
    EXPECT_TRUE(lines.back().startsWith("01 03 02 "));

    // Design: the reply timer's 300 ms after the end of reception; the whole exchange adds the
    // wire time (15 bytes at 9600 bit/s, about 16 ms), up to 50 ms until the next poll and the
    // 100 ms quiet time.
    EXPECT_GE(onCommToDecoded, 295);
    EXPECT_LE(onCommToDecoded, 360);
    EXPECT_GE(clickToDecoded, 420);
    EXPECT_LE(clickToDecoded, 620);
    std::cout << "OnComm to decoded: " << onCommToDecoded
              << " ms (design 300); click to decoded: " << clickToDecoded
              << " ms (design 420-520)\n";
}

TEST_F(WindowE2eTest, TwoClicksAgainstALateModuleEachShowTheirOwnReply)
{
    // The module answers 0.5 s after each request; the second click comes 100 ms after the first.
    startAndOpen({"--seed", "8", "--still", "--turnaround", "500"});
    ui().Command8->click();
    runFor(100);
    ui().Command9->click();
    ASSERT_TRUE(runUntil([&] { return received() >= 2; }, 5000));
    runFor(200);

    // One exchange after the other, each reply right after its own request.
    QStringList lines = window->monitorText().split("\r\n", Qt::SkipEmptyParts);
    const qsizetype first = lines.indexOf("01 03 00 28 00 01 04 02");
    ASSERT_GE(first, 1);
    lines = lines.mid(first - 1);
    ASSERT_EQ(lines.size(), 8) << lines.join('|').toStdString();
    EXPECT_EQ(lines[2], "接收: ");
    EXPECT_EQ(lines[5], "01 03 00 29 00 01 55 C2");
    EXPECT_EQ(lines[6], "接收: ");
    // Each box shows the value of the reply to its own request.
    const auto shown = [](const QString &hex) {
        const ByteArray reply = *GetByteArrForHexString(hex, " ");
        const auto raw = static_cast<std::int16_t>(reply.at(3) << 8 | reply.at(4));
        return Device::tenthsWithErrorText(raw, QLocale());
    };
    EXPECT_EQ(ui().CH1->text(), shown(lines[3]));
    EXPECT_EQ(ui().CH2->text(), shown(lines[7]));
}

TEST_F(WindowE2eTest, ReadAllWriteAndReadBackALimitAnalogTypeAndRawReading)
{
    startAndOpen({"--seed", "5", "--still"});
    ASSERT_TRUE(clickAndWait(ui().Command12));
    for (QLineEdit *ch : {ui().CH1, ui().CH2, ui().CH3, ui().CH4}) {
        bool ok = false;
        ch->text().toDouble(&ok);
        EXPECT_TRUE(ok) << ch->objectName().toStdString() << " " << ch->text().toStdString();
    }
    EXPECT_EQ(ui().CH5->text(), " ");

    ui().CHx->setCurrentIndex(1);
    ui().Conversion_H->setText("123.4"); // whole numbers only: 123 is written
    ASSERT_TRUE(clickAndWait(ui().Command50));
    ui().Conversion_H->setText("junk");
    ASSERT_TRUE(clickAndWait(ui().Command51));
    EXPECT_EQ(ui().Conversion_H->text(), "123");

    ui().Analog_type1->setCurrentIndex(3); // 4~20mA
    ASSERT_TRUE(clickAndWait(ui().Command41));
    ui().Analog_type1->setCurrentIndex(-1);
    ASSERT_TRUE(clickAndWait(ui().Command40));
    EXPECT_EQ(ui().Analog_type1->currentText(), "4~20mA");

    ASSERT_TRUE(clickAndWait(ui().Command52));
    bool ok = false;
    const int raw = ui().CH_data16BitSU->text().toInt(&ok);
    ASSERT_TRUE(ok) << ui().CH_data16BitSU->text().toStdString();
    EXPECT_LE(raw, 4095);
    EXPECT_TRUE(ui().MAV->text().endsWith("mA")) << ui().MAV->text().toStdString();
    EXPECT_TRUE(bench.messages.shown.empty());
}

TEST_F(WindowE2eTest, ResetWithinThePowerUpWindowIsConfirmed)
{
    startAndOpen({"--seed", "9", "--baud", "9600", "--address", "7"});
    ui().Slaveaddr->setText("0");
    ASSERT_TRUE(clickAndWait(ui().Command13));
    ASSERT_EQ(bench.messages.shown.size(), 1u);
    EXPECT_EQ(bench.messages.shown[0].text, "复位成功");

    // The module now answers at station 1.
    ui().Slaveaddr->setText("1");
    ASSERT_TRUE(clickAndWait(ui().Command20));
    EXPECT_EQ(ui().fhGPRSaddr->text(), "1");
}

TEST_F(WindowE2eTest, SearchFindsTheModuleAndARequestWorksAfterOpen)
{
    ASSERT_TRUE(sim.start({"--seed", "11", "--baud", "300", "--still"}));
    makeWindow();
    ui().Command1->click();
    ASSERT_TRUE(runUntil([&] { return ui().Command1->isEnabled(); }, 15000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString log = window->monitorText();
    EXPECT_TRUE(log.contains("开始检测: COM-1, 波特率 = 300")) << log.toStdString();
    EXPECT_TRUE(log.contains("完成检测: COM-1, 波特率 = 300, 通讯正常")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("检测完成!\r\n"));
    EXPECT_EQ(ui().ComboPort->currentText(), "COM1");
    EXPECT_EQ(ui().Combt->currentText(), "300");
    EXPECT_FALSE(window->oComm->PortOpen());
    EXPECT_TRUE(window->oAC.isNull());

    ui().cmdOpenPort->click();
    ASSERT_TRUE(window->oComm->PortOpen());
    ASSERT_TRUE(clickAndWait(ui().Command58, 5000));
    bool ok = false;
    ui().random_ID->text().toInt(&ok);
    EXPECT_TRUE(ok) << ui().random_ID->text().toStdString();
}

// One fault on the first request; the request after it is answered normally and decoded.
struct FaultCase {
    const char *name;
    QStringList simArguments;
    bool faultyReplyLogged; // the faulty reply still passes its CRC check
    bool overflows = false; // more than the serial object's buffer arrives at once
};

// The test's name carries the printed case: its name, stable from one build to the next.
void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class WindowFaultTest : public WindowE2eTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(WindowFaultTest, NothingFalseIsShownAndTheNextRequestWorks)
{
    QStringList arguments{"--seed", "13", "--still", "--fault-count", "1"};
    arguments += GetParam().simArguments;
    startAndOpen(arguments);

    ui().Command9->click();
    waitQuiet(2500);
    EXPECT_EQ(ui().CH2->text(), " "); // never a value from a reply that does not fit
    EXPECT_EQ(received(), GetParam().faultyReplyLogged ? 1 : 0);
    EXPECT_TRUE(bench.messages.shown.empty());
    EXPECT_EQ(window->oComm->droppedBytes() > 0, GetParam().overflows);

    ASSERT_TRUE(clickAndWait(ui().Command9, 5000));
    bool ok = false;
    ui().CH2->text().toDouble(&ok);
    EXPECT_TRUE(ok) << ui().CH2->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowFaultTest,
                         ::testing::Values(FaultCase{"noiseBeforeReply", {"--noise", "5"}, false},
                                           FaultCase{"wrongCrc", {"--bad-crc"}, false},
                                           FaultCase{"exceptionReply", {"--exception", "2"}, true},
                                           FaultCase{"noReply", {"--silent"}, false},
                                           FaultCase{"flood", {"--flood", "30000"}, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowE2eTest, ReplySplitBeyondTheQuietTimeIsDecodedOnceFromBothPieces)
{
    startAndOpen({"--seed", "17", "--still", "--split", "250"});
    ASSERT_TRUE(clickAndWait(ui().Command9, 3000));
    runFor(500);
    EXPECT_EQ(received(), 1);
    bool ok = false;
    ui().CH2->text().toDouble(&ok);
    EXPECT_TRUE(ok) << ui().CH2->text().toStdString();
}

TEST_F(WindowE2eTest, BaudMismatchGetsNoReplyUntilTheRateIsRight)
{
    startAndOpen({"--seed", "19", "--still", "--baud", "19200"}, "9600");
    ui().Command9->click();
    waitQuiet();
    EXPECT_EQ(received(), 0);
    EXPECT_EQ(ui().CH2->text(), " ");

    // "关闭" waits until the line has settled after the silent request.
    ui().cmdClosePort->click();
    ASSERT_TRUE(runUntil([&] { return !window->oComm->PortOpen(); }, 3000));
    openAt("19200");
    ASSERT_TRUE(clickAndWait(ui().Command9));
}

TEST_F(WindowE2eTest, SimulatorKilledWhileOpenAndStartedAgain)
{
    startAndOpen({"--seed", "23", "--still"});
    sim.kill(); // the adapter is pulled
    ui().Command9->click();
    waitQuiet();
    EXPECT_EQ(received(), 0);
    EXPECT_EQ(ui().CH2->text(), " ");

    ui().cmdClosePort->click();
    ASSERT_TRUE(runUntil([&] { return !window->oComm->PortOpen(); }, 3000));
    ASSERT_TRUE(sim.start({"--seed", "23", "--still"}));
    ui().cmdOpenPort->click();
    ASSERT_TRUE(window->oComm->PortOpen());
    ASSERT_TRUE(clickAndWait(ui().Command9));
    bool ok = false;
    ui().CH2->text().toDouble(&ok);
    EXPECT_TRUE(ok) << ui().CH2->text().toStdString();
}

// Closed halfway through a search, from inside a search step: the search object lives until
// its step has returned, then goes; the line stays quiet afterwards.
TEST_F(WindowE2eTest, SearchClosedHalfwayEndsQuietly)
{
    ASSERT_TRUE(sim.start({"--seed", "29", "--baud", "9600", "--still"}));
    makeWindow();
    window->show();
    ui().Command1->click();
    QPointer<cAutoComm> search = window->oAC;
    ASSERT_FALSE(search.isNull());
    int attempts = 0;
    QObject::connect(search, &cAutoComm::StartDetect, [&] {
        // Delivered by the event pump inside this very step.
        if (++attempts == 3)
            QMetaObject::invokeMethod(window.get(), &QWidget::close, Qt::QueuedConnection);
    });
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, 10000));
    const QString logAtClose = sim.log();
    const QString monitorAtClose = window->monitorText();
    runFor(1500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(search.isNull());
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(sim.log(), logAtClose);
    EXPECT_EQ(window->monitorText(), monitorAtClose);
}

// The window with its port mapped to a gateway: kt40sim behind RTU over TCP or Modbus TCP on a
// loopback port. The window is the same as on a serial line; only the port map differs.
class WindowGatewayTest : public WindowE2eTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void serve(const QStringList &simArguments = {})
    {
        ASSERT_TRUE(sim.startServer(QString::fromLatin1(GetParam()),
                                    QStringList{"--seed", "31", "--still"} + simArguments))
            << sim.errorText().toStdString();
    }
    void serveAndOpen(const QStringList &simArguments = {})
    {
        serve(simArguments);
        makeWindow();
        openAt("9600");
    }
    qsizetype connections() const { return sim.log().count(QStringLiteral(" connected")); }
    // The connections the simulator logged, once it has logged `expected` of them: it logs a
    // connection when it takes it, which may be after the window's open came back.
    qsizetype connectionsOnceLogged(qsizetype expected)
    {
        runUntil([&] { return connections() >= expected; }, 3000);
        return connections();
    }
    bool isNumber(const QLineEdit *box) const
    {
        bool ok = false;
        box->text().toDouble(&ok);
        return ok;
    }
};

TEST_P(WindowGatewayTest, ListedWithoutConnectingThenReadAllAndALimitAtAnyLineSettings)
{
    serve();
    makeWindow();
    runFor(200);
    EXPECT_EQ(connections(), 0) << "start-up connected to the gateway";
    EXPECT_TRUE(ui().Combt->toolTip().contains("不起作用")) << "the port panel says nothing";

    // Line settings are accepted and mean nothing.
    ui().StopBit->setCurrentIndex(1);
    ui().Parity->setCurrentIndex(2);
    openAt("300");
    EXPECT_EQ(connectionsOnceLogged(1), 1);
    ASSERT_TRUE(clickAndWait(ui().Command12));
    for (QLineEdit *ch : {ui().CH1, ui().CH2, ui().CH3, ui().CH4})
        EXPECT_TRUE(isNumber(ch)) << ch->objectName().toStdString();
    const QStringList lines = window->monitorText().split("\r\n", Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("01 03 00 28 00 04 C4 01")) << "the monitor shows the RTU frame";

    ui().CHx->setCurrentIndex(1);
    ui().Conversion_H->setText("123");
    ASSERT_TRUE(clickAndWait(ui().Command50));
    ui().Conversion_H->setText("junk");
    ASSERT_TRUE(clickAndWait(ui().Command51));
    EXPECT_EQ(ui().Conversion_H->text(), "123");
    EXPECT_TRUE(bench.messages.shown.empty());
}

TEST_P(WindowGatewayTest, ExceptionReplyIsLoggedAndShowsNothing)
{
    serveAndOpen({"--exception", "2", "--fault-count", "1"});
    ASSERT_TRUE(clickAndWait(ui().Command9));
    waitQuiet(500);
    EXPECT_EQ(ui().CH2->text(), " ");
    EXPECT_TRUE(window->monitorText().contains("01 83 02 C0 F1"));
    ASSERT_TRUE(clickAndWait(ui().Command9));
    EXPECT_TRUE(isNumber(ui().CH2)) << ui().CH2->text().toStdString();
}

TEST_P(WindowGatewayTest, SilentModuleShowsNothing)
{
    serveAndOpen({"--silent", "--fault-count", "1"});
    ui().Command9->click();
    waitQuiet(2500);
    EXPECT_EQ(received(), 0);
    EXPECT_EQ(ui().CH2->text(), " ");
    ASSERT_TRUE(clickAndWait(ui().Command9));
    EXPECT_TRUE(isNumber(ui().CH2));
}

TEST_P(WindowGatewayTest, RefusedConnectionIsAFailedOpenThatTakesNoTime)
{
    serve();
    sim.stop();
    makeWindow();
    EXPECT_GE(ui().ComboPort->findText(QStringLiteral("COM%1").arg(Port)), 0);
    QElapsedTimer clock;
    clock.start();
    ui().ComboPort->setCurrentIndex(ui().ComboPort->findText(QStringLiteral("COM%1").arg(Port)));
    ui().cmdOpenPort->click();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(window->oComm->PortOpen());
    EXPECT_TRUE(ui().cmdOpenPort->isEnabled());
    EXPECT_FALSE(ui().cmdClosePort->isEnabled());
    // Unlike a serial port, a gateway says why: in a message and in the monitor box.
    ASSERT_EQ(bench.messages.shown.size(), 1u);
    EXPECT_TRUE(bench.messages.shown[0].text.contains("拒绝连接"))
        << bench.messages.shown[0].text.toStdString();
    EXPECT_TRUE(window->monitorText().contains(QStringLiteral("COM%1 无法打开: 网关 127.0.0.1:").arg(Port)))
        << window->monitorText().toStdString();

    // The gateway is back: Open connects.
    serve();
    ui().cmdOpenPort->click();
    ASSERT_TRUE(window->oComm->PortOpen());
    ASSERT_TRUE(clickAndWait(ui().Command9));
}

// A loopback listener that takes no more connections: its accept queue is full, so a new
// connection's handshake gets no answer, as from a gateway that is off or out of reach.
class UnansweringListener
{
public:
    UnansweringListener()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listener, 0) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        // Connect until one is left waiting: from then on every handshake waits.
        for (int i = 0; i < 16 && !full; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            fillers.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                continue;
            pollfd p{fd, POLLOUT, 0};
            full = errno == EINPROGRESS && ::poll(&p, 1, 300) == 0;
        }
    }
    ~UnansweringListener()
    {
        for (const int fd : fillers)
            ::close(fd);
        ::close(listener);
    }
    int port = 0;
    bool full = false;

private:
    int listener = -1;
    std::vector<int> fillers;
};

TEST_F(WindowE2eTest, AGatewayThatDoesNotAnswerFailsTheOpenAndTheWindowGoesOnMeanwhile)
{
    const UnansweringListener gateway;
    ASSERT_TRUE(gateway.full) << "the listener's queue could not be filled";
    SimProcess::mapPort(Port, QStringLiteral("tcp://127.0.0.1:%1").arg(gateway.port));
    makeWindow();
    ui().ComboPort->setCurrentIndex(ui().ComboPort->findText(QStringLiteral("COM%1").arg(Port)));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QElapsedTimer clock;
    clock.start();
    ui().cmdOpenPort->click();
    const qint64 took = clock.elapsed();

    EXPECT_FALSE(window->oComm->PortOpen());
    EXPECT_TRUE(ui().cmdOpenPort->isEnabled());
    EXPECT_GE(took, 1900);
    EXPECT_LE(took, 4000);
    ASSERT_EQ(bench.messages.shown.size(), 1u);
    EXPECT_TRUE(bench.messages.shown[0].text.contains("没有应答"))
        << bench.messages.shown[0].text.toStdString();
    // The window's timers went on while it connected.
    EXPECT_GE(ticks, static_cast<int>(took / 100) / 2) << took << " ms";
}

TEST_P(WindowGatewayTest, ServerClosingMidExchangeShowsNothingAndTheNextOpenConnectsAgain)
{
    serveAndOpen({"--hang-up", "--fault-count", "1"});
    ui().Command9->click();
    waitQuiet(2500);
    EXPECT_EQ(received(), 0);
    EXPECT_EQ(ui().CH2->text(), " ");
    ui().Command9->click(); // on a connection that is gone: nothing, no crash
    waitQuiet(2500);
    EXPECT_EQ(received(), 0);

    ui().cmdClosePort->click();
    openAt("9600");
    EXPECT_EQ(connectionsOnceLogged(2), 2);
    ASSERT_TRUE(clickAndWait(ui().Command9));
    EXPECT_TRUE(isNumber(ui().CH2));
}

TEST_P(WindowGatewayTest, SearchTriesTheGatewayAtOneRate)
{
    serve({"--baud", "19200"});
    makeWindow();
    ui().Command1->click();
    ASSERT_TRUE(runUntil([&] { return ui().Command1->isEnabled(); }, 15000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString log = window->monitorText();
    EXPECT_TRUE(log.contains("完成检测: COM-1, 波特率 = 300, 通讯正常")) << log.toStdString();
    EXPECT_FALSE(log.contains("COM-1, 波特率 = 600")) << log.toStdString();
    EXPECT_EQ(ui().Combt->currentText(), "300");
}

INSTANTIATE_TEST_SUITE_P(Gateways, WindowGatewayTest, ::testing::Values("--tcp", "--modbus-tcp"),
                         [](const auto &info) {
                             return std::string(QByteArray(info.param).mid(2).replace('-', '_'));
                         });

// A Modbus TCP reply with another transaction id is dropped below the window: not even logged.
TEST_F(WindowE2eTest, ModbusTcpReplyWithAnotherTransactionIdIsDroppedNeverDecoded)
{
    ASSERT_TRUE(sim.startServer(
        "--modbus-tcp", {"--seed", "37", "--still", "--wrong-transaction", "--fault-count", "1"}))
        << sim.errorText().toStdString();
    makeWindow();
    openAt("9600");
    ui().Command9->click();
    waitQuiet(2500);
    EXPECT_TRUE(sim.log().contains("wrong transaction id"));
    EXPECT_EQ(received(), 0);
    EXPECT_EQ(ui().CH2->text(), " ");
    EXPECT_EQ(bench.serial.networkPorts().droppedReplies(Port), 1u);
    ASSERT_TRUE(clickAndWait(ui().Command9));
    bool ok = false;
    ui().CH2->text().toDouble(&ok);
    EXPECT_TRUE(ok);
}

} // namespace
