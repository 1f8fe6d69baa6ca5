#include "SoakLane.h"

#include "SimLog.h"
#include "app/frmMain.h"
#include "config/ApplyFile.h"
#include "config/ApplyJob.h"
#include "config/SaveJob.h"
#include "config/VerifyJob.h"
#include "frames/LineJobRunner.h"
#include "scan/BusScan.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"
#include "frames/ExchangeGate.h"
#include "frames/FrameCodec.h"
#include "frames/RequestCycle.h"
#include "platform/Timer.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace
{

using Device::Button;
using Device::Control;

constexpr qint64 StuckMs = 7500;      // after the last request or reply: the window never rests
constexpr qint64 SimWaitMs = 5000;    // the window rests, the simulator's log still lacks a request
constexpr qint64 AfterReplyMs = 300;  // after a reply reached the window, before judging
constexpr qint64 UnsureStallMs = 100; // a held-up loop makes the window's timing uncertain
// The simulator's clock set against the lane's by the frames it logged is good to a few ms; on a
// busy machine it was seen 1 to 3 ms off. A job sends its next request within a ms of taking a
// reply, so its order is judged with this margin.
constexpr double ClockMarginMs = 10;
constexpr std::size_t KeptFaults = 10;

// kt40sim takes a frame once the line has been silent 3.5 characters (8N1), 1.75 ms above 19200
// baud.
double simFrameEndMs(int rate)
{
    return rate > 19200 ? 1.75 : 3.5 * 10 * 1000.0 / rate;
}

// The hex line of the last entry with the prefix: "发送: " CR LF "01 03 ..." CR LF.
QString loggedAfter(const QString &log, const QString &prefix)
{
    const QString head = prefix + QStringLiteral("\r\n");
    const qsizetype at = log.lastIndexOf(head);
    if (at < 0)
        return {};
    const qsizetype from = at + head.size();
    // An entry whose closing CR LF is not there yet is read to the end of the log, since a length
    // of -1 makes mid take the rest.
    const qsizetype end = log.indexOf(QStringLiteral("\r\n"), from);
    return log.mid(from, end < 0 ? -1 : end - from);
}

ByteArray hexBytes(const QString &text)
{
    // Text that is not hex becomes an empty array, which then fails the comparison with the
    // expected request instead of stopping the soak.
    return GetByteArrForHexString(text, QStringLiteral(" ")).value_or(ByteArray{});
}

ByteArray withCrc(ByteArray bytes)
{
    // The length is taken before the array grows, so the CRC covers the payload alone and its two
    // bytes go into the new places at the end.
    const auto n = static_cast<std::int16_t>(bytes.size());
    bytes.resize(bytes.size() + 2);
    GetCRC(bytes, n, bytes[bytes.size() - 2], bytes[bytes.size() - 1]);
    return bytes;
}

// The buttons for which the soak picks a random channel in CHx before the click, both as the first
// and as a later click of a group.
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

// Buttons whose request needs no entry but the channel: the later clicks of a group, which must
// not change what an earlier click of the group reads or shows.
const std::vector<Button> &plainButtons()
{
    // Command13 and Command59 are put in by hand, the rest because the oracle names controls for
    // them. The list is built once and shared by all lanes, and an index drawn from the seed
    // points into it, so its order matters for repeating a run.
    static const std::vector<Button> plain = [] {
        std::vector<Button> buttons{Button::Command13, Button::Command59};
        for (const Button b : Device::allButtons()) {
            if (!ReplyOracle::controlsOf(b).empty())
                buttons.push_back(b);
        }
        return buttons;
    }();
    return plain;
}

int ratePosition(int rate)
{
    // Gives the position in the entries of bt, or -1 for a rate the list does not hold.
    return static_cast<int>(Device::listEntries(Control::bt).indexOf(QString::number(rate)));
}

std::string hexText(const ByteArray &bytes)
{
    return GetHEXString(bytes).toStdString();
}

// As the window reads a list: an editable list showing its prompt or a typed text has nothing
// chosen.
int listPosition(const QComboBox *box)
{
    if (!box)
        return -1;
    // The index is tested before itemText is asked. A typed text that differs from the current
    // item counts as no choice even though currentIndex still points at that item.
    const int index = box->currentIndex();
    if (box->isEditable() && (index < 0 || box->currentText() != box->itemText(index)))
        return -1;
    return index;
}

} // namespace

// Hands a job's requests and replies to the lane on their way between the runner and the job.
class JobTap : public Frames::LineJob
{
public:
    JobTap(Frames::LineJob &inner, std::function<void(const ByteArray &)> sent,
           std::function<void(const Frames::JobReply &)> taken)
        : inner(inner), sent(std::move(sent)), taken(std::move(taken))
    {
    }
    std::optional<Frames::JobRequest> next() override
    {
        std::optional<Frames::JobRequest> request = inner.next();
        // A listen (a scan's last wait) sends nothing: no request of the lane's, no reply.
        listening = request && request->listenOnly;
        if (request && !listening)
            sent(request->frame);
        return request;
    }
    void take(const Frames::JobReply &reply) override
    {
        if (!listening)
            taken(reply);
        inner.take(reply);
    }

private:
    Frames::LineJob &inner;
    std::function<void(const ByteArray &)> sent;
    std::function<void(const Frames::JobReply &)> taken;
    bool listening = false;
};

struct SoakLane::RunningJob {
    enum class Kind { Save, Verify, Apply, Scan };
    Kind kind = Kind::Save;
    Config::ApplyPlan plan;
    std::unique_ptr<Config::SettingsJob> settings; // save, verify, apply
    std::unique_ptr<Scan::BusScan> scan;
    std::unique_ptr<JobTap> tap;
    std::size_t firstRecord = 0;
    qint64 stopAt = -1;
    qint64 clickAt = -1;
    bool started = false;
    bool done = false;
    bool completed = false;
    bool stopped = false;
    std::optional<ModuleModel> heldAfter; // what the module holds once the job's requests are done

    const char *name() const
    {
        switch (kind) {
        case Kind::Save:
            return "save";
        case Kind::Verify:
            return "compare";
        case Kind::Apply:
            return "write";
        case Kind::Scan:
            return "scan";
        }
        return "?";
    }
};

void SoakTally::fault(const std::string &text)
{
    // Memory keeps the first ten faults for the closing report, while faults.txt gets each of
    // them, appended and written at once so that it survives a crash of the soak.
    if (faults.size() < KeptFaults)
        faults.push_back(text);
    QDir().mkpath(keptFolder);
    QFile all(QDir(keptFolder).filePath(QStringLiteral("faults.txt")));
    if (all.open(QIODevice::Append))
        all.write(QByteArray::fromStdString(text + "\n"));
}

SoakLane::SoakLane(SimProcess &sim, SoakTally &tally, std::uint32_t seed, bool gateway)
    : sim(sim), tally(tally), gateway(gateway), random(seed)
{
    // All times the lane stores, such as sentAt, lastProgress and nextClickAt, are milliseconds of
    // this clock. The simulator counts from its own start, and judgeGroup works out the
    // difference.
    clock.start();
    window = std::make_unique<frmMain>(platform);
    window->ui().Slaveaddr->setText(QStringLiteral("1"));
    for (const Control c : ReplyOracle::allControls()) {
        QWidget *w = window->findChild<QWidget *>(Device::controlName(c));
        controls[c] = w;
        // The starting state is taken before any signal is connected, so that the first change is
        // measured against what the window really showed at the start.
        lastShown[c] = shownState(c);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            QObject::connect(edit, &QLineEdit::textChanged, [this, c] { observe(c); });
        } else if (auto *list = qobject_cast<QComboBox *>(w)) {
            QObject::connect(list, &QComboBox::currentIndexChanged, [this, c] { observe(c); });
            QObject::connect(list, &QComboBox::editTextChanged, [this, c] { observe(c); });
        }
        // A label (MAV) has no signal: it is looked at after every decode, send and poll.
    }
    // Right after a decode, before the line is handed to a held click that may clear the label
    // the decode just wrote.
    RequestCycle &cycle = window->cycle();
    // The window's own decoder is copied into the new one before the assignment replaces it;
    // reaching for cycle.decode inside the lambda would call the lambda itself without end.
    cycle.decode = [this, decode = cycle.decode](std::int32_t code, const ByteArray &frame) {
        if (decode)
            decode(code, frame);
        observeAll();
    };
    QObject::connect(&window->cycle(), &RequestCycle::commandSent, [this] { onSent(); });
    QObject::connect(&window->cycle(), &RequestCycle::replyTaken, [this] { onTaken(); });
    QObject::connect(window->lineJobs(), &LineJobRunner::finished, [this](bool completed) {
        // A job that was refused or has already been judged leaves running empty, and a finish
        // signal then has nothing to mark.
        if (!running)
            return;
        running->done = true;
        running->completed = completed;
        lastProgress = clock.elapsed();
    });
    bench.messages.onShow = [this] { observeMessages(); };
}

SoakLane::~SoakLane()
{
    // The window goes first: nothing it does while it unloads reaches a half-destroyed lane.
    bench.messages.onShow = nullptr;
    // running outlives the window because the window's job runner was given a reference to the tap
    // that running owns.
    window.reset();
    running.reset();
}

int SoakLane::between(int low, int high)
{
    // Both ends are included. Every random choice of the lane comes from the one seeded generator,
    // so an added, removed or moved call changes all later choices for the same seed.
    return std::uniform_int_distribution<int>(low, high)(random);
}

int SoakLane::position(const char *name) const
{
    return listPosition(window->findChild<QComboBox *>(QString::fromLatin1(name)));
}

QString SoakLane::shownState(Control control) const
{
    QWidget *w = controls.at(control);
    // Lists are compared by position and not by text, "#3" for the fourth entry, which is the form
    // the oracle's expected values use.
    if (const auto *box = qobject_cast<QComboBox *>(w))
        return ReplyOracle::positionText(listPosition(box));
    if (const auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (const auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    return QStringLiteral("?");
}

void SoakLane::observe(Control control)
{
    const QString now = shownState(control);
    QString &last = lastShown[control];
    // A text change can be seen twice, by its signal and by observeAll; the comparison with the
    // last state keeps it from being recorded twice.
    if (now == last)
        return;
    last = now;
    // While the soak itself fills in entries, the last state is updated but no exchange is
    // charged. Without that update the next observeAll would take the soak's own entry for
    // something the window showed.
    if (!editing && !records.empty())
        records.back().exchange.shown.emplace_back(control, now);
}

void SoakLane::observeMessages()
{
    const auto &shown = bench.messages.shown;
    // messagesSeen runs on across episodes, because startEpisode clears the records but leaves the
    // list of shown messages as it is.
    for (; messagesSeen < shown.size(); ++messagesSeen) {
        const QString &text = shown[messagesSeen].text;
        if (records.empty()) {
            ++tally.wrong;
            fault("an unexpected message",
                  "message '" + text.toStdString() + "' before any request");
        } else {
            records.back().exchange.messages += text;
        }
    }
}

void SoakLane::observeAll()
{
    for (const Control c : ReplyOracle::allControls())
        observe(c);
    observeMessages();
}

void SoakLane::fault(const char *rule, const std::string &what)
{
    ++tally.failures[rule];
    ++episodeFaults;
    // The first fault of an episode fixes the name under which its log will be kept, and later
    // faults of the episode quote the same name. The copy itself is made by finishEpisode, when
    // the log holds the whole episode.
    if (keptLog.isEmpty()) {
        keptLog = QDir(tally.keptFolder)
                      .filePath(QStringLiteral("COM%1-run%2-sim.log").arg(sim.comPort()).arg(run));
    }
    tally.fault("COM" + std::to_string(sim.comPort()) + " run " + std::to_string(run) + " " + what +
                "\n  simulator log kept: " + keptLog.toStdString() +
                "\n  monitor tail: " + window->monitorText().right(300).toStdString());
}

std::string SoakLane::describe(std::size_t index) const
{
    const Record &r = records[index];
    const std::string who =
        r.job ? std::string("line job") : Device::buttonName(r.exchange.button).toStdString();
    return "request #" + std::to_string(index + 1) + " " + who + " " + hexText(r.exchange.request);
}

bool SoakLane::openAt(int rate)
{
    Ui::frmMain &ui = window->ui();
    // Port and rate are chosen while the port is closed, so an open one is closed first. This also
    // serves to get a new connection after the gateway dropped the old one.
    if (window->oComm->PortOpen())
        ui.cmdClosePort->click();
    ui.ComboPort->setCurrentIndex(
        ui.ComboPort->findText(QStringLiteral("COM%1").arg(sim.comPort())));
    ui.Combt->setCurrentIndex(ui.Combt->findText(QString::number(rate)));
    ui.cmdOpenPort->click();
    // Noted whether or not the port opened. The rate the window runs at decides the give-up time
    // of the exchanges and, against simRate, whether poll must reopen the port.
    windowRate = rate;
    return window->oComm->PortOpen();
}

void SoakLane::finishEpisode()
{
    // The last judged exchange has no next request to trigger this check, so it is made here,
    // before the fault count decides whether the logs are kept.
    checkAfterJudgement();
    if (episodeFaults == 0 || keptLog.isEmpty())
        return;
    QDir().mkpath(tally.keptFolder);
    // QFile::copy does not overwrite, so a log left by an earlier run under the same name has to
    // go first.
    QFile::remove(keptLog);
    QFile::copy(sim.logPath(), keptLog);
    QString monitorPath = keptLog;
    monitorPath.replace(QStringLiteral("-sim.log"), QStringLiteral("-monitor.txt"));
    QFile monitor(monitorPath);
    if (monitor.open(QIODevice::WriteOnly | QIODevice::Truncate))
        monitor.write(window->monitorText().toUtf8());
    tally.keptLogs.push_back(keptLog);
}

void SoakLane::startEpisode()
{
    finishEpisode();
    Ui::frmMain &ui = window->ui();
    if (window->oComm->PortOpen())
        ui.cmdClosePort->click();
    if (simRate != 0 && !sim.isRunning())
        ++tally.simExits;
    ui.Command23->click(); // a short log per episode, as a user clears it
    records.clear();
    judgedCount = 0;
    episodeFaults = 0;
    keptLog.clear();
    ++run;

    static constexpr std::array<int, 6> rates{9600, 19200, 57600, 115200, 115200, 115200};
    const int lastRate = static_cast<int>(rates.size()) - 1;
    simRate = rates[static_cast<std::size_t>(between(0, lastRate))];
    QStringList arguments{"--seed", QString::number(random()), "--still", "--baud",
                          QString::number(simRate)};

    // The module's reply timing: late ones reach the window after its give-up time and before
    // it has settled, so that the window has to refuse them; slow ones come well in time.
    const int giveUp = ReplyOracle::giveUpMs(simRate);
    const int wire = static_cast<int>(std::ceil((8 + 13) * 10 * 1000.0 / simRate));
    const int overhead = static_cast<int>(std::ceil(simFrameEndMs(simRate))) + wire;
    std::string timing = "normal";
    // One episode in ten each: most requests still get a reply on time, to be checked.
    switch (between(0, 9)) {
    case 0:
        timing = "late";
        arguments +=
            {"--turnaround",
             QString::number(between(giveUp + 300, giveUp + ReplyOracle::settleMs() - 300) -
                             overhead)};
        break;
    case 1:
        timing = "early";
        arguments += {"--turnaround", QStringLiteral("0")};
        break;
    case 2:
        timing = "slow";
        arguments += {"--turnaround", QString::number(between(100, giveUp - 300) - overhead)};
        break;
    default:
        break;
    }

    bool mismatch = false;
    bool faulty = true;
    jobFirst = false;
    writeFirst = false;
    // A gateway lane's first episode drops the connection, and nothing else gets in its way:
    // every run, however short, has a drop to judge.
    const bool dropFirst = gateway && run == 1;
    switch (dropFirst ? -1 : between(0, 9)) {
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
        // A late reply in two pieces could outlast the window's settling.
        if (timing == "late")
            faulty = false;
        else
            arguments += {"--split", QString::number(between(120, 250))};
        break;
    case 4:
        arguments += QStringLiteral("--silent");
        break;
    case 5:
        arguments += {"--flood", QString::number(between(50, 2000))};
        break;
    case 6:
        // Behind a gateway the line's rate is the gateway's: no mismatch there.
        mismatch = !gateway;
        faulty = !gateway;
        break;
    case 7:
        // A reply lost after the module carried the request out: a write's echo, or its
        // read-back, when a write comes first (after the backup's 26 reads).
        arguments += {"--drop-reply", QString::number(between(27, 31))};
        faulty = false;
        jobFirst = true;
        writeFirst = true;
        break;
    default:
        faulty = false;
        break;
    }
    // A gateway drops the connection in one episode of three, half the time under a job.
    if (dropFirst || (gateway && between(0, 2) == 0)) {
        arguments += QStringLiteral("--hang-up");
        faulty = true;
        jobFirst = between(0, 1) == 0;
    }
    if (faulty && !mismatch)
        arguments += {"--fault-count", QString::number(between(1, 4))};

    requestsLeft = 0;
    if (!(gateway ? sim.startServer(QStringLiteral("--tcp"), arguments) : sim.start(arguments))) {
        ++tally.simStartFailures;
        fault("kt40sim did not start", sim.errorText().toStdString());
        keptLog.clear(); // there is no log to keep
        return;
    }
    ++tally.episodes;
    ++tally.timings[timing];
    model.emplace(ratePosition(simRate));
    int rate = simRate;
    while (mismatch && rate == simRate)
        rate = rates[static_cast<std::size_t>(between(0, lastRate))];
    if (!openAt(rate)) {
        ++tally.openFailures;
        fault("the port did not open", "at " + std::to_string(rate));
        return;
    }
    requestsLeft = between(8, 30);
    mismatchLeft = mismatch ? between(2, 4) : 0;
    // The reset key works only just after power-up: now, sometimes.
    resetFirst = between(0, 3) == 0;
}

// Fills in the entries the button's request reads, with values from the ranges the soak tries. The
// caller sets editing meanwhile, so these changes are not taken for something the window showed.
void SoakLane::prepare(Button button)
{
    Ui::frmMain &ui = window->ui();
    if (isChannelButton(button))
        ui.CHx->setCurrentIndex(between(0, 3));
    switch (button) {
    case Button::Command50:
    case Button::Command48:
        (button == Button::Command50 ? ui.Conversion_H : ui.Conversion_L)
            ->setText(QString::number(between(-3000, 3000)));
        break;
    case Button::Command3:
        ui.just1->setText(QString::number(between(-128, 127)));
        break;
    case Button::Command41:
    case Button::Command14:
        ui.Analog_type1->setCurrentIndex(between(0, 3));
        break;
    case Button::Command42:
    case Button::Command15:
        ui.CV_EN->setCurrentIndex(between(0, 1));
        break;
    case Button::Command45:
        ui.Sensor_EN->setCurrentIndex(between(0, 1));
        break;
    case Button::Command26:
        ui.Array_type->setCurrentIndex(between(0, 9));
        break;
    // Line settings and address are written as they are, so the module stays reachable.
    case Button::Command6:
        // simRate and not windowRate: in a mismatch episode the two differ, and writing the
        // window's rate would move the module.
        ui.bt->setCurrentIndex(ratePosition(simRate));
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
}

void SoakLane::beginGroup()
{
    const std::vector<Button> &buttons = Device::allButtons();
    // A pending reset key takes the place of the random first button, once per episode at most,
    // because the flag is cleared right after.
    const Button first =
        resetFirst ? Button::Command13
                   : buttons[static_cast<std::size_t>(between(0, int(buttons.size()) - 1))];
    resetFirst = false;
    // Mostly one click at a time; sometimes two or three close together, the later ones while
    // the earlier request may still be on the line.
    const int roll = between(0, 19);
    // Out of 20 rolls 13 give one click, 5 give two and 2 give three.
    const int size = roll < 13 ? 1 : roll < 18 ? 2 : 3;
    plan.clear();
    // Counts from 1 because the first click is made at once below; plan holds the clicks still to
    // come.
    for (int i = 1; i < size; ++i) {
        const std::vector<Button> &plain = plainButtons();
        plan.push_back(plain[static_cast<std::size_t>(between(0, int(plain.size()) - 1))]);
    }
    click(first, true);
    phase = plan.empty() ? Phase::Settling : Phase::Clicking;
    // Half the waits stay within 300 ms, to catch the first request on the line, and half run up
    // to 1200 ms, to fall around its reply or its give-up.
    nextClickAt = clock.elapsed() + (between(0, 1) == 0 ? between(0, 300) : between(300, 1200));
}

void SoakLane::click(Button button, bool first)
{
    editing = true;
    if (first)
        prepare(button);
    else if (isChannelButton(button))
        window->ui().CHx->setCurrentIndex(between(0, 3));
    // Switched off before the push, so that the window's own changes are recorded. What the click
    // clears before its request goes out lands on the previous record, where blank values raise no
    // fault.
    editing = false;
    const QString name = Device::buttonName(button);
    auto *pushButton = window->findChild<QPushButton *>(name);
    if (!pushButton) {
        ++tally.wrong;
        fault("no such button", name.toStdString());
        return;
    }
    // Queued before the push because the request may go out inside click(), and onSent then takes
    // its button from this queue. If the line is busy the window holds the click and the button
    // waits here.
    unsent.push_back(button);
    lastProgress = clock.elapsed();
    restingSince = -1;
    pushButton->click();
    --requestsLeft;
    if (mismatchLeft > 0)
        --mismatchLeft;
}

void SoakLane::onSent()
{
    // The time first: what is observed and judged below takes a while on a loaded machine, and
    // a later time would put every reply of the lane later against the simulator's clock.
    const qint64 sentAt = clock.elapsed();
    observeAll();
    checkAfterJudgement();
    Record r;
    ReplyOracle::Exchange &e = r.exchange;
    e.request = hexBytes(loggedAfter(window->monitorText(), QStringLiteral("发送: ")));
    if (unsent.empty()) {
        ++tally.wrong;
        fault("a request without a click", hexText(e.request));
        // Judged as a request that shows nothing: whatever it shows is wrong.
        e.button = Button::Command59;
    } else {
        e.button = unsent.front();
        unsent.pop_front();
    }

    // The request the click asks for with the window's entries as they are now: a held click
    // reads them when it is carried out.
    Ui::frmMain &ui = window->ui();
    Device::RequestInputs in;
    in.Slaveaddr = ui.Slaveaddr->text();
    in.CHx = ui.CHx->currentIndex();
    in.bt = position("bt");
    in.usart_stop = position("usart_stop");
    in.usart_PS = position("usart_PS");
    in.Analog_type1 = position("Analog_type1");
    in.CV_EN = position("CV_EN");
    in.Sensor_EN = position("Sensor_EN");
    in.Array_type = position("Array_type");
    in.Conversion_H = ui.Conversion_H->text();
    in.Conversion_L = ui.Conversion_L->text();
    in.just1 = ui.just1->text();
    in.fhGPRSaddr = ui.fhGPRSaddr->text();
    in.locale = QLocale();
    ByteArray asked;
    for (const Device::Action &a : Device::requestActions(e.button, in)) {
        if (a.kind == Device::Action::Kind::SetPendingCmd)
            e.code = a.number;
        else if (a.kind == Device::Action::Kind::SetText ||
                 a.kind == Device::Action::Kind::SetPosition)
            e.cleared.push_back(a.control);
        else if (a.kind == Device::Action::Kind::Send)
            asked = withCrc(hexBytes(a.text));
    }
    r.sentAt = sentAt;
    r.undelivered = window->oComm->PortLost();
    lastProgress = r.sentAt;
    e.atSend = lastShown;
    e.analogPosition = position("Analog_type1");
    e.giveUpMs = ReplyOracle::giveUpMs(windowRate);
    records.push_back(std::move(r));
    ++tally.requests;
    ++tally.sent[Device::buttonName(e.button)];
    if (asked != records.back().exchange.request) {
        ++tally.wrong;
        fault("a request other than its click's",
              describe(records.size() - 1) + ": the click asks for " + hexText(asked));
    }
}

void SoakLane::onTaken()
{
    observeAll();
    lastProgress = clock.elapsed();
}

// Nothing may show up once an exchange has been judged and before the next request goes out.
void SoakLane::checkAfterJudgement()
{
    if (records.empty() || !records.back().judged)
        return;
    Record &r = records.back();
    const auto &shown = r.exchange.shown;
    // Looks only at what was added since the verdict. The marks are moved up at the end, so a
    // second call, as from finishEpisode after onSent, does not report the same value again.
    for (std::size_t i = r.shownWhenJudged; i < shown.size(); ++i) {
        if (ReplyOracle::isBlank(shown[i].second))
            continue;
        ++tally.wrong;
        fault("a value after the exchange had ended",
              describe(records.size() - 1) + ": " +
                  Device::controlName(shown[i].first).toStdString() + " showed '" +
                  shown[i].second.toStdString() + "' after the exchange had ended");
    }
    for (qsizetype i = static_cast<qsizetype>(r.messagesWhenJudged); i < r.exchange.messages.size();
         ++i) {
        ++tally.wrong;
        fault("a message after the exchange had ended",
              describe(records.size() - 1) + ": message '" + r.exchange.messages[i].toStdString() +
                  "' after the exchange had ended");
    }
    r.shownWhenJudged = shown.size();
    r.messagesWhenJudged = static_cast<std::size_t>(r.exchange.messages.size());
}

// At rest: no bytes held, no reply timer running, no exchange waiting or settling, no click
// held for its turn.
bool SoakLane::windowIdle() const
{
    // Each condition covers a state in which something could still be shown or sent: bytes not yet
    // handled, a reply awaited, the settling time, a held click, or a job between two requests.
    const ExchangeGate *gate = window->exchangeGate();
    return window->oComm && window->oComm->DataLen() == 0 && !window->Timer1()->isEnabled() &&
           gate && gate->lineFree() && gate->heldClicks() == 0 &&
           !window->lineJobs()->running();
}

void SoakLane::stalled(qint64 ms)
{
    // The time in which the event loop did not run is added to both starting points, so that the
    // window and the simulator's log are not charged for it. A restingSince of -1 means not at
    // rest and has to stay as it is.
    lastProgress += ms;
    if (restingSince >= 0)
        restingSince += ms;
    if (ms < UnsureStallMs)
        return;
    // A long stall could have delayed a reply past the give-up or the other way round, so the
    // exchanges not yet judged are marked and the oracle can allow for it.
    for (std::size_t i = judgedCount; i < records.size(); ++i)
        records[i].exchange.timingUnsure = true;
}

void SoakLane::settle()
{
    const qint64 now = clock.elapsed();
    if (!windowIdle()) {
        restingSince = -1;
        // The window did not rest within 7.5 s of the last click, request or reply. Its open
        // records are closed without a verdict, as their outcome cannot be known, and the rest of
        // the episode is given up.
        if (now > lastProgress + StuckMs) {
            ++tally.stuck;
            fault("the window did not come to rest",
                  "after request #" + std::to_string(records.size()) + " (" +
                      std::to_string(unsent.size()) + " clicks not carried out, " +
                      std::to_string(window->oComm->DataLen()) + " bytes held, reply timer " +
                      (window->Timer1()->isEnabled() ? "running" : "stopped") + ")");
            unsent.clear();
            for (std::size_t i = judgedCount; i < records.size(); ++i)
                records[i].judged = true;
            judgedCount = records.size();
            requestsLeft = 0;
            phase = Phase::Idle;
        }
        return;
    }
    if (restingSince < 0)
        restingSince = now;
    // At rest no click is held any more, so a button still queued here was pushed but sent
    // nothing. Left in the queue, it would be paired with the next click's request.
    if (!unsent.empty()) {
        ++tally.wrong;
        fault("a click without a request", Device::buttonName(unsent.front()).toStdString());
        unsent.clear();
    }
    // False means that the log or the last reply needs more time, and the phase stays as it is for
    // the next poll. After 5 s of rest the group is judged with what the log shows.
    if (!judgeGroup(now - restingSince > SimWaitMs))
        return;
    // Comes after the requests, because it reads the carriedOut that judge sets on each of them.
    judgeJob();
    phase = Phase::Idle;
    restingSince = -1;
}

bool SoakLane::judgeGroup(bool final)
{
    if (judgedCount == records.size())
        return true;
    QFile file(sim.logPath());
    if (!file.open(QIODevice::ReadOnly)) {
        if (!final)
            return false;
    }
    const std::vector<SimLog::Received> frames = SimLog::parse(QString::fromUtf8(file.readAll()));
    // Requests sent on a connection already gone reached the simulator only if the layer
    // connected again to send them.
    std::vector<ByteArray> requests;
    std::vector<bool> mayBeMissing;
    for (const Record &record : records) {
        requests.push_back(record.exchange.request);
        mayBeMissing.push_back(record.undelivered);
    }
    std::vector<std::size_t> unexplained;
    const std::vector<SimLog::Match> matches =
        SimLog::match(requests, frames, &unexplained, &mayBeMissing);

    // The simulator's clock against the lane's: a frame is logged a pause after it arrived.
    std::optional<double> offset;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (matches[i].kind != SimLog::Match::Kind::Alone)
            continue;
        const double d = frames[matches[i].frame].at * 1000.0 - double(records[i].sentAt);
        offset = std::min(offset.value_or(d), d);
    }
    if (offset)
        *offset -= simFrameEndMs(simRate);

    double lastReply = 0;
    for (std::size_t i = judgedCount; i < records.size(); ++i) {
        const SimLog::Match &m = matches[i];
        const bool waiting = m.kind == SimLog::Match::Kind::NotYet ||
                             (m.kind == SimLog::Match::Kind::Alone && !frames[m.frame].settled());
        if (waiting && !final)
            return false;
        if (m.kind == SimLog::Match::Kind::Alone && offset) {
            if (const auto at = frames[m.frame].repliedAt())
                lastReply = std::max(lastReply, *at * 1000.0 - *offset);
        }
    }
    if (!final && double(clock.elapsed()) < lastReply + double(AfterReplyMs))
        return false;

    for (const std::size_t f : unexplained) {
        if (f < frames.size() &&
            frames[f].at * 1000.0 - offset.value_or(0) < double(records[judgedCount].sentAt))
            continue; // reported with an earlier group
        ++tally.unmatched;
        fault("a frame no request explains",
              "the simulator received " + hexText(frames[f].bytes.bytes));
    }
    for (std::size_t i = judgedCount; i < records.size(); ++i)
        judge(i, frames, matches, offset);
    judgedCount = records.size();
    return true;
}

// Where a wrong value came from, when it is what another request's reply decodes to under this
// request's code, fitting or not, and not its own reply's value: of the replies that give it, the
// first to reach the window after this request went out, else the last before.
std::string SoakLane::whoseValue(std::size_t index, Control control, const QString &shown,
                                 const std::vector<SimLog::Received> &frames,
                                 const std::vector<SimLog::Match> &matches,
                                 std::optional<double> offset) const
{
    const ReplyOracle::Exchange &e = records[index].exchange;
    auto gives = [&](std::size_t j) {
        if (matches[j].kind != SimLog::Match::Kind::Alone)
            return false;
        const auto reply = frames[matches[j].frame].reply();
        if (!reply || !reply->complete())
            return false;
        const auto values = ReplyOracle::expected(e.code, reply->bytes, e.analogPosition).values;
        const auto value = values.find(control);
        return value != values.end() && value->second == shown;
    };
    // The value is in the request's own reply, so the problem is one of timing or fit and no other
    // request needs to be named.
    if (gives(index))
        return {};
    std::optional<std::size_t> best;
    double bestAfter = 0;
    for (std::size_t j = 0; j < records.size(); ++j) {
        if (j == index || !gives(j))
            continue;
        // repliedAt has a value here, because gives(j) was true and so the frame has a reply.
        const double after = offset ? *frames[matches[j].frame].repliedAt() * 1000.0 - *offset -
                                          double(records[index].sentAt)
                                    : 0;
        // Arrivals at -400, -50, 120 and 30 ms replace one another in that order, and 30 stays:
        // the first after the request went out beats any before it. Without an offset each counts
        // as 0 and the first match is kept.
        const bool better = !best || (after >= 0 && (bestAfter < 0 || after < bestAfter)) ||
                            (after < 0 && bestAfter < 0 && after > bestAfter);
        if (better) {
            best = j;
            bestAfter = after;
        }
    }
    if (!best)
        return {};
    std::string text = "; that is the reply to request #" + std::to_string(*best + 1) + " " +
                       hexText(records[*best].exchange.request);
    if (offset) {
        // Moves the arrival from this request's start to the other's: 30 ms after this one, sent
        // at 2000, is 830 ms after one sent at 1200.
        const double afterOwn =
            bestAfter + double(records[index].sentAt) - double(records[*best].sentAt);
        text += " (it reached the window " + std::to_string(std::lround(afterOwn)) +
                " ms after its own request, " + std::to_string(std::lround(bestAfter)) +
                " ms after this one went out)";
    }
    return text + " decoded under this request's code";
}

void SoakLane::judge(std::size_t index, const std::vector<SimLog::Received> &frames,
                     const std::vector<SimLog::Match> &matches, std::optional<double> offset)
{
    using ReplyOracle::Outcome;
    const SimLog::Match &match = matches[index];
    Record &r = records[index];
    ReplyOracle::Exchange &e = r.exchange;
    const std::string where = describe(index);
    ReplyOracle::SimReply reply;
    std::optional<bool> carriedOut;
    switch (match.kind) {
    case SimLog::Match::Kind::NotYet:
        if (r.undelivered) {
            reply.silence = QStringLiteral("not delivered: the gateway had closed the connection");
            ++tally.undelivered;
            break;
        }
        reply.silence = QStringLiteral("not in the simulator's log");
        ++tally.unmatched;
        fault("a request the simulator did not log", where);
        break;
    case SimLog::Match::Kind::Merged:
        reply.silence = QStringLiteral("in one frame with a request next to it: ") +
                        frames[match.frame].silence();
        carriedOut =
            frames[match.frame].verdict.isEmpty() ? std::nullopt : std::optional<bool>(false);
        break;
    case SimLog::Match::Kind::Alone: {
        const SimLog::Received &f = frames[match.frame];
        reply.silence = f.silence();
        if (const auto all = f.reply()) {
            reply.length = all->length;
            if (all->complete())
                reply.bytes = all->bytes;
            reply.pieces = static_cast<int>(f.pieces.size());
            if (offset) {
                const double arrival = *f.repliedAt() * 1000.0 - *offset;
                reply.arrivalMs = arrival - double(r.sentAt);
                reply.afterNextRequest =
                    index + 1 < records.size() && arrival > double(records[index + 1].sentAt);
            }
        } else if (reply.silence.isEmpty()) {
            reply.silence = QStringLiteral("no reply logged yet");
        }
        if (f.settled())
            carriedOut = f.carriedOut();
        if (f.notes.join(QLatin1Char(' ')).contains(QStringLiteral("connection is closed")))
            ++tally.hangUps;
        break;
    }
    }

    const std::string context = where + " (sent " + std::to_string(r.sentAt) +
                                " ms into the lane, reply " + reply.describe().toStdString() +
                                (e.timingUnsure ? ", loop held up meanwhile" : "") + ")";
    r.carriedOut = carriedOut;
    if (r.job) {
        // A job is handed a reply only when it is its own request's, whole, before the next
        // request went out; and nothing of it reaches the window's controls.
        ++tally.jobRequests;
        if (r.jobAnswer) {
            ++tally.jobAnswered;
            if (!reply.bytes || !r.jobBytes || *reply.bytes != *r.jobBytes) {
                ++tally.wrong;
                fault("a job took bytes that are not its request's reply",
                      context + ": the job was handed " + hexText(r.jobBytes.value_or(ByteArray{})));
            } else if (reply.afterNextRequest && reply.arrivalMs &&
                       double(r.sentAt) + *reply.arrivalMs >
                           double(records[index + 1].sentAt) + ClockMarginMs) {
                ++tally.wrong;
                fault("a job took a reply after the next request",
                      context + ": taken though it came after the next request went out");
            }
        }
        for (const auto &[control, text] : e.shown) {
            if (ReplyOracle::isBlank(text))
                continue;
            ++tally.wrong;
            fault("a value shown by a line job", context + ": " +
                                                     Device::controlName(control).toStdString() +
                                                     " showed '" + text.toStdString() + "'");
        }
    } else {
        const ReplyOracle::Verdict verdict = ReplyOracle::judge(e, reply);
        if (e.timingUnsure)
            ++tally.unsure;
        switch (verdict.outcome) {
        case Outcome::Decoded:
            ++tally.decoded;
            ++tally.decodedBy[Device::buttonName(e.button)];
            break;
        case Outcome::Exception:
            ++tally.exceptions;
            break;
        case Outcome::Refused:
            ++tally.refused;
            break;
        case Outcome::NoReply:
            ++tally.noReply;
            break;
        case Outcome::Late:
            ++tally.late;
            break;
        case Outcome::Missed:
            ++tally.missed;
            break;
        }
        for (const ReplyOracle::Problem &p : verdict.problems) {
            switch (p.kind) {
            case ReplyOracle::Problem::Kind::Wrong:
                ++tally.wrong;
                break;
            case ReplyOracle::Problem::Kind::Stale:
                ++tally.stale;
                break;
            case ReplyOracle::Problem::Kind::Lost:
                ++tally.lost;
                break;
            }
            const std::string hint =
                p.kind == ReplyOracle::Problem::Kind::Wrong && p.control
                    ? whoseValue(index, *p.control, p.shown, frames, matches, offset)
                    : std::string();
            fault(hint.empty() ? p.reason : "the value of another request's reply",
                  context + ": " + p.text + hint);
        }
    }

    // What the module holds, from its own replies and the writes it carried out.
    const std::uint8_t function = e.request.size() > 1 ? e.request[1] : 0;
    if (function == Device::Function::ReadHolding || function == Device::Function::ReadInput) {
        if (reply.bytes && ReplyOracle::fit(e.request, *reply.bytes) == ReplyOracle::Fit::Normal) {
            for (const std::string &problem : model->read(e.request, *reply.bytes)) {
                ++tally.wrong;
                fault("a reply that contradicts the module", context + ": " + problem);
            }
        }
    } else if (function == Device::Function::WriteSingle ||
               function == Device::Function::WriteMultiple) {
        model->write(e.request, carriedOut);
        const bool resetKey =
            e.request.size() > 3 && e.request[2] == 0 && e.request[3] == Device::Register::Reset;
        if (resetKey && carriedOut == true) {
            // Factory line settings from now on: 9600 baud.
            simRate = 9600;
            model->reset(ratePosition(simRate));
            mismatchLeft = 0;
        } else if (resetKey && !carriedOut) {
            requestsLeft = 0; // whether the module reset is unknown: a fresh one
        }
    }
    // The job's requests come before the clicks it held.
    if (r.job && running)
        running->heldAfter = *model;
    r.judged = true;
    r.shownWhenJudged = e.shown.size();
    r.messagesWhenJudged = static_cast<std::size_t>(e.messages.size());
}

// A line job on the window's port: a save, a compare or a write of a few settings of station 1,
// or a scan of the first addresses at the port's rate. Sometimes a click comes while it runs
// (held until it ends), sometimes "停止" ends it early.
void SoakLane::startJob()
{
    running = std::make_unique<RunningJob>();
    RunningJob &j = *running;
    j.kind = std::exchange(writeFirst, false) ? RunningJob::Kind::Apply
                                              : static_cast<RunningJob::Kind>(between(0, 3));
    j.firstRecord = records.size();
    if (j.kind == RunningJob::Kind::Scan) {
        Scan::Options options;
        options.from = 1;
        options.to = between(1, 4);
        options.rates = {windowRate};
        j.scan = std::make_unique<Scan::BusScan>(options);
    } else {
        // Settings that leave the module reachable: limits, calibration, enable.
        const int ch = between(1, 4);
        const int upper = between(1, 3000);
        const QString text = QStringLiteral("upper.ch%1 = %2.%3\nlower.ch%1 = -%4.%5\n"
                                            "cal.ch%6 = %7\nenable.ch%8 = %9\n")
                                 .arg(ch)
                                 .arg(upper / 10)
                                 .arg(upper % 10)
                                 .arg(between(0, 300))
                                 .arg(between(0, 9))
                                 .arg(between(1, 4))
                                 .arg(between(-128, 127))
                                 .arg(between(1, 4))
                                 .arg(between(0, 1) ? QStringLiteral("on") : QStringLiteral("off"));
        j.plan = Config::parseApplyText(text, QStringLiteral("soak.ini"), 1);
        if (!j.plan.errors.isEmpty()) {
            ++tally.wrong;
            fault("a soak file the tool refuses", j.plan.errors.join(QLatin1Char(' ')).toStdString());
            running.reset();
            return;
        }
        if (j.kind == RunningJob::Kind::Save) {
            j.settings = std::make_unique<Config::SaveJob>(std::vector<int>{1});
        } else if (j.kind == RunningJob::Kind::Verify) {
            j.settings = std::make_unique<Config::VerifyJob>(j.plan);
        } else {
            auto apply = std::make_unique<Config::ApplyJob>(
                j.plan, between(0, 3) == 0 ? Config::ApplyJob::Sending::All
                                           : Config::ApplyJob::Sending::Differing);
            apply->beforeWriting = [](const Config::SavedStation &) { return true; };
            j.settings = std::move(apply);
        }
        j.settings->retries = between(0, 1);
    }
    Frames::LineJob &inner = j.scan ? static_cast<Frames::LineJob &>(*j.scan)
                                    : static_cast<Frames::LineJob &>(*j.settings);
    j.tap = std::make_unique<JobTap>(
        inner, [this](const ByteArray &request) { jobSent(request); },
        [this](const Frames::JobReply &reply) { jobTook(reply); });
    const qint64 now = clock.elapsed();
    if (between(0, 7) == 0)
        j.stopAt = now + between(0, 2000);
    if (between(0, 3) == 0)
        j.clickAt = now + between(0, 1500);
    lastProgress = now;
    restingSince = -1;
    --requestsLeft;
    j.started = window->lineJobs()->start(*j.tap);
    if (!j.started) {
        ++tally.wrong;
        fault("a line job refused on a free line",
              window->lineJobs()->refusal().toStdString());
        running.reset();
        return;
    }
    phase = Phase::Job;
}

void SoakLane::jobSent(const ByteArray &request)
{
    const qint64 sentAt = clock.elapsed();
    observeAll();
    checkAfterJudgement();
    Record r;
    r.job = true;
    r.exchange.request = request;
    r.exchange.button = Button::Command59;
    r.exchange.atSend = lastShown;
    r.sentAt = sentAt;
    r.undelivered = window->oComm->PortLost();
    lastProgress = r.sentAt;
    records.push_back(std::move(r));
    ++tally.requests;
}

void SoakLane::jobTook(const Frames::JobReply &reply)
{
    lastProgress = clock.elapsed();
    if (records.empty() || !records.back().job) {
        ++tally.wrong;
        fault("a job reply without a job request", hexText(reply.bytes));
        return;
    }
    Record &r = records.back();
    // The bytes are kept even when they do not fit the request. jobAnswer says whether they count
    // as an answer, and judge compares them with the log only then.
    r.jobBytes = reply.bytes;
    r.jobAnswer = Frames::isAnswer(reply.fit);
}

void SoakLane::pollJob(bool issueMore)
{
    RunningJob &j = *running;
    // The finish signal has come. Settling still waits for the window to rest, and settle then
    // judges the requests and after them the job.
    if (j.done) {
        phase = Phase::Settling;
        return;
    }
    const qint64 now = clock.elapsed();
    // The run is ending: a job against a slow module could outlast the time left to judge it, so
    // it is stopped as a user would, and what it did so far is judged.
    if (!issueMore) {
        // A click planned for later is dropped, as it would send another request after the run was
        // told to end.
        j.clickAt = -1;
        if (!j.stopped) {
            j.stopped = true;
            window->lineJobs()->stop();
        }
    }
    if (j.clickAt >= 0 && now >= j.clickAt) {
        j.clickAt = -1;
        const std::vector<Button> &plain = plainButtons();
        // Held by the window until the job has ended. A plain button is used because it changes no
        // entry apart from the channel.
        click(plain[static_cast<std::size_t>(between(0, int(plain.size()) - 1))], false);
    }
    if (j.stopAt >= 0 && now >= j.stopAt) {
        j.stopAt = -1;
        j.stopped = true;
        window->lineJobs()->stop();
    }
    if (now > lastProgress + StuckMs) {
        ++tally.stuck;
        fault("a line job did not end", std::string(j.name()) + " job");
        window->lineJobs()->stop();
    }
}

// The job's result against what its requests did: a job that says it succeeded had each of its
// requests answered in the end; a write reports every write the module carried out, and confirms
// none it was not echoed; a scan finds no station that is not on the line.
void SoakLane::judgeJob()
{
    if (!running)
        return;
    RunningJob &j = *running;
    const std::string what = std::string(j.name()) + " job of requests #" +
                             std::to_string(j.firstRecord + 1) + " on";
    std::vector<const Record *> sent;
    for (std::size_t i = j.firstRecord; i < records.size(); ++i) {
        if (records[i].job)
            sent.push_back(&records[i]);
    }
    const auto *apply = dynamic_cast<const Config::ApplyJob *>(j.settings.get());
    const bool failed = j.settings && j.settings->failure().has_value();
    const bool succeeded =
        j.completed && !failed && !(apply && (apply->partial() || apply->backupRefused()));
    const std::string ending = succeeded                                  ? "done"
                               : window->lineJobs()->connectionLost() ? "connection lost"
                               : j.stopped                            ? "stopped"
                                                                      : "failed";
    ++tally.jobs[std::string(j.name()) + " " + ending];

    const auto isWrite = [](const ByteArray &request) {
        const std::uint8_t function = request.size() > 1 ? request[1] : 0;
        return function == Device::Function::WriteSingle ||
               function == Device::Function::WriteMultiple;
    };
    if (j.settings && succeeded) {
        std::map<ByteArray, bool> lastAnswered;
        for (std::size_t n = 0; n < sent.size(); ++n) {
            // A write without its echo is done once the read right after it was answered.
            const bool readBack = isWrite(sent[n]->exchange.request) && n + 1 < sent.size() &&
                                  !isWrite(sent[n + 1]->exchange.request) && sent[n + 1]->jobAnswer;
            lastAnswered[sent[n]->exchange.request] = sent[n]->jobAnswer || readBack;
        }
        for (const auto &[request, answered] : lastAnswered) {
            if (answered)
                continue;
            ++tally.wrong;
            fault("a failure reported as success",
                  what + " " + hexText(request) + ": the job says done, the request got no answer");
        }
    }
    if (apply) {
        std::map<ByteArray, bool> carried;
        std::map<ByteArray, bool> echoed;
        for (const Record *r : sent) {
            if (!isWrite(r->exchange.request))
                continue;
            carried[r->exchange.request] |= r->carriedOut == true;
            echoed[r->exchange.request] |= r->jobAnswer;
        }
        const auto count = [](const std::map<ByteArray, bool> &m) {
            return std::count_if(m.begin(), m.end(), [](const auto &e) { return e.second; });
        };
        long touched = 0;
        long confirmed = 0;
        for (const Config::WriteRow &row : apply->rows()) {
            touched += row.touched() ? 1 : 0;
            confirmed += row.sent == Config::WriteRow::Sent::Written ? 1 : 0;
        }
        if (count(carried) > touched) {
            ++tally.wrong;
            fault("a write the result does not report",
                  what + ": the module carried out " + std::to_string(count(carried)) +
                      " writes, the result reports " + std::to_string(touched) + " as sent");
        }
        if (confirmed > count(echoed)) {
            ++tally.wrong;
            fault("a write confirmed without its echo",
                  what + ": " + std::to_string(confirmed) + " rows confirmed, " +
                      std::to_string(count(echoed)) + " writes echoed");
        }
    }
    if (j.settings && j.heldAfter)
        checkResult(j, what);
    if (j.scan) {
        for (const Scan::Station &station : j.scan->stations()) {
            if (station.kind != Scan::Station::Kind::Found || station.address == 1)
                continue;
            ++tally.wrong;
            fault("a station the line does not have",
                  what + ": found station " + std::to_string(station.address));
        }
    }
    running.reset();
}

// Every row and value of a save's, a compare's or a write's result against what the module holds
// after the job, where its registers are known: a result says what the module holds, or that it
// cannot tell.
void SoakLane::checkResult(const RunningJob &j, const std::string &what)
{
    const ModuleModel &held = *j.heldAfter;
    int told = 0;
    const auto check = [&](const Config::Setting &setting, int station,
                           const std::optional<QString> &says, const QString &row) {
        const std::optional<QString> holds = held.shown(setting, station);
        if (!says || says->isEmpty() || !holds)
            return;
        ++told;
        if (*holds == *says)
            return;
        ++tally.falseResults;
        ++tally.wrong;
        fault("a job's result the module's registers contradict",
              what + " " + setting.name.toStdString() + " (" + row.toStdString() +
                  "): the result says " + says->toStdString() + ", the module holds " +
                  holds->toStdString());
    };
    if (const auto *apply = dynamic_cast<const Config::ApplyJob *>(j.settings.get())) {
        for (const Config::WriteRow &row : apply->rows()) {
            if (row.sent == Config::WriteRow::Sent::Unconfirmed) {
                ++tally.echoesLost;
                tally.echoesReadBack += row.after.isEmpty() ? 0 : 1;
            }
            std::optional<QString> says;
            switch (row.sent) {
            case Config::WriteRow::Sent::Unchanged:
            case Config::WriteRow::Sent::NotReached:
            case Config::WriteRow::Sent::Refused:
                says = row.before;
                break;
            case Config::WriteRow::Sent::Unconfirmed: // nothing when it may have changed
                says = row.after;
                break;
            case Config::WriteRow::Sent::Written: // echoed: the file's value, if not read back
                says = row.after.isEmpty() ? row.file : row.after;
                break;
            }
            check(*row.setting, row.station, says, row.result());
        }
    } else if (const auto *compare = dynamic_cast<const Config::CompareJob *>(j.settings.get())) {
        for (const Config::CompareRow &row : compare->rows())
            check(*row.setting, row.station, row.module, QStringLiteral("compared"));
    } else if (const auto *save = dynamic_cast<const Config::SaveJob *>(j.settings.get())) {
        for (const Config::SavedStation &station : save->stations())
            for (const Config::SettingValue &value : station.values)
                check(*value.setting, station.station, value.value, QStringLiteral("saved"));
    }
    if (told > 0) {
        ++tally.jobsChecked;
        tally.resultsChecked += told;
    }
}

void SoakLane::poll(bool issueMore)
{
    // Labels have no change signal, so they are read on every poll, before the phase does anything
    // that could add a new record.
    observeAll();
    switch (phase) {
    case Phase::Idle:
        if (!issueMore)
            return;
        // The order of these tests matters: a used-up episode is replaced without repairing its
        // port, and a lost port or a wrong rate is dealt with before anything new is sent. Each
        // takes the whole turn, so clicks start on a later poll.
        if (requestsLeft <= 0) {
            startEpisode();
        } else if (window->oComm->PortLost()) {
            // The gateway closed the connection: the user closes and opens the port again.
            if (!openAt(windowRate)) {
                ++tally.openFailures;
                fault("the port did not open again", "after the gateway closed the connection");
                requestsLeft = 0;
            }
        } else if (windowRate != simRate && mismatchLeft == 0) {
            // The user finds the right rate at last, or follows the module's reset.
            if (!openAt(simRate)) {
                ++tally.openFailures;
                fault("the port did not open", "at " + std::to_string(simRate));
                requestsLeft = 0;
            }
        } else if (std::exchange(jobFirst, false) || between(0, 9) == 0) {
            // A job sends many requests: one turn in ten keeps most of them clicks.
            startJob();
        } else {
            beginGroup();
        }
        return;
    case Phase::Job:
        pollJob(issueMore);
        return;
    case Phase::Clicking:
        if (clock.elapsed() < nextClickAt)
            return;
        // The rest of the group is clicked whether or not the earlier request is finished.
        // Settling begins with the last click, so the group is judged as a whole.
        click(plan.front(), false);
        plan.pop_front();
        if (plan.empty())
            phase = Phase::Settling;
        else
            nextClickAt = clock.elapsed() + between(0, 600);
        return;
    case Phase::Settling:
        settle();
        return;
    }
}

bool SoakLane::busy() const
{
    // Lets the caller go on polling after it stops asking for more, until the current group or job
    // has been judged.
    return phase != Phase::Idle;
}

void SoakLane::finish()
{
    if (phase != Phase::Idle) {
        // The final form of judgeGroup waits for nothing more, so requests missing from the log
        // are reported now. If the window is not at rest they are left unjudged, because their
        // exchanges are still open.
        if (windowIdle() && judgeGroup(true)) {
            judgeJob();
            phase = Phase::Idle;
        } else {
            ++tally.stuck;
            fault("the window did not come to rest", "when the run ended");
        }
    }
    finishEpisode();
}
