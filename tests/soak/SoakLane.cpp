#include "SoakLane.h"

#include "app/frmMain.h"
#include "platform/Timer.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cstdint>

namespace
{

using Device::Button;

constexpr int NoReplyMs = 1500;  // well past the slowest reply: split, quiet time, reply timer
constexpr int AfterTickMs = 200; // a taken reception is done once the line stays quiet this long
constexpr int StuckMs = 6000;    // past the deadline: the exchange never ends
constexpr std::size_t KeptFaults = 10;
constexpr int ErrorValue = -2048; // F800 hex

const QStringList Blank{QStringLiteral(" "), QString(), QStringLiteral("#-1"),
                        QStringLiteral("---"), QStringLiteral("-")};

QByteArray hexBytes(const QString &line)
{
    return QByteArray::fromHex(line.toLatin1());
}

int word(const QByteArray &frame, int at)
{
    return static_cast<std::uint8_t>(frame[at]) * 256 + static_cast<std::uint8_t>(frame[at + 1]);
}

int signedWord(const QByteArray &frame, int at)
{
    return static_cast<std::int16_t>(word(frame, at));
}

bool isExceptionTo(const QByteArray &request, const QByteArray &reply)
{
    return reply.size() == 5 && reply[0] == request[0] &&
           static_cast<std::uint8_t>(reply[1]) == (static_cast<std::uint8_t>(request[1]) | 0x80);
}

// A reply the module would send to the request: its registers, or the echo of a write.
bool fits(const QByteArray &request, const QByteArray &reply)
{
    if (reply.size() < 5 || reply[0] != request[0] || reply[1] != request[1])
        return false;
    switch (request[1]) {
    case 0x03:
    case 0x04: {
        const int bytes = 2 * word(request, 4);
        return static_cast<std::uint8_t>(reply[2]) == bytes && reply.size() == 5 + bytes;
    }
    case 0x06:
    case 0x10:
        return reply.size() == 8 && reply.left(6) == request.left(6);
    default:
        return false;
    }
}

// The last hex line logged after the prefix line, or an empty text.
QString loggedAfter(const QString &log, const QString &prefix)
{
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const qsizetype at = lines.lastIndexOf(prefix);
    return at >= 0 && at + 1 < lines.size() ? lines[at + 1] : QString();
}

bool isChannelButton(Button b)
{
    switch (b) {
    case Button::Command2:
    case Button::Command3:
    case Button::Command40:
    case Button::Command41:
    case Button::Command42:
    case Button::Command43:
    case Button::Command44:
    case Button::Command45:
    case Button::Command46:
    case Button::Command47:
    case Button::Command48:
    case Button::Command49:
    case Button::Command50:
    case Button::Command51:
    case Button::Command52:
        return true;
    default:
        return false;
    }
}

// The controls a read shows its reply in; empty for writes.
QStringList targetsOf(Button b)
{
    switch (b) {
    case Button::Command8:
        return {"CH1"};
    case Button::Command9:
        return {"CH2"};
    case Button::Command10:
        return {"CH3"};
    case Button::Command11:
        return {"CH4"};
    case Button::Command31:
        return {"CH5"};
    case Button::Command30:
        return {"CH6"};
    case Button::Command29:
        return {"CH7"};
    case Button::Command28:
        return {"CH8"};
    case Button::Command12:
        return {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"};
    case Button::Command20:
        return {"fhGPRSaddr"};
    case Button::Command7:
        return {"bt"};
    case Button::Command25:
        return {"NtcTemp"};
    case Button::Command58:
        return {"random_ID"};
    case Button::Command65:
        return {"usart_stop"};
    case Button::Command57:
        return {"usart_PS"};
    case Button::Command27:
        return {"Array_type"};
    case Button::Command51:
        return {"Conversion_H"};
    case Button::Command49:
        return {"Conversion_L"};
    case Button::Command2:
        return {"just1"};
    case Button::Command40:
        return {"Analog_type1"};
    case Button::Command43:
        return {"CV_EN"};
    case Button::Command44:
        return {"Sensor_EN"};
    case Button::Command52:
        return {"CH_data16BitSU", "MAV"};
    case Button::Command47:
        return {"CH_data16Bit", "MAV"};
    case Button::Command46:
        return {"CH_data16BitX2", "MAV"};
    default:
        return {};
    }
}

// Array_type position of a sensor type code.
int sensorPositionOf(int code)
{
    static const std::array<int, 10> codes{0x00, 0x01, 0x10, 0x11, 0x12,
                                           0x13, 0x14, 0x15, 0x16, 0x17};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == code)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

void SoakTally::fault(const std::string &text)
{
    if (faults.size() < KeptFaults)
        faults.push_back(text);
}

void SoakLane::Model::forgetReadings(int channel)
{
    const auto c = static_cast<std::size_t>(channel);
    value[c].reset();
    raw12[c].reset();
    raw16[c].reset();
}

SoakLane::SoakLane(SimProcess &sim, SoakTally &tally, std::uint32_t seed)
    : sim(sim), tally(tally), random(seed)
{
    clock.start();
    window = std::make_unique<frmMain>(platform);
    window->ui().Slaveaddr->setText(QStringLiteral("1"));
    QObject::connect(window->ui().txtMonitor, &QPlainTextEdit::textChanged,
                     [this] { logChanged = true; });
    // Connected after the reply cycle: runs once the reply has been taken.
    QObject::connect(window->Timer1(), &Timer::tick, [this] {
        ++ticks;
        lastTickAt = clock.elapsed();
    });
}

SoakLane::~SoakLane() = default;

QWidget *SoakLane::widget(const QString &name) const
{
    return window->findChild<QWidget *>(name);
}

QString SoakLane::shownState(const QString &name) const
{
    QWidget *w = widget(name);
    if (const auto *box = qobject_cast<QComboBox *>(w))
        return QStringLiteral("#%1").arg(box->currentIndex());
    if (const auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (const auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    return QStringLiteral("?");
}

void SoakLane::fault(const std::string &what)
{
    tally.fault("COM" + std::to_string(sim.comPort()) + " " + what +
                "\n  monitor tail: " + window->monitorText().right(300).toStdString());
}

bool SoakLane::quiet() const
{
    return window->oComm->DataLen() == 0 && !window->Timer1()->isEnabled();
}

void SoakLane::stalled(qint64 ms)
{
    if (pending)
        pending->deadline += ms;
    lastTickAt += ms;
}

bool SoakLane::openAt(int rate)
{
    Ui::frmMain &ui = window->ui();
    if (window->oComm->PortOpen())
        ui.cmdClosePort->click();
    ui.ComboPort->setCurrentIndex(
        ui.ComboPort->findText(QStringLiteral("COM%1").arg(sim.comPort())));
    ui.Combt->setCurrentIndex(ui.Combt->findText(QString::number(rate)));
    ui.cmdOpenPort->click();
    windowRate = rate;
    return window->oComm->PortOpen();
}

void SoakLane::startEpisode()
{
    Ui::frmMain &ui = window->ui();
    if (window->oComm->PortOpen())
        ui.cmdClosePort->click();
    if (simRate != 0 && !sim.isRunning())
        ++tally.simExits;
    ui.Command23->click(); // a short log per episode, as a user clears it

    auto between = [this](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    static constexpr std::array<int, 6> rates{9600, 19200, 57600, 115200, 115200, 115200};
    const int lastRate = static_cast<int>(rates.size()) - 1;
    simRate = rates[static_cast<std::size_t>(between(0, lastRate))];
    QStringList arguments{"--seed", QString::number(random()), "--still", "--baud",
                          QString::number(simRate)};
    bool mismatch = false;
    bool faulty = true;
    switch (between(0, 9)) {
    case 0:
        arguments += {"--noise", QString::number(between(1, 64))};
        break;
    case 1:
        arguments += QStringLiteral("--bad-crc");
        break;
    case 2:
        arguments += {"--exception", QString::number(between(1, 11))};
        break;
    case 3:
        arguments += {"--split", QString::number(between(120, 250))};
        break;
    case 4:
        arguments += QStringLiteral("--silent");
        break;
    case 5:
        arguments += {"--flood", QString::number(between(50, 2000))};
        break;
    case 6:
        mismatch = true;
        break;
    default:
        faulty = false;
        break;
    }
    if (faulty && !mismatch)
        arguments += {"--fault-count", QString::number(between(1, 4))};

    requestsLeft = 0;
    if (!sim.start(arguments)) {
        ++tally.simStartFailures;
        fault("kt40sim did not start: " + sim.errorText().toStdString());
        return;
    }
    ++tally.episodes;
    model = Model{};
    model.ratePosition = ui.bt->findText(QString::number(simRate));
    int rate = simRate;
    while (mismatch && rate == simRate)
        rate = rates[static_cast<std::size_t>(between(0, lastRate))];
    if (!openAt(rate)) {
        ++tally.openFailures;
        fault("port did not open at " + std::to_string(rate));
        return;
    }
    requestsLeft = between(8, 30);
    mismatchLeft = mismatch ? between(2, 4) : 0;
    // The reset key works only just after power-up: now, sometimes.
    resetFirst = between(0, 3) == 0;
}

bool SoakLane::prepare(Pending &p)
{
    Ui::frmMain &ui = window->ui();
    auto between = [this](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    if (isChannelButton(p.button)) {
        p.channel = between(0, 3);
        ui.CHx->setCurrentIndex(p.channel);
    }
    switch (p.button) {
    case Button::Command25:
        ui.NtcTemp->setText(QStringLiteral("-")); // the read clears nothing: a stale mark
        break;
    case Button::Command27:
        ui.Array_type->setCurrentIndex(-1);
        break;
    case Button::Command44:
        ui.Sensor_EN->setCurrentIndex(-1);
        break;
    case Button::Command50:
    case Button::Command48: {
        const int whole = between(-3000, 3000);
        (p.button == Button::Command50 ? ui.Conversion_H : ui.Conversion_L)
            ->setText(QString::number(whole));
        p.written = whole * 10;
        break;
    }
    case Button::Command3:
        p.written = between(-128, 127);
        ui.just1->setText(QString::number(p.written));
        break;
    case Button::Command41:
    case Button::Command14:
        p.written = between(0, 3);
        ui.Analog_type1->setCurrentIndex(p.written);
        break;
    case Button::Command42:
    case Button::Command15:
        p.written = between(0, 1);
        ui.CV_EN->setCurrentIndex(p.written);
        break;
    case Button::Command45:
        p.written = between(0, 1);
        ui.Sensor_EN->setCurrentIndex(p.written);
        break;
    case Button::Command26:
        p.written = between(0, 9);
        ui.Array_type->setCurrentIndex(p.written);
        break;
    // Line settings and address are written as they are, so the module stays reachable.
    case Button::Command6:
        ui.bt->setCurrentIndex(model.ratePosition);
        break;
    case Button::Command64:
        ui.usart_stop->setCurrentIndex(0);
        break;
    case Button::Command60:
        ui.usart_PS->setCurrentIndex(0);
        break;
    case Button::Command21:
        ui.fhGPRSaddr->setText(QStringLiteral("1"));
        break;
    default:
        break;
    }
    p.targets = targetsOf(p.button);
    return true;
}

void SoakLane::issue()
{
    if (mismatchLeft == 0 && windowRate != simRate) {
        // The user finds the right rate at last.
        if (!openAt(simRate)) {
            ++tally.openFailures;
            fault("port did not open at " + std::to_string(simRate));
            requestsLeft = 0;
        }
        return;
    }
    const std::vector<Button> &buttons = Device::allButtons();
    Pending p;
    p.button =
        resetFirst
            ? Button::Command13
            : buttons[std::uniform_int_distribution<std::size_t>(0, buttons.size() - 1)(random)];
    resetFirst = false;
    prepare(p);
    const QString name = Device::buttonName(p.button);
    auto *button = window->findChild<QPushButton *>(name);
    if (!button) {
        ++tally.wrong;
        fault(name.toStdString() + ": no such button");
        return;
    }
    p.messages = bench.messages.shown.size();
    p.ticks = ticks;
    const qsizetype before = window->monitorText().size();
    button->click();
    const QString log = window->monitorText();
    --requestsLeft;
    if (mismatchLeft > 0)
        --mismatchLeft;
    p.request = loggedAfter(log.mid(before), QStringLiteral("发送: "));
    if (p.request.isEmpty()) {
        ++tally.wrong;
        fault(name.toStdString() + ": nothing sent");
        return;
    }
    ++tally.requests;
    ++tally.sent[name];
    p.logMark = log.size();
    for (const QString &target : p.targets) {
        const QString state = shownState(target);
        p.shownAtClick += state;
        if (!Blank.contains(state)) {
            ++tally.wrong;
            fault(name.toStdString() + ": " + target.toStdString() + " not cleared: '" +
                  state.toStdString() + "'");
        }
    }
    p.deadline = clock.elapsed() + NoReplyMs;
    logChanged = false;
    pending = std::move(p);
}

void SoakLane::settle()
{
    const qint64 now = clock.elapsed();
    if (logChanged) {
        logChanged = false;
        const QString reply =
            loggedAfter(window->monitorText().mid(pending->logMark), QStringLiteral("接收: "));
        if (!reply.isEmpty()) {
            const QByteArray request = hexBytes(pending->request);
            const QByteArray bytes = hexBytes(reply);
            finish(fits(request, bytes)            ? Outcome::Decoded
                   : isExceptionTo(request, bytes) ? Outcome::Exception
                                                   : Outcome::Junk,
                   reply);
            return;
        }
    }
    if (!quiet()) {
        if (now > pending->deadline + StuckMs) {
            ++tally.stuck;
            fault(Device::buttonName(pending->button).toStdString() + ": exchange never ended");
            pending.reset();
            requestsLeft = 0;
        }
        return;
    }
    if (ticks > pending->ticks) {
        if (now - lastTickAt >= AfterTickMs)
            finish(Outcome::Refused, {});
        return;
    }
    if (now >= pending->deadline)
        finish(Outcome::NoReply, {});
}

void SoakLane::finish(Outcome outcome, const QString &reply)
{
    const Pending p = std::move(*pending);
    pending.reset();
    const QString name = Device::buttonName(p.button);
    const std::string where = name.toStdString() + " (reply '" + reply.toStdString() + "')";

    switch (outcome) {
    case Outcome::Decoded:
        if (const auto problem = checkDecoded(p, hexBytes(reply))) {
            ++tally.wrong;
            fault(where + ": " + *problem);
        } else {
            ++tally.decoded;
            ++tally.decodedBy[name];
        }
        applyWrite(p, true);
        break;
    case Outcome::Exception:
        ++tally.refusedFit;
        break; // the module did nothing
    case Outcome::Junk:
        ++tally.junkAccepted;
        applyWrite(p, std::nullopt);
        break;
    case Outcome::Refused:
        ++tally.refusedCrc;
        applyWrite(p, std::nullopt);
        break;
    case Outcome::NoReply:
        ++tally.noReply;
        applyWrite(p, std::nullopt);
        break;
    }

    if (outcome != Outcome::Decoded && outcome != Outcome::Junk) {
        for (qsizetype i = 0; i < p.targets.size(); ++i) {
            const QString now = shownState(p.targets[i]);
            if (now != p.shownAtClick[i]) {
                ++tally.wrong;
                fault(where + ": " + p.targets[i].toStdString() + " shows '" + now.toStdString() +
                      "' without a reply that fits");
            }
        }
    }

    const bool resetConfirmed = outcome == Outcome::Decoded && p.button == Button::Command13;
    if (outcome != Outcome::Junk) {
        const auto &shown = bench.messages.shown;
        const std::size_t expected = resetConfirmed ? 1 : 0;
        const bool ok = shown.size() == p.messages + expected &&
                        (!resetConfirmed || shown.back().text == QStringLiteral("复位成功"));
        if (!ok) {
            ++tally.wrong;
            fault(where + ": unexpected messages (" + std::to_string(shown.size() - p.messages) +
                  "), last '" + (shown.empty() ? std::string() : shown.back().text.toStdString()) +
                  "'");
        }
    }

    if (p.button == Button::Command13) {
        if (resetConfirmed) {
            // Factory line settings from now on: 9600 baud.
            simRate = 9600;
            model.ratePosition = window->ui().bt->findText(QStringLiteral("9600"));
            mismatchLeft = 0;
            if (windowRate != simRate && !openAt(simRate)) {
                ++tally.openFailures;
                fault("port did not open at 9600 after the reset");
                requestsLeft = 0;
            }
        } else if (outcome != Outcome::Exception) {
            requestsLeft = 0; // whether the module reset is unknown: a fresh one
        }
    }
}

// A decoded reply: every shown value is the reply's, and the reply holds what the module must.
std::optional<std::string> SoakLane::checkDecoded(const Pending &p, const QByteArray &reply)
{
    const auto c = static_cast<std::size_t>(p.channel);
    std::string problem;
    auto expect = [&problem](bool ok, const std::string &what) {
        if (!ok && problem.empty())
            problem = what;
    };
    // The module's value must be the one it held before; from now on it is this one.
    auto learn = [&expect](std::optional<int> &held, int value) {
        expect(!held || *held == value, "the module held " + std::to_string(held.value_or(0)) +
                                            ", the reply says " + std::to_string(value));
        held = value;
    };
    auto text = [this](const char *name) { return shownState(QString::fromLatin1(name)); };
    auto position = [this](const char *name) {
        return qobject_cast<QComboBox *>(widget(QString::fromLatin1(name)))->currentIndex();
    };
    auto showsTenths = [&](const char *name, int value, bool errorWord) {
        const QString shown = text(name);
        bool ok = false;
        const double number = shown.toDouble(&ok);
        const bool right = errorWord && value == ErrorValue
                               ? shown == QStringLiteral("错误")
                               : ok && number * 10.0 > value - 0.01 && number * 10.0 < value + 0.01;
        expect(right, std::string(name) + " shows '" + shown.toStdString() + "' for " +
                          std::to_string(value) + " tenths");
    };
    auto showsNumber = [&](const char *name, int value) {
        expect(text(name) == QString::number(value), std::string(name) + " shows '" +
                                                         text(name).toStdString() + "' for " +
                                                         std::to_string(value));
    };
    auto showsPosition = [&](const char *name, int value) {
        expect(position(name) == value, std::string(name) + " at " +
                                            std::to_string(position(name)) + " for " +
                                            std::to_string(value));
    };
    const int u = reply.size() >= 5 ? word(reply, 3) : 0;
    const int v = static_cast<std::int16_t>(u);

    static const char *const channelNames[] = {"CH1", "CH2", "CH3", "CH4",
                                               "CH5", "CH6", "CH7", "CH8"};
    switch (p.button) {
    case Button::Command8:
    case Button::Command9:
    case Button::Command10:
    case Button::Command11: {
        const int ch = static_cast<int>(p.button) - static_cast<int>(Button::Command8);
        showsTenths(channelNames[ch], v, true);
        learn(model.value[static_cast<std::size_t>(ch)], v);
        break;
    }
    case Button::Command31:
    case Button::Command30:
    case Button::Command29:
    case Button::Command28: {
        const int ch = 4 + static_cast<int>(Button::Command31) - static_cast<int>(p.button);
        showsTenths(channelNames[ch], v, true);
        expect(v == 0, "a four-channel module reads 0 on CH5-CH8");
        break;
    }
    case Button::Command12:
        for (int ch = 0; ch < 4; ++ch) {
            const int value = signedWord(reply, 3 + 2 * ch);
            showsTenths(channelNames[ch], value, true);
            learn(model.value[static_cast<std::size_t>(ch)], value);
        }
        for (int ch = 4; ch < 8; ++ch)
            expect(text(channelNames[ch]) == QStringLiteral(" "),
                   std::string(channelNames[ch]) + " not left blank");
        break;
    case Button::Command20:
        showsNumber("fhGPRSaddr", u);
        expect(u == 1, "station address");
        break;
    case Button::Command7:
        showsPosition("bt", u);
        expect(u == model.ratePosition, "baud rate position");
        break;
    case Button::Command25:
        showsTenths("NtcTemp", v, true);
        learn(model.temperature, v);
        break;
    case Button::Command58:
        showsNumber("random_ID", u);
        learn(model.identifier, u);
        break;
    case Button::Command65:
        showsPosition("usart_stop", u);
        expect(u == 0, "stop bits position");
        break;
    case Button::Command57:
        showsPosition("usart_PS", u);
        expect(u == 0, "parity position");
        break;
    case Button::Command27:
        showsPosition("Array_type", sensorPositionOf(u));
        learn(model.sensorPosition, sensorPositionOf(u));
        break;
    case Button::Command51:
        showsTenths("Conversion_H", v, false);
        learn(model.upper[c], v);
        break;
    case Button::Command49:
        showsTenths("Conversion_L", v, false);
        learn(model.lower[c], v);
        break;
    case Button::Command2:
        showsNumber("just1", v);
        learn(model.calibration[c], v);
        break;
    case Button::Command40:
        showsPosition("Analog_type1", u);
        learn(model.type[c], u);
        break;
    case Button::Command43:
        showsPosition("CV_EN", u);
        learn(model.enable[c], u);
        break;
    case Button::Command44:
        showsPosition("Sensor_EN", u);
        learn(model.enable[c], u);
        break;
    case Button::Command52:
    case Button::Command47:
        showsNumber(p.button == Button::Command52 ? "CH_data16BitSU" : "CH_data16Bit", u);
        expect(u <= 4095, "a 12-bit reading");
        learn(model.raw12[c], u);
        break;
    case Button::Command46:
        showsNumber("CH_data16BitX2", u);
        learn(model.raw16[c], u);
        break;
    default:
        break; // a write: the echo fits, nothing to show
    }
    if (problem.empty())
        return std::nullopt;
    return problem;
}

// applied: the module took the write; nullopt: it may have.
void SoakLane::applyWrite(const Pending &p, std::optional<bool> applied)
{
    auto take = [&](std::optional<int> &held) {
        if (applied)
            held = p.written;
        else
            held.reset();
    };
    const auto c = static_cast<std::size_t>(p.channel);
    switch (p.button) {
    case Button::Command50:
        take(model.upper[c]);
        model.forgetReadings(p.channel);
        break;
    case Button::Command48:
        take(model.lower[c]);
        model.forgetReadings(p.channel);
        break;
    case Button::Command3:
        take(model.calibration[c]);
        model.forgetReadings(p.channel);
        break;
    case Button::Command41:
        take(model.type[c]);
        model.forgetReadings(p.channel);
        break;
    case Button::Command42:
    case Button::Command45:
        take(model.enable[c]);
        model.forgetReadings(p.channel);
        break;
    case Button::Command14:
        for (int ch = 0; ch < 4; ++ch) {
            take(model.type[static_cast<std::size_t>(ch)]);
            model.forgetReadings(ch);
        }
        break;
    case Button::Command15:
        for (auto &enable : model.enable)
            take(enable);
        for (int ch = 0; ch < 4; ++ch)
            model.forgetReadings(ch);
        break;
    case Button::Command26:
        take(model.sensorPosition);
        break;
    default:
        break;
    }
}

void SoakLane::poll(bool issueMore)
{
    if (pending)
        settle();
    else if (!issueMore)
        return;
    else if (requestsLeft <= 0)
        startEpisode();
    else
        issue();
}

bool SoakLane::busy() const
{
    return pending.has_value();
}
