/*
 * Runs one command against a port and reports it as text lines or as JSON. run() hooks the stop
 * check and the optional trace into the link and calls the command's method, which opens the link,
 * exchanges frames, in most cases through transact(), and gathers its result in the shared json,
 * values, statuses and lines. The method's exit code goes to finish(), which prints what was
 * gathered, so a command that fails midway still shows what it had. watch() differs: it prints its
 * samples as they come and calls finish() itself for the summary. openLink() must succeed before
 * transact() is used.
 */
#include "cli/Session.h"

#include "cli/Column.h"
#include "cli/ExitCode.h"
#include "cli/MasterLink.h"
#include "config/ApplyFile.h"
#include "config/QuotedText.h"
#include "config/ValueJson.h"
#include "device/AnalogReadings.h"
#include "device/RegisterMap.h"
#include "device/ValueText.h"
#include "frames/FrameCodec.h"
#include "frames/ReplyFit.h"
#include "frames/SearchProbe.h"
#include "live/ChannelSample.h"
#include "platform/Clock.h"
#include "platform/IsoTime.h"
#include "platform/NetworkSerialLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <utility>

namespace Ctl
{

using Device::Action;
using Device::Button;
using Device::Control;

namespace
{

// The name goes into the "command" field of the JSON. The switch has no default, so that a
// compiler can warn when a new Command has no name here.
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
    case Command::Save:
        return "save";
    case Command::Verify:
        return "verify";
    case Command::Scan:
        return "scan";
    case Command::Report:
        return "report";
    case Command::LoopCheck:
        return "loopcheck";
    case Command::LineTest:
        return "linetest";
    case Command::Help:
        return "help";
    }
    return "";
}

// Shown with an accepted reset and added to the error of one that was not, since the power-up is
// the usual thing to try next.
const QString ResetNote =
    QStringLiteral("the module accepts the reset only within 2 s of its power-up");

// How long watch may take to see a stop asked while it waits for the next sample.
constexpr std::int64_t StopCheckMs = 100;
// reset --wait: at most one try this often, so that a module that refuses at once is not
// hammered.
constexpr std::int64_t ResetTryEveryMs = 100;

// For texts that stand for a missing value, noValue() gives an entry with its own wording for the
// table; other texts are shown as they are.
QString tableValue(const QString &shown)
{
    const NoValue *no = noValue(shown);
    return no ? no->table : shown;
}

// Takes the first text that the decoded reply sets for the control. nullopt means the reply
// decoded without giving that control a text, which callers treat as undecodable.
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
    // Serves as a yes or no test in read(): the setting itself comes back if it shows one of these
    // four controls, else null.
    constexpr Control boxes[] = {Control::CH1, Control::CH2, Control::CH3, Control::CH4};
    for (const Control box : boxes)
        if (setting.shown == box)
            return &setting;
    return nullptr;
}

} // namespace

// Nothing is opened or sent here: run() sets the link's callbacks and each command opens the port
// after its own checks.
Session::Session(const Invocation &invocation, MasterLink &link, const Clock &clock, int port,
                 const QString &portName, QTextStream &out, QTextStream &err)
    : inv(invocation), link(link), clock(clock), port(port), portName(portName), out(out), err(err)
{
}

Session::~Session()
{
    // The trace writes to this session's stream and the stop check asks it; the link may
    // outlive it.
    link.setTrace({});
    link.setStopCheck({});
}

int Session::run()
{
    // The trace goes to the error stream, which keeps the JSON, table or CSV on the output stream
    // unmixed.
    if (inv.trace)
        traceTo(err);
    // The callback holds this session's address, so it has to be taken out again in the destructor
    // before the session is gone.
    link.setStopCheck([this] { return stopRequested(); });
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
        // Not wrapped in finish() like the others: watch() calls it on each of its own ways out,
        // and a second call would print the result twice.
        return watch();
    case Command::Apply:
        return finish(apply());
    case Command::Save:
        return finish(save());
    case Command::Verify:
        return finish(verify());
    case Command::Scan:
        return finish(scan());
    case Command::Report:
        return finish(report());
    case Command::LoopCheck:
        return finish(loopCheck());
    case Command::LineTest:
        return finish(lineTest());
    case Command::Help:
        // Help is printed directly and without finish(), so it stays plain text even when JSON was
        // asked for.
        out << helpText();
        return Done;
    }
    return Done;
}

// On failure the message is already printed and stored, so a caller just returns PortFailed.
// Calling failWith() again would report the same failure twice.
bool Session::openLink()
{
    if (link.open(port, inv.line))
        return true;
    failWith(PortFailed, QStringLiteral("port %1 cannot be opened").arg(portName) +
                             openFailureText());
    return false;
}

// Gives the text to append after "cannot be opened", starting with a colon, and stores a short
// fixed reason in the JSON for scripts. It asks the link about the port's last failure, so it
// belongs right after the failed open.
QString Session::openFailureText()
{
    using Reason = PortOpenFailure::Reason;
    const PortOpenFailure failure = link.openFailure(port);
    // A port given by its device path need not be named twice.
    const QString device = failure.device == portName ? QStringLiteral("it") : failure.device;
    QString reason;
    QString why;
    switch (failure.reason) {
    case Reason::Unknown:
        // Leaves before the JSON is touched: with no known cause there is no "reason" field and
        // nothing is appended.
        return {};
    case Reason::NotMapped:
        reason = QStringLiteral("not mapped");
        why = QStringLiteral("it is not mapped to a device; map it in the [Ports] section of "
                             "$XDG_CONFIG_HOME/kt40tool/kt40tool.ini, e.g. %1=/dev/ttyUSB0")
                  .arg(portName);
        break;
    case Reason::NoDevice:
        reason = QStringLiteral("no such device");
        why = device + QStringLiteral(" does not exist (is the adapter plugged in?)");
        break;
    case Reason::Permission:
        reason = QStringLiteral("permission");
        why = QStringLiteral("no permission to use ") + device;
        if (!failure.group.isEmpty())
            why += QStringLiteral(" (group %1)").arg(failure.group);
        // When the device's group is unknown or is root, the advice names dialout instead, so that
        // nobody is told to join root. arg() fills both places of %1 in the text.
        why += QStringLiteral("; add your user to group %1 (sudo usermod -aG %1 $USER) and log "
                              "in again")
                   .arg(failure.group.isEmpty() || failure.group == QLatin1String("root")
                            ? QStringLiteral("dialout")
                            : failure.group);
        break;
    case Reason::InUse:
        reason = QStringLiteral("in use");
        why = device + QStringLiteral(" is held by another program (the tool, another kt40ctl, "
                                      "a terminal program); close it first");
        break;
    case Reason::Other:
        reason = QStringLiteral("other");
        why = device + QStringLiteral(": ") + failure.detail;
        break;
    case Reason::Refused:
        reason = QStringLiteral("refused");
        // Uses failure.device and not the shortened device, because "the gateway it" would not
        // read when the port was given by its address.
        why = QStringLiteral("the gateway %1 refused the connection (is it running, is the port "
                             "right?)")
                  .arg(failure.device);
        break;
    case Reason::NoHost:
        reason = QStringLiteral("no such host");
        why = QStringLiteral("no host %1 is known (%2)").arg(failure.device, failure.detail);
        break;
    case Reason::NoAnswer:
        reason = QStringLiteral("no answer");
        why = QStringLiteral("the gateway %1 did not answer within the connect wait (%2 ms)")
                  .arg(failure.device, QString::number(NetworkSerialLibrary::ConnectTimeoutMs));
        break;
    }
    json[QStringLiteral("reason")] = reason;
    return QStringLiteral(": ") + why;
}

void Session::traceTo(QTextStream &stream)
{
    // The callback keeps a reference to the stream, so the stream must live until the trace is
    // cleared, which the destructor does.
    link.setTrace([this, &stream](Traffic traffic, const ByteArray &bytes, std::size_t total) {
        const char *what = traffic == Traffic::Sent       ? "sent: "
                           : traffic == Traffic::Received ? "received: "
                                                          : "dropped: ";
        stream << wallClock().toString(QStringLiteral("hh:mm:ss.zzz ")) << what
               << quotedBytes(bytes);
        // The link may hand over fewer bytes than there were; the line then ends with the full
        // count, so a shortened dump is not taken for a short frame.
        if (total > bytes.size())
            stream << " ... (" << total << " bytes)";
        stream << Qt::endl;
    });
}

QString Session::broadcastRefused()
{
    return QStringLiteral("station 0 is the broadcast address: every module on the line takes "
                          "the write and any of them may answer a read-back; give the module's "
                          "own --address, or --broadcast to send it to all, unconfirmed");
}

// True means that the request left and the connection held. Silence is no failure here, and there
// is one exchange without retries, as no reply could confirm it.
bool Session::sendUnconfirmed(const Request &request)
{
    // Modules may answer a broadcast, all at once: whatever comes is dropped as the line settles.
    const Received received = link.exchange(request.frame, inv.timeoutMs);
    link.settle();
    return received.sent && !received.lost;
}

// Sends a request until it gets a usable answer or the tries run out. Done and Exception carry the
// reply's frame, PortFailed means that the connection was lost, and NoReply may still carry the
// bytes of a reply that did not fit.
Session::Reply Session::transact(const Request &request, int timeoutMs)
{
    // Zero or less stands for the timeout given on the command line.
    if (timeoutMs <= 0)
        timeoutMs = inv.timeoutMs;
    // Starts as plain silence; the loop replaces the text only when bytes came that do not fit.
    // The station number is the first byte of the request.
    Reply result{NoReply,
                 {},
                 QStringLiteral("no reply from station %1 on %2 within %3 ms")
                     .arg(QString::number(request.frame.empty() ? 0 : request.frame[0]), portName,
                          QString::number(timeoutMs))};
    // The first try is not a retry: with 2 retries up to 3 exchanges are made, each with the full
    // timeout.
    for (int attempt = 0; attempt <= inv.retries; ++attempt) {
        const Received received = link.exchange(request.frame, timeoutMs);
        // A lost connection ends the loop at once, since further tries would go out on the same
        // dead link.
        if (received.lost) {
            json[QStringLiteral("reason")] = QStringLiteral("connection lost");
            return {PortFailed, {}, QStringLiteral("connection lost on %1").arg(portName)};
        }
        // Overwritten by each try, so after retries it is the time of the last request. watch()
        // dates its sample and counts its next interval from it.
        result.sentAt = received.sentAt;
        if (received.fit == Frames::Fit::Fits)
            return {Done, received.bytes, {}, received.sentAt};
        // An exception is a proper answer of the module that refuses the request, so it is handed
        // back and not retried.
        if (received.fit == Frames::Fit::Exception)
            return {Exception, received.bytes,
                    QStringLiteral("station %1 answered with %2")
                        .arg(received.bytes[0])
                        .arg(exceptionText(exceptionCode(received.bytes).value_or(0))),
                    received.sentAt};
        // The last reply with bytes is kept: if the first try brings garbage and the second
        // nothing, the error still shows the garbage instead of claiming silence.
        if (!received.bytes.empty()) {
            result.frame = received.bytes;
            result.error = misfitText(request.frame, received, timeoutMs);
        }
    }
    return result;
}

QString Session::misfitText(const ByteArray &request, const Received &received, int timeoutMs)
{
    const std::optional<std::size_t> length = Frames::expectedLength(request, received.bytes);
    // Judged by length first: with 7 bytes expected and 5 received the reply is called incomplete.
    // Only a reply of full length is named by what is wrong with it.
    const QString what =
        !length || received.bytes.size() < *length
            ? QStringLiteral("incomplete reply within %1 ms").arg(timeoutMs)
            : QStringLiteral("reply with a ") + QLatin1String(Frames::fitText(received.fit));
    return what + QStringLiteral(": ") + quotedBytes(received.bytes);
}

// For a reply that passed as fitting but whose content gives no value. It shares the exit code
// NoReply with silence and keeps the frame for the message.
Session::Reply Session::undecodable(const QString &what, const ByteArray &frame)
{
    return {NoReply, frame,
            QStringLiteral("the reply to %1 cannot be decoded: %2").arg(what, quotedBytes(frame))};
}

// Hands its exit code back so that a caller can report and return in one statement. The message
// goes out at once, ahead of what finish() prints, and a second call would replace the first one's
// JSON text.
int Session::failWith(int exit, const QString &message)
{
    err << "kt40ctl: " << message << Qt::endl;
    json[QStringLiteral("error")] = message;
    return exit;
}

int Session::fail(const Reply &reply)
{
    // The code is read from the frame, so a Reply with exit Exception must carry the frame that
    // the module sent.
    if (reply.exit == Exception)
        json[QStringLiteral("exception")] = exceptionCode(reply.frame).value_or(0);
    return failWith(reply.exit, reply.error);
}

// Records a value in both forms, since finish() prints only one of them. valueJson() may add a
// note on the value to statuses, which finish() shows under "status".
void Session::addValue(const QString &name, const QString &value)
{
    values[name] = valueJson(value, name, statuses);
    lines << column(name, 12) + tableValue(value);
}

// Call it once, as the last step of a command. In JSON mode the collected lines are not printed,
// so what a script needs must be in json, values or statuses.
int Session::finish(int exit)
{
    if (inv.json) {
        json[QStringLiteral("exit")] = exit;
        // An empty group is left out, so a command without values has no "values" field at all.
        if (!values.isEmpty())
            json[QStringLiteral("values")] = values;
        if (!statuses.isEmpty())
            json[QStringLiteral("status")] = statuses;
        out << QJsonDocument(json).toJson(QJsonDocument::Compact) << '\n';
    } else {
        for (const QString &line : lines)
            out << line << '\n';
    }
    out.flush();
    return exit;
}

// failure is filled only when nullopt is returned, either with the failed exchange or with a reply
// that cannot be decoded; after a value the caller must not look at it.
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
    // Other settings leave the module at its address, so a plain read does. Writing this one moves
    // the module to another station, and the rest of the method looks for it there.
    if (setting.shown != Control::fhGPRSaddr)
        return readSetting(setting, station, failure);
    // The module may answer at its new address at once, or only at the old one.
    const int newStation = shownAfterWrite(setting, written).value_or(QString()).toInt();
    std::optional<QString> value = readSetting(setting, newStation, failure);
    // The old address is tried only when the new one brought no usable reply. An exception or a
    // lost connection is reported as it is, and after the second read failure describes that one.
    if (!value && failure.exit == NoReply)
        value = readSetting(setting, station, failure);
    return value;
}

int Session::read()
{
    std::vector<const Setting *> wanted;
    if (inv.names.isEmpty()) {
        for (const Setting &setting : settings())
            if (!setting.allChannels) // shown by the channels' own settings
                wanted.push_back(&setting);
    } else {
        // The names must be known settings by now, as the pointers are used below without a test.
        for (const QString &name : inv.names)
            wanted.push_back(findSetting(name));
    }
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;

    // Two channel values or more come in one read of the four value registers.
    std::optional<Live::ChannelSample> sample;
    // A single channel value is read by its own request. For ch1 and ch3 together one shared
    // request is sent, so both values come from the same reply.
    if (std::count_if(wanted.begin(), wanted.end(),
                      [](const Setting *s) { return channelValue(*s) != nullptr; }) > 1) {
        const Reply reply = transact(buttonRequest(Button::Command12, inv.address));
        if (reply.exit != Done)
            return fail(reply);
        // The C locale keeps the decimal point a point whatever the user's language, so the table
        // and the JSON read the same everywhere.
        sample = Live::readAllSample(reply.frame, inv.address, QLocale::c());
        if (sample->outcome != Live::Outcome::Answered)
            return fail(undecodable(QStringLiteral("ch1-ch4"), reply.frame));
    }
    // Goes through the settings in the order asked for, taking channel values from the shared
    // sample without sending again.
    for (const Setting *setting : wanted) {
        if (sample && channelValue(*setting)) {
            addValue(setting->name, sample->shown[static_cast<std::size_t>(setting->channel)]);
            continue;
        }
        Reply failure;
        const std::optional<QString> value = readSetting(*setting, inv.address, failure);
        // The first failure ends the read, but values added before it are still printed by
        // finish().
        if (!value)
            return fail(failure);
        addValue(setting->name, *value);
    }
    return Done;
}

int Session::write()
{
    const Setting &setting = *findSetting(inv.name);
    // The value and the broadcast rule are checked before the port is opened, so a refused write
    // neither sends anything nor disturbs another user of the line.
    const WriteRequest request = writeRequest(setting, inv.value, inv.address);
    if (!request.request)
        return failWith(BadInput, request.error);
    if (inv.address == 0 && !inv.broadcast)
        return failWith(BadInput, broadcastRefused());
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;
    // The value in the form a read shows it, because the read-back below is compared as text. If
    // there is no such form, the user's own text is used.
    const QString written = shownAfterWrite(setting, *request.request).value_or(inv.value);
    json[QStringLiteral("written")] = QJsonObject{{setting.name, valueJson(written)}};
    // Set early so that each way out from here has the field; it turns true when the module has
    // answered the write.
    json[QStringLiteral("confirmed")] = false;
    // A broadcast is not read back, as several modules could answer at once. The command ends as
    // Done with "confirmed" still false.
    if (inv.address == 0) {
        if (!sendUnconfirmed(*request.request))
            return failWith(PortFailed, QStringLiteral("the write to station 0 could not be sent "
                                                       "on %1")
                                            .arg(portName));
        lines << column(setting.name, 12) + QStringLiteral("sent, not confirmed");
        return Done;
    }
    const Reply reply = transact(*request.request);
    if (reply.exit != Done)
        return fail(reply);
    // Stands for the module's reply to the write alone. A read-back that differs is reported
    // afterwards by the exit code Differs, with this field left true.
    json[QStringLiteral("confirmed")] = true;
    // One write can have more than one setting to read back. They are checked in turn, and the
    // first that fails or differs ends the command.
    for (const Setting *read : readsOf(setting)) {
        Reply failure;
        const std::optional<QString> held = readBack(*read, *request.request, inv.address, failure);
        if (!held)
            return fail(failure);
        // Added before the comparison, so the value the module really holds is shown even when it
        // is the wrong one.
        addValue(read->name, *held);
        if (*held != written)
            return failWith(Differs, QStringLiteral("%1 reads back %2, not %3")
                                         .arg(read->name, *held, written));
    }
    return Done;
}

int Session::raw()
{
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;
    const QString ch = QStringLiteral(".ch%1").arg(inv.channel + 1);
    // The input type is read first because decodeReply() needs its position in the type list to
    // turn the raw number into a reading.
    const Setting &type = *findSetting(QStringLiteral("type") + ch);
    Reply failure;
    const std::optional<QString> typeText = readSetting(type, inv.address, failure);
    if (!typeText)
        return fail(failure);
    // The module's type comes as text and is looked up in the list; a text that is not in it gives
    // -1.
    const int typePosition =
        static_cast<int>(Device::listEntries(Control::Analog_type1).indexOf(*typeText));
    const Request request = buttonRequest(Button::Command52, inv.address, inv.channel);
    const Reply reply = transact(request);
    if (reply.exit != Done)
        return fail(reply);
    const std::vector<Action> actions = decodeReply(request, reply.frame, typePosition);
    const std::optional<QString> rawText = textFor(actions, Control::CH_data16BitSU);
    const std::optional<QString> reading = textFor(actions, Control::MAV);
    // Both texts must be there: a raw number without its reading counts as an undecodable reply
    // and neither is shown.
    if (!rawText || !reading)
        return fail(undecodable(QStringLiteral("raw") + ch, reply.frame));
    addValue(QStringLiteral("raw") + ch, *rawText);
    addValue(type.name, *typeText);
    // The signal's number and its unit apart: "14.25mA".
    const QString unit =
        typeText->endsWith(QLatin1String("mA")) ? QStringLiteral("mA") : QStringLiteral("V");
    const QString name = QStringLiteral("reading") + ch;
    // The unit is cut off only if the reading ends with it, so "14.25mA" becomes 14.25 in the JSON
    // while other texts stay whole. The table line keeps the unit.
    values[name] = valueJson(reading->endsWith(unit) ? reading->chopped(unit.size()) : *reading,
                             name, statuses);
    values[QStringLiteral("unit") + ch] = unit;
    lines << column(name, 12) + tableValue(*reading);
    return Done;
}

// Without a wait the request gets one round of transact(); with one it is repeated until the
// module confirms or the time is up. The user switches the module on meanwhile, so that some try
// falls into its short window.
int Session::reset()
{
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;
    json[QStringLiteral("note")] = ResetNote;
    json[QStringLiteral("accepted")] = false;
    const Request request = buttonRequest(Button::Command13, inv.address);
    const bool waiting = inv.resetWaitSeconds > 0;
    // While waiting, a try gives up as soon as the search does, so that many tries fall within
    // the module's 2 s.
    const int tryTimeoutMs =
        waiting ? std::min(inv.timeoutMs,
                           Search::replyWaitMs(inv.line.baud, 2 * request.frame.size()))
                : inv.timeoutMs;
    // Adding 0.5 before the cut to whole milliseconds rounds to the nearest: 2.5 s gives 2500.5
    // and so 2500.
    const auto waitMs = static_cast<std::int64_t>(inv.resetWaitSeconds * 1000.0 + 0.5);
    if (waiting)
        err << "kt40ctl: sending the reset for up to " << inv.resetWaitSeconds
            << " s: power the module up now" << Qt::endl;
    const std::uint32_t start = clock.tickCount();
    Reply reply;
    int tries = 0;
    // There is no end condition: the loop is left by the break on a confirmed reset or by the
    // return once time is up. sentAt is taken anew for each round to space the tries.
    for (std::uint32_t sentAt = start;; sentAt = clock.tickCount()) {
        // Counts rounds of transact(), each of which may send the request several times when
        // retries are set.
        ++tries;
        reply = transact(request, tryTimeoutMs);
        // A fitting reply is not enough: the reset counts as accepted only if the decoded reply
        // shows a message. Otherwise the reply is turned into a NoReply failure that quotes its
        // bytes, and the loop goes on as after silence.
        if (reply.exit == Done) {
            const std::vector<Action> actions = decodeReply(request, reply.frame);
            if (std::any_of(actions.begin(), actions.end(), [](const Action &action) {
                    return action.kind == Action::Kind::ShowMessage;
                }))
                break;
            reply = {NoReply, reply.frame,
                     QStringLiteral("reset not confirmed: the module answered %1")
                         .arg(quotedBytes(reply.frame))};
        }
        if (waiting) {
            // The unsigned 32-bit difference stays right when the tick counter wraps: sent at
            // 0xFFFFFFF0 and now at 0x10 gives 32 ms.
            const auto since = static_cast<std::int64_t>(
                static_cast<std::uint32_t>(clock.tickCount() - sentAt));
            // Fills up the rest of the spacing: a module that refuses after 30 ms is asked again
            // 70 ms later, and a try that took 100 ms or more gets no pause.
            if (since < ResetTryEveryMs)
                link.pause(static_cast<int>(ResetTryEveryMs - since));
            link.settle(); // the next try goes out now, or not at all
        }
        // Tested after the try, so even the shortest wait sends the reset once.
        if (!waiting || static_cast<std::uint32_t>(clock.tickCount() - start) >= waitMs) {
            if (waiting) {
                reply.error = QStringLiteral("the reset was not accepted within %1 s (%2 tries); "
                                             "the last: %3")
                                  .arg(inv.resetWaitSeconds)
                                  .arg(tries)
                                  .arg(reply.error);
                json[QStringLiteral("tries")] = tries;
            }
            reply.error += QStringLiteral(" (") + ResetNote + QLatin1Char(')');
            // The exit code is that of the last try, so a module that refused with an exception is
            // told apart from one that stayed silent.
            return fail(reply);
        }
    }
    json[QStringLiteral("accepted")] = true;
    lines << column(QStringLiteral("reset"), 12) + QStringLiteral("accepted");
    if (waiting) {
        json[QStringLiteral("tries")] = tries;
        lines << column(QStringLiteral("tries"), 12) + QString::number(tries);
    }
    lines << QStringLiteral("note: ") + ResetNote;
    return Done;
}

int Session::restart()
{
    if (!openLink())
        return PortFailed;
    json[QStringLiteral("station")] = inv.address;
    json[QStringLiteral("accepted")] = false;
    const Reply reply = transact(buttonRequest(Button::Command59, inv.address));
    if (reply.exit != Done)
        return fail(reply);
    // Means that the module answered the request; whether it came up again afterwards is not
    // checked.
    json[QStringLiteral("accepted")] = true;
    lines << column(QStringLiteral("restart"), 12) + QStringLiteral("sent");
    return Done;
}

// Tries ports and rates one by one and ends at the first answer. It uses exchange() directly and
// so sends one probe for each rate, without the retries of transact().
int Session::search()
{
    const ByteArray probe = Search::probeFrame();
    const std::vector<std::int32_t> rates =
        initArr_Long(QString::fromLatin1(Search::rateList())).value_or(std::vector<std::int32_t>{});
    // A given port is searched alone; with port 0 or below all from 1 to Search::LastPort are
    // tried.
    const int first = port > 0 ? port : 1;
    const int last = port > 0 ? port : Search::LastPort;
    for (int p = first; p <= last; ++p) {
        // Where the rate makes no difference, one probe is enough, and trying the whole list would
        // only repeat it.
        const std::vector<std::int32_t> tried =
            link.ratesMatter(p) ? rates : std::vector<std::int32_t>{Search::OneRate};
        for (const std::int32_t rate : tried) {
            // A copy, so that just the baud rate changes and the parity and stop settings of the
            // command line hold for each probe.
            LineSettings line = inv.line;
            line.baud = rate;
            if (!link.open(p, line))
                break; // the window's search moves on to the next port
            const Received reply = link.exchange(probe, Search::replyWaitMs(rate, probe.size()));
            // Closed before the reply is judged, so the port is released on each path and the next
            // rate starts with a fresh open.
            link.close();
            if (!Frames::isAnswer(reply.fit))
                continue;
            const QString name = port > 0 ? portName : QStringLiteral("COM%1").arg(p);
            json[QStringLiteral("port")] = name;
            json[QStringLiteral("baud")] = static_cast<int>(rate);
            lines << column(QStringLiteral("port"), 12) + name;
            lines << column(QStringLiteral("baud"), 12) + QString::number(rate);
            return Done;
        }
    }
    return failWith(NoReply,
                    port > 0
                        ? QStringLiteral("no module answered on %1").arg(portName)
                        : QStringLiteral("no module answered on COM1-COM%1").arg(Search::LastPort));
}

// Waits until due milliseconds after start and returns false if a stop was asked. The stop is
// tested before the time, so it wins even when due is already past.
bool Session::waitUntil(std::uint32_t start, std::int64_t due)
{
    // In short pauses: a stop asked meanwhile ends the wait within StopCheckMs.
    for (;;) {
        if (stopRequested())
            return false;
        // The elapsed time is unsigned and survives a counter wrap, while the difference is signed
        // 64-bit: an overdue sample gives a negative rest and returns at once.
        const std::int64_t left = due - static_cast<std::uint32_t>(clock.tickCount() - start);
        if (left <= 0)
            return true;
        // With 250 ms left the pauses are 100, 100 and 50 ms, so the wait is not stretched to a
        // full step.
        link.pause(static_cast<int>(std::min(left, StopCheckMs)));
    }
}

// Prints one sample as a JSON object on its own line or as a table row. Qt::endl flushes each one,
// so a program reading the output gets samples as they are taken.
void Session::printSample(const QDateTime &time, double elapsed, const Live::ChannelSample &sample)
{
    if (inv.json) {
        const bool answered = sample.outcome == Live::Outcome::Answered;
        QJsonObject row{{QStringLiteral("command"), QStringLiteral("watch")},
                        {QStringLiteral("station"), inv.address},
                        {QStringLiteral("time"), isoTime(time, Qt::ISODateWithMs)},
                        {QStringLiteral("elapsed_s"), elapsed},
                        {QStringLiteral("answered"), answered}};
        QJsonObject channelValues;
        QJsonObject status;
        for (std::size_t i = 0; i < sample.shown.size(); ++i) {
            const QString name = QStringLiteral("ch%1").arg(i + 1);
            // The status of an unanswered sample is set after this call and so takes the place of
            // what valueJson() noted for the name.
            channelValues[name] = valueJson(sample.shown[i], name, status);
            // A sample without its reply: each value says what became of the request.
            if (!answered)
                status[name] = Live::statusText(sample);
        }
        row[QStringLiteral("values")] = channelValues;
        addStatus(row, status);
        out << QJsonDocument(row).toJson(QJsonDocument::Compact) << Qt::endl;
    } else {
        // The column widths are those of the heading printed in watch(); a change must be made in
        // both places.
        out << column(QString::number(elapsed, 'f', 3), 11);
        for (const QString &shown : sample.shown)
            out << column(tableValue(shown), 8);
        out << Live::statusText(sample) << Qt::endl;
    }
}

RecordFile::Existing Session::existing() const
{
    return inv.csvForce ? RecordFile::Existing::Replace : RecordFile::Existing::Refuse;
}

// An empty text means that the file may be written. One wording says that nothing was sent, so
// this must be called before the link is used.
QString Session::fileRefusal(const QString &path) const
{
    const RecordFile::Check target = RecordFile::check(path, existing());
    if (target.free())
        return {};
    return target.reason + (target.kind == RecordFile::Check::Kind::Exists
                                ? QStringLiteral("; give --force to replace it")
                                : QStringLiteral("; nothing was sent"));
}

QString Session::checkCsv(QFile &csv, bool &needsHeader) const
{
    // Asked with Refuse whatever the options say, because an existing file is no refusal yet: here
    // only a path that cannot be used ends the check, and --append and --force are weighed below.
    const RecordFile::Check target = RecordFile::check(inv.csvPath, RecordFile::Existing::Refuse);
    if (target.kind == RecordFile::Check::Kind::Refused)
        return QStringLiteral("--csv: ") + target.reason;
    // True when the file starts anew: it is missing, empty or to be replaced. An empty file
    // therefore needs neither --append nor --force.
    needsHeader = !csv.exists() || csv.size() == 0 || inv.csvForce;
    if (!needsHeader && !inv.csvAppend)
        return QStringLiteral("--csv: %1 exists; --append adds the rows to it, --force replaces it")
            .arg(inv.csvPath);
    if (!needsHeader) {
        // Rows are added only under the very header they belong to.
        if (!csv.open(QIODevice::ReadOnly))
            return QStringLiteral("--csv: %1 cannot be read (%2)")
                .arg(inv.csvPath, csv.errorString());
        // Trimming removes the line end, so a header ending in LF and one ending in CR LF both
        // match. The length limit keeps a file without line breaks from being read whole.
        const QString header = QString::fromUtf8(csv.readLine(4096)).trimmed();
        csv.close();
        if (header != Live::csvHeader())
            return QStringLiteral("--csv: %1 has another header (\"%2\"), not \"%3\"; --force "
                                  "replaces it")
                .arg(inv.csvPath, quotedText(header), Live::csvHeader());
    }
    return {};
}

int Session::watch()
{
    const bool csvOut = csvToStandardOutput(inv);
    QFile csv(inv.csvPath);
    // Standard output has no earlier content to look at, so it gets the header each time; for a
    // file checkCsv() decides.
    bool needsHeader = csvOut;
    if (!inv.csvPath.isEmpty() && !csvOut) {
        if (const QString error = checkCsv(csv, needsHeader); !error.isEmpty())
            return finish(failWith(BadInput, error));
    }
    if (!openLink())
        return finish(PortFailed);
    // Made or emptied only now: a port that does not open leaves the file as it was.
    QString csvError;
    if (!inv.csvPath.isEmpty() && !csvOut)
        csvError = RecordFile::openForAppending(csv, needsHeader);
    json[QStringLiteral("station")] = inv.address;
    // A row that does not reach the file stops the watch: a record with holes is no record.
    const auto record = [&](const QString &row) {
        // Three cases: a row to standard output, a row to the file, or no CSV at all, where
        // csvError stays empty and the row counts as recorded. Qt::endl flushes, so the stream's
        // status covers this very row.
        if (csvOut) {
            out << row << Qt::endl;
            return out.status() == QTextStream::Ok;
        }
        if (csv.isOpen())
            csvError = RecordFile::append(csv, (row + QLatin1Char('\n')).toUtf8());
        return csvError.isEmpty();
    };
    // A file has one time base, as the window's recording: elapsed_s counts on the wall clock
    // from its first row, rows appended included.
    std::optional<QDateTime> fileStart;
    // Only for rows added to an existing file: its first data row gives the zero of elapsed_s. If
    // that row has no valid time, fileStart stays empty and the first new sample sets it.
    if (csv.isOpen() && !needsHeader) {
        QFile existing(inv.csvPath);
        if (existing.open(QIODevice::ReadOnly)) {
            existing.readLine(4096); // the header
            const QDateTime first = Live::csvRowTime(QString::fromUtf8(existing.readLine(4096)));
            if (first.isValid())
                fileStart = first;
        }
    }
    // A file that could not be opened makes this false; the loop is then skipped without sending a
    // request, and the error is reported at the end.
    bool recorded = csvError.isEmpty() && (!needsHeader || record(Live::csvHeader()));
    if (!inv.json && !csvOut)
        out << column(QStringLiteral("elapsed_s"), 11) << column(QStringLiteral("ch1"), 8)
            << column(QStringLiteral("ch2"), 8) << column(QStringLiteral("ch3"), 8)
            << column(QStringLiteral("ch4"), 8) << "status" << Qt::endl;

    const Request request = buttonRequest(Button::Command12, inv.address);
    const auto intervalMs = static_cast<std::int64_t>(inv.intervalSeconds * 1000.0 + 0.5);
    const std::uint32_t start = clock.tickCount();
    // The link's counter runs on from before, so the watch reports the difference to this starting
    // value.
    const int lateBefore = link.lateReplies();
    int sent = 0;
    int answered = 0;
    int exceptions = 0;
    bool connectionLost = false;
    std::uint32_t lastSent = start;
    // A count of 0 runs until a stop, a lost connection or a failed row.
    for (int n = 0; recorded && (inv.count == 0 || n < inv.count); ++n) {
        // An interval after the last sample went out: after a stall, never at once to catch up.
        if (!waitUntil(lastSent, n > 0 ? intervalMs : 0))
            break;
        // Lets what is still arriving run out first, or a late reply to the previous sample could
        // pass for the answer to this one.
        link.settle();
        // Both clocks are read together here, which lets a tick time be turned into wall time:
        // settled at tick 5000 and sent at 5003 puts the sample 3 ms after wallSettled.
        const std::uint32_t settled = clock.tickCount();
        const QDateTime wallSettled = wallClock();
        const Reply reply = transact(request);
        // Leaves before sent is raised, so the sample cut off by the lost connection is not
        // counted as missing.
        if (reply.exit == PortFailed) {
            connectionLost = true;
            break;
        }
        // The sample's time is when its request went out, on the clock and on the wall.
        lastSent = reply.sentAt;
        // Counts from the start of this watch on the tick clock and is used for the printed row.
        // The CSV row gets its own elapsed time from fileStart.
        const double elapsed = static_cast<std::uint32_t>(lastSent - start) / 1000.0;
        const QDateTime wallSent =
            wallSettled.addMSecs(static_cast<std::uint32_t>(lastSent - settled));
        if (!fileStart)
            fileStart = wallSent;
        ++sent;
        // Bytes that are no answer to this request show no value ("wrong reply", "crc").
        const Live::ChannelSample sample = Live::readAllSample(
            reply.frame.empty() ? std::nullopt : std::optional<ByteArray>(reply.frame),
            inv.address, QLocale::c());
        answered += sample.outcome == Live::Outcome::Answered ? 1 : 0;
        exceptions += sample.outcome == Live::Outcome::Exception ? 1 : 0;
        // A failed write ends the loop at its next test, so the sample in hand is still printed
        // below.
        recorded = record(Live::csvRow(wallSent,
                                       static_cast<double>(fileStart->msecsTo(wallSent)) / 1000.0,
                                       inv.address, sample));
        if (!csvOut)
            printSample(wallSent, elapsed, sample);
    }
    // A reply to the last sample that comes late is counted too.
    link.settle();
    const int late = link.lateReplies() - lateBefore;
    // Exceptions and wrong replies are missing too, as only samples with the outcome Answered are
    // taken off.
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
    // The summary moves to the error stream, and exchange() leaves lines empty so that finish()
    // does not print it under the CSV rows.
    if (csvOut) {
        // Standard output holds the CSV alone.
        for (const QString &line : std::exchange(lines, {}))
            err << line << Qt::endl;
    }
    // The failures are ranked: an incomplete record comes first, then the lost connection, then
    // missing samples. The counts are in the JSON and the summary in each case.
    if (!recorded)
        return finish(failWith(WriteFailed,
                               (csvOut ? QStringLiteral("--csv: standard output cannot be written")
                                       : QStringLiteral("--csv: ") + csvError) +
                                   QStringLiteral("; watch stopped")));
    if (connectionLost)
        return finish(failWith(PortFailed, QStringLiteral("connection lost on %1; watch stopped")
                                               .arg(portName)));
    // Exit 3 only when every missing sample was an exception reply.
    if (missing > 0)
        return finish(failWith(exceptions == missing ? Exception : NoReply,
                               QStringLiteral("%1 of %2 samples missing").arg(missing).arg(sent)));
    // Also the end of a watch stopped by the user, if the samples taken so far were answered; one
    // stopped before its first sample has nothing missing and ends here too.
    return finish(Done);
}

} // namespace Ctl
