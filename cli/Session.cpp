#include "cli/Session.h"

#include "config/ApplyFile.h"
#include "cli/ExitCode.h"
#include "cli/MasterLink.h"
#include "device/RegisterMap.h"
#include "frames/FrameCodec.h"
#include "frames/ReplyFit.h"
#include "frames/SearchProbe.h"
#include "live/ChannelSample.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>

namespace Ctl
{

using Device::Action;
using Device::Button;
using Device::Control;

namespace
{

const char *commandName(Command command)
{
    switch (command) {
    case Command::Read:
        return "read";
    case Command::Write:
        return "write";
    case Command::Raw:
        return "raw";
    case Command::Reset:
        return "reset";
    case Command::Restart:
        return "restart";
    case Command::Search:
        return "search";
    case Command::Watch:
        return "watch";
    case Command::Apply:
        return "apply";
    case Command::Scan:
        return "scan";
    case Command::Help:
        return "help";
    }
    return "";
}

const QString ResetNote =
    QStringLiteral("the module accepts the reset only within 2 s of its power-up");

// How long watch may take to see a stop asked while it waits for the next sample.
constexpr std::int64_t StopCheckMs = 100;

std::optional<QString> textFor(const std::vector<Action> &actions, Control control)
{
    for (const Action &action : actions)
        if (action.kind == Action::Kind::SetText && action.control == control)
            return action.text;
    return std::nullopt;
}

// The channel value settings ch1..ch4, by channel position.
const Setting *channelValue(const Setting &setting)
{
    constexpr Control boxes[] = {Control::CH1, Control::CH2, Control::CH3, Control::CH4};
    for (const Control box : boxes)
        if (setting.shown == box)
            return &setting;
    return nullptr;
}

// Pads text to a column of `width` terminal cells; CJK and full-width characters take two.
QString column(const QString &text, int width)
{
    int cells = 0;
    for (const QChar c : text)
        cells += c.unicode() >= 0x2E80 && c.unicode() <= 0xFFEF ? 2 : 1;
    return text + QString(std::max(0, width - cells), QLatin1Char(' '));
}

} // namespace

Session::Session(const Invocation &invocation, MasterLink &link, const Clock &clock, int port,
                 const QString &portName, QTextStream &out, QTextStream &err)
    : inv(invocation), link(link), clock(clock), port(port), portName(portName), out(out), err(err)
{
}

int Session::run()
{
    json[QStringLiteral("command")] = QLatin1String(commandName(inv.command));
    switch (inv.command) {
    case Command::Read:
        return finish(read());
    case Command::Write:
        return finish(write());
    case Command::Raw:
        return finish(raw());
    case Command::Reset:
        return finish(reset());
    case Command::Restart:
        return finish(restart());
    case Command::Search:
        return finish(search());
    case Command::Watch:
        return watch();
    case Command::Apply:
        return finish(apply());
    case Command::Scan:
        return finish(scan());
    case Command::Help:
        out << helpText();
        return Done;
    }
    return Done;
}

bool Session::openLink()
{
    if (link.open(port, inv.line))
        return true;
    failWith(PortFailed, QStringLiteral("port %1 cannot be opened").arg(portName));
    return false;
}

Session::Reply Session::transact(const Request &request)
{
    Reply result{NoReply,
                 {},
                 QStringLiteral("no reply from station %1 on %2 within %3 ms")
                     .arg(request.frame.empty() ? 0 : request.frame[0])
                     .arg(portName)
                     .arg(inv.timeoutMs)};
    for (int attempt = 0; attempt <= inv.retries; ++attempt) {
        const Received received = link.exchange(request.frame, inv.timeoutMs);
        if (received.fit == Frames::Fit::Fits)
            return {Done, received.bytes, {}};
        if (received.fit == Frames::Fit::Exception)
            return {Exception, received.bytes,
                    QStringLiteral("station %1 answered with %2")
                        .arg(received.bytes[0])
                        .arg(exceptionText(exceptionCode(received.bytes).value_or(0)))};
        if (!received.bytes.empty()) {
            result.frame = received.bytes;
            result.error = misfitText(request.frame, received);
        }
    }
    return result;
}

QString Session::misfitText(const ByteArray &request, const Received &received) const
{
    const std::optional<std::size_t> length = Frames::expectedLength(request, received.bytes);
    const QString what =
        !length || received.bytes.size() < *length
            ? QStringLiteral("incomplete reply within %1 ms").arg(inv.timeoutMs)
            : QStringLiteral("reply with a ") + QLatin1String(Frames::fitText(received.fit));
    return what + QStringLiteral(": ") + GetHEXString(received.bytes);
}

Session::Reply Session::undecodable(const QString &what, const ByteArray &frame)
{
    return {NoReply, frame,
            QStringLiteral("the reply to %1 cannot be decoded: %2").arg(what, GetHEXString(frame))};
}

int Session::failWith(int exit, const QString &message)
{
    err << "kt40ctl: " << message << Qt::endl;
    json[QStringLiteral("error")] = message;
    return exit;
}

int Session::fail(const Reply &reply)
{
    if (reply.exit == Exception)
        json[QStringLiteral("exception")] = exceptionCode(reply.frame).value_or(0);
    return failWith(reply.exit, reply.error);
}

void Session::addValue(const QString &name, const QString &value)
{
    values[name] = value;
    lines << column(name, 12) + value;
}

int Session::finish(int exit)
{
    if (inv.json) {
        json[QStringLiteral("exit")] = exit;
        if (!values.isEmpty())
            json[QStringLiteral("values")] = values;
        out << QJsonDocument(json).toJson(QJsonDocument::Compact) << '\n';
    } else {
        for (const QString &line : lines)
            out << line << '\n';
    }
    out.flush();
    return exit;
}

std::optional<QString> Session::readSetting(const Setting &setting, int station, Reply &failure)
{
    const Reply reply = transact(readRequest(setting, station));
    if (reply.exit != Done) {
        failure = reply;
        return std::nullopt;
    }
    const std::optional<QString> value = shownValue(setting, reply.frame);
    if (!value)
        failure = undecodable(setting.name, reply.frame);
    return value;
}

std::optional<QString> Session::readBack(const Setting &setting, const Request &written,
                                         int station, Reply &failure)
{
    if (setting.shown != Control::fhGPRSaddr)
        return readSetting(setting, station, failure);
    // The module may answer at its new address at once, or only at the old one.
    const int newStation = shownAfterWrite(setting, written).value_or(QString()).toInt();
    std::optional<QString> value = readSetting(setting, newStation, failure);
    if (!value && failure.exit == NoReply)
        value = readSetting(setting, station, failure);
    return value;
}

int Session::read()
{
    std::vector<const Setting *> wanted;
    if (inv.names.isEmpty()) {
        for (const Setting &setting : settings())
            wanted.push_back(&setting);
    } else {
        for (const QString &name : inv.names)
            wanted.push_back(findSetting(name));
    }
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;

    // Two channel values or more come in one read of the four value registers.
    std::optional<Live::ChannelSample> sample;
    if (std::count_if(wanted.begin(), wanted.end(),
                      [](const Setting *s) { return channelValue(*s) != nullptr; }) > 1) {
        const Reply reply = transact(buttonRequest(Button::Command12, inv.address));
        if (reply.exit != Done)
            return fail(reply);
        sample = Live::readAllSample(reply.frame, inv.address, QLocale::c());
        if (sample->outcome != Live::Outcome::Answered)
            return fail(undecodable(QStringLiteral("ch1-ch4"), reply.frame));
    }
    for (const Setting *setting : wanted) {
        if (sample && channelValue(*setting)) {
            addValue(setting->name, sample->shown[static_cast<std::size_t>(setting->channel)]);
            continue;
        }
        Reply failure;
        const std::optional<QString> value = readSetting(*setting, inv.address, failure);
        if (!value)
            return fail(failure);
        addValue(setting->name, *value);
    }
    return Done;
}

int Session::write()
{
    const Setting &setting = *findSetting(inv.name);
    const WriteRequest request = writeRequest(setting, inv.value, inv.address);
    if (!request.request)
        return failWith(BadInput, request.error);
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;
    const Reply reply = transact(*request.request);
    if (reply.exit != Done)
        return fail(reply);
    Reply failure;
    const std::optional<QString> held = readBack(setting, *request.request, inv.address, failure);
    if (!held)
        return fail(failure);
    addValue(setting.name, *held);
    const QString written = shownAfterWrite(setting, *request.request).value_or(inv.value);
    if (*held != written)
        return failWith(
            Differs, QStringLiteral("%1 reads back %2, not %3").arg(setting.name, *held, written));
    return Done;
}

int Session::raw()
{
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;
    const QString ch = QStringLiteral(".ch%1").arg(inv.channel + 1);
    const Setting &type = *findSetting(QStringLiteral("type") + ch);
    Reply failure;
    const std::optional<QString> typeText = readSetting(type, inv.address, failure);
    if (!typeText)
        return fail(failure);
    const int typePosition =
        static_cast<int>(Device::listEntries(Control::Analog_type1).indexOf(*typeText));
    const Request request = buttonRequest(Button::Command52, inv.address, inv.channel);
    const Reply reply = transact(request);
    if (reply.exit != Done)
        return fail(reply);
    const std::vector<Action> actions = decodeReply(request, reply.frame, typePosition);
    const std::optional<QString> rawText = textFor(actions, Control::CH_data16BitSU);
    const std::optional<QString> reading = textFor(actions, Control::MAV);
    if (!rawText || !reading)
        return fail(undecodable(QStringLiteral("raw") + ch, reply.frame));
    addValue(QStringLiteral("raw") + ch, *rawText);
    addValue(type.name, *typeText);
    addValue(QStringLiteral("reading") + ch, *reading);
    return Done;
}

int Session::reset()
{
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;
    json[QStringLiteral("note")] = ResetNote;
    const Request request = buttonRequest(Button::Command13, inv.address);
    const Reply reply = transact(request);
    if (reply.exit != Done) {
        Reply noted = reply;
        noted.error += QStringLiteral(" (") + ResetNote + QLatin1Char(')');
        return fail(noted);
    }
    std::optional<QString> confirmation;
    for (const Action &action : decodeReply(request, reply.frame))
        if (action.kind == Action::Kind::ShowMessage)
            confirmation = action.text;
    if (!confirmation)
        return fail({NoReply, reply.frame,
                     QStringLiteral("reset not confirmed: the module answered %1 (%2)")
                         .arg(GetHEXString(reply.frame), ResetNote)});
    addValue(QStringLiteral("reset"), *confirmation);
    lines << QStringLiteral("note: ") + ResetNote;
    return Done;
}

int Session::restart()
{
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;
    const Reply reply = transact(buttonRequest(Button::Command59, inv.address));
    if (reply.exit != Done)
        return fail(reply);
    addValue(QStringLiteral("restart"), QStringLiteral("sent"));
    return Done;
}

int Session::search()
{
    const ByteArray probe = Search::probeFrame();
    const std::vector<std::int32_t> rates =
        initArr_Long(QString::fromLatin1(Search::rateList())).value_or(std::vector<std::int32_t>{});
    const int first = port > 0 ? port : 1;
    const int last = port > 0 ? port : Search::LastPort;
    for (int p = first; p <= last; ++p) {
        const std::vector<std::int32_t> tried =
            link.ratesMatter(p) ? rates : std::vector<std::int32_t>{Search::OneRate};
        for (const std::int32_t rate : tried) {
            LineSettings line = inv.line;
            line.baud = rate;
            if (!link.open(p, line))
                break; // the window's search moves on to the next port
            const Received reply = link.exchange(probe, Search::replyWaitMs(rate, probe.size()));
            link.close();
            if (!Frames::isAnswer(reply.fit))
                continue;
            const QString name = port > 0 ? portName : QStringLiteral("COM%1").arg(p);
            addValue(QStringLiteral("port"), name);
            addValue(QStringLiteral("baud"), QString::number(rate));
            return Done;
        }
    }
    return failWith(NoReply,
                    port > 0
                        ? QStringLiteral("no module answered on %1").arg(portName)
                        : QStringLiteral("no module answered on COM1-COM%1").arg(Search::LastPort));
}

bool Session::waitUntil(std::uint32_t start, std::int64_t due)
{
    // In short pauses: a stop asked meanwhile ends the wait within StopCheckMs.
    for (;;) {
        if (stopRequested())
            return false;
        const std::int64_t left = due - static_cast<std::uint32_t>(clock.tickCount() - start);
        if (left <= 0)
            return true;
        link.pause(static_cast<int>(std::min(left, StopCheckMs)));
    }
}

void Session::printSample(double elapsed, const Live::ChannelSample &sample)
{
    if (inv.json) {
        QJsonObject row{{QStringLiteral("command"), QStringLiteral("watch")},
                        {QStringLiteral("station"), inv.address},
                        {QStringLiteral("elapsed_s"), elapsed},
                        {QStringLiteral("status"), Live::statusText(sample)}};
        QJsonObject channelValues;
        for (std::size_t i = 0; i < sample.shown.size(); ++i)
            channelValues[QStringLiteral("ch%1").arg(i + 1)] = sample.shown[i];
        row[QStringLiteral("values")] = channelValues;
        out << QJsonDocument(row).toJson(QJsonDocument::Compact) << Qt::endl;
    } else {
        out << column(QString::number(elapsed, 'f', 3), 11);
        for (const QString &shown : sample.shown)
            out << column(shown, 8);
        out << Live::statusText(sample) << Qt::endl;
    }
}

int Session::watch()
{
    QFile csv(inv.csvPath);
    if (!inv.csvPath.isEmpty() &&
        !csv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return finish(failWith(BadInput, QStringLiteral("--csv: %1 cannot be written (%2)")
                                             .arg(inv.csvPath, csv.errorString())));
    if (!openLink())
        return finish(PortFailed);
    json[QStringLiteral("station")] = inv.address;
    // A row that does not reach the file stops the watch: a record with holes is no record.
    const auto record = [&csv](const QString &row) {
        return !csv.isOpen() || (csv.write((row + QLatin1Char('\n')).toUtf8()) >= 0 && csv.flush());
    };
    bool recorded = record(Live::csvHeader());
    if (!inv.json)
        out << column(QStringLiteral("elapsed_s"), 11) << column(QStringLiteral("ch1"), 8)
            << column(QStringLiteral("ch2"), 8) << column(QStringLiteral("ch3"), 8)
            << column(QStringLiteral("ch4"), 8) << "status" << Qt::endl;

    const Request request = buttonRequest(Button::Command12, inv.address);
    const auto intervalMs = static_cast<std::int64_t>(inv.intervalSeconds * 1000.0 + 0.5);
    const std::uint32_t start = clock.tickCount();
    const int lateBefore = link.lateReplies();
    int sent = 0;
    int answered = 0;
    int exceptions = 0;
    for (int n = 0; recorded && (inv.count == 0 || n < inv.count); ++n) {
        if (!waitUntil(start, n * intervalMs))
            break;
        link.settle(); // the sample's time is when it goes out
        const double elapsed = static_cast<std::uint32_t>(clock.tickCount() - start) / 1000.0;
        const Reply reply = transact(request);
        ++sent;
        // Bytes that are no answer to this request show no value ("wrong reply", "crc").
        const Live::ChannelSample sample = Live::readAllSample(
            reply.frame.empty() ? std::nullopt : std::optional<ByteArray>(reply.frame),
            inv.address, QLocale::c());
        answered += sample.outcome == Live::Outcome::Answered ? 1 : 0;
        exceptions += sample.outcome == Live::Outcome::Exception ? 1 : 0;
        recorded = record(Live::csvRow(QDateTime::currentDateTime(), elapsed, inv.address, sample));
        printSample(elapsed, sample);
    }
    // A reply to the last sample that comes late is counted too.
    link.settle();
    const int late = link.lateReplies() - lateBefore;
    const int missing = sent - answered;
    json[QStringLiteral("sent")] = sent;
    json[QStringLiteral("answered")] = answered;
    json[QStringLiteral("missing")] = missing;
    json[QStringLiteral("late")] = late;
    lines << QStringLiteral("summary: sent %1, answered %2, missing %3, late %4")
                 .arg(sent)
                 .arg(answered)
                 .arg(missing)
                 .arg(late);
    if (!recorded)
        return finish(failWith(BadInput, QStringLiteral("--csv: %1 cannot be written (%2); "
                                                        "watch stopped")
                                             .arg(inv.csvPath, csv.errorString())));
    // Exit 3 only when every missing sample was an exception reply.
    if (missing > 0)
        return finish(failWith(exceptions == missing ? Exception : NoReply,
                               QStringLiteral("%1 of %2 samples missing").arg(missing).arg(sent)));
    return finish(Done);
}

int Session::apply()
{
    const ApplyPlan plan = readApplyFile(inv.file, inv.address);
    if (!plan.errors.isEmpty()) {
        for (const QString &error : plan.errors)
            err << "kt40ctl: " << error << Qt::endl;
        json[QStringLiteral("error")] = plan.errors.join(QLatin1Char('\n'));
        return BadInput;
    }
    if (std::all_of(plan.stations.begin(), plan.stations.end(),
                    [](const ApplyStation &station) { return station.entries.empty(); }))
        return failWith(BadInput,
                        inv.file + QStringLiteral(": nothing to apply (no setting in it)"));
    if (!openLink())
        return PortFailed;
    QJsonArray results;
    int differences = 0;
    lines << column(QStringLiteral("station"), 9) + column(QStringLiteral("name"), 12) +
                 column(QStringLiteral("written"), 10) + column(QStringLiteral("read"), 10) +
                 QStringLiteral("result");
    const auto check = [&](const ApplyEntry &entry, int station, const QString &readBack) {
        const QString expected =
            shownAfterWrite(*entry.setting, entry.request).value_or(entry.value);
        const bool same = expected == readBack;
        differences += same ? 0 : 1;
        results.append(QJsonObject{{QStringLiteral("station"), station},
                                   {QStringLiteral("name"), entry.setting->name},
                                   {QStringLiteral("line"), entry.line},
                                   {QStringLiteral("written"), expected},
                                   {QStringLiteral("read"), readBack},
                                   {QStringLiteral("same"), same}});
        lines << column(QString::number(station), 9) + column(entry.setting->name, 12) +
                     column(expected, 10) + column(readBack, 10) +
                     (same ? QStringLiteral("ok") : QStringLiteral("DIFFERS"));
    };
    const auto finishWith = [&](int exit) {
        json[QStringLiteral("results")] = results;
        json[QStringLiteral("differences")] = differences;
        return exit;
    };
    for (const ApplyStation &station : plan.stations) {
        // A new station address is written last: the module may answer at it at once.
        std::vector<const ApplyEntry *> entries;
        const ApplyEntry *addressEntry = nullptr;
        for (const ApplyEntry &entry : station.entries) {
            if (entry.setting->shown == Control::fhGPRSaddr)
                addressEntry = &entry;
            else
                entries.push_back(&entry);
        }
        for (const ApplyEntry *entry : entries) {
            const Reply reply = transact(entry->request);
            if (reply.exit != Done)
                return finishWith(fail(reply));
        }
        for (const ApplyEntry *entry : entries) {
            Reply failure;
            const auto value = readSetting(*entry->setting, station.station, failure);
            if (!value)
                return finishWith(fail(failure));
            check(*entry, station.station, *value);
        }
        if (!addressEntry)
            continue;
        const Reply reply = transact(addressEntry->request);
        if (reply.exit != Done)
            return finishWith(fail(reply));
        Reply failure;
        const std::optional<QString> value =
            readBack(*addressEntry->setting, addressEntry->request, station.station, failure);
        if (!value)
            return finishWith(fail(failure));
        check(*addressEntry, station.station, *value);
    }
    if (differences > 0)
        return finishWith(
            failWith(Differs, QStringLiteral("%1 setting(s) read back differ").arg(differences)));
    return finishWith(Done);
}

} // namespace Ctl
