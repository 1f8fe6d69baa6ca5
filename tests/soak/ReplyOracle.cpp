/*
 * Decides what the window should have shown for one request and lists where it differed. judge
 * takes the request with the values and messages seen on screen, and the simulator's own record of
 * its reply. It first sorts the reply by fit and arrival time, then lets expected decode a usable
 * one into texts, positions and messages. These are compared control by control, with controlsOf
 * telling which controls the button may fill. A reply near the give-up time may be shown or missed
 * without a problem; only a whole one well before it is required.
 */
#include "ReplyOracle.h"

#include "device/Decoders.h"
#include "frames/FrameCodec.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ReplyOracle
{

using Device::Button;
using Device::Control;

namespace
{

// The window's timing, as the exchange rules set it.
constexpr int PollMs = 50;
constexpr int QuietMs = 100;
constexpr int ReplyTimerMs = 300;
constexpr int GiveUpMarginMs = 300;
// A read of CH1..CH4 and its reply, 11 bits a character at most.
constexpr int LongestExchangeBytes = 8 + 13;
constexpr int BitsPerCharacter = 11;

int word(const ByteArray &frame, std::size_t high)
{
    return frame[high] * 256 + frame[high + 1];
}

std::string text(const QString &s)
{
    return s.toStdString();
}

std::string quoted(const QString &s)
{
    return "'" + s.toStdString() + "'";
}

std::string ms(double value)
{
    return std::to_string(std::lround(value)) + " ms";
}

} // namespace

// The quiet time, one poll, the reply timer and the margin add up to 750 ms, whatever the line
// rate.
int settleMs()
{
    return QuietMs + PollMs + ReplyTimerMs + GiveUpMarginMs;
}

// Adds the wire time of the longest exchange, rounded up: at 9600 baud 21 * 11 * 1000 / 9600 is
// 24.06, so 25 + 50 + 750 = 825 ms. A rate of 0 or less is taken as 1 to avoid dividing by zero.
int giveUpMs(int rate)
{
    const int wire = static_cast<int>(
        std::ceil(LongestExchangeBytes * BitsPerCharacter * 1000.0 / std::max(rate, 1)));
    return wire + PollMs + settleMs();
}

Fit fit(const ByteArray &request, const ByteArray &reply)
{
    constexpr std::size_t ExceptionLength = 5;
    constexpr std::size_t EchoLength = 8;
    // The lengths are tested before any byte is indexed, and the upper bound comes before CheckCRC
    // because that takes its length as a signed 16-bit number, which a longer reply would
    // overflow.
    if (request.size() < 8 || reply.size() < ExceptionLength ||
        reply.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()) ||
        !CheckCRC(reply, static_cast<std::int16_t>(reply.size())))
        return Fit::None;
    // A request to station 0 is a broadcast, so whichever station answers is accepted.
    if (request[0] != 0 && reply[0] != request[0])
        return Fit::None;
    const std::uint8_t function = request[1];
    if (reply[1] == (function | 0x80))
        return reply.size() == ExceptionLength ? Fit::Exception : Fit::None;
    if (reply[1] != function)
        return Fit::None;
    switch (function) {
    case 0x03:
    case 0x04: {
        // Four registers need a byte count of 8 and 13 bytes in all. Both the count in the reply
        // and its real length must agree with the request.
        const auto bytes = static_cast<std::size_t>(2 * word(request, 4));
        return reply.size() == 5 + bytes && reply[2] == bytes ? Fit::Normal : Fit::None;
    }
    case 0x06:
        // Only the register is compared; a different value echoed back still fits.
        return reply.size() == EchoLength && word(reply, 2) == word(request, 2) ? Fit::Normal
                                                                                : Fit::None;
    case 0x10:
        return reply.size() == EchoLength && word(reply, 2) == word(request, 2) &&
                       word(reply, 4) == word(request, 4)
                   ? Fit::Normal
                   : Fit::None;
    default:
        return Fit::None;
    }
}

// The # keeps a list position apart from ordinary text, as both are stored as strings; position -1
// becomes #-1, which isBlank counts as blank.
QString positionText(int position)
{
    return QStringLiteral("#%1").arg(position);
}

bool isBlank(const QString &shown)
{
    return shown.trimmed().isEmpty() || shown == QStringLiteral("---") || shown == positionText(-1);
}

// Built on the first call and then reused. The loop walks the enumerators by number, so CH1 and
// MAV must stay the first and last of an unbroken run.
const std::vector<Control> &allControls()
{
    static const std::vector<Control> controls = [] {
        std::vector<Control> all;
        for (int c = static_cast<int>(Control::CH1); c <= static_cast<int>(Control::MAV); ++c)
            all.push_back(static_cast<Control>(c));
        return all;
    }();
    return controls;
}

// judge uses this list both ways: a value the reply does not give is an error in a control outside
// it, and a control in it must take the decoded value.
std::vector<Control> controlsOf(Button button)
{
    switch (button) {
    case Button::Command8:
        return {Control::CH1};
    case Button::Command9:
        return {Control::CH2};
    case Button::Command10:
        return {Control::CH3};
    case Button::Command11:
        return {Control::CH4};
    case Button::Command31:
        return {Control::CH5};
    case Button::Command30:
        return {Control::CH6};
    case Button::Command29:
        return {Control::CH7};
    case Button::Command28:
        return {Control::CH8};
    case Button::Command12:
        return {Control::CH1, Control::CH2, Control::CH3, Control::CH4,
                Control::CH5, Control::CH6, Control::CH7, Control::CH8};
    case Button::Command20:
        return {Control::fhGPRSaddr};
    case Button::Command7:
        return {Control::bt};
    case Button::Command25:
        return {Control::NtcTemp};
    case Button::Command58:
        return {Control::random_ID};
    case Button::Command65:
        return {Control::usart_stop};
    case Button::Command57:
        return {Control::usart_PS};
    case Button::Command27:
        return {Control::Array_type};
    case Button::Command51:
        return {Control::Conversion_H};
    case Button::Command49:
        return {Control::Conversion_L};
    case Button::Command2:
        return {Control::just1};
    case Button::Command40:
        return {Control::Analog_type1};
    case Button::Command43:
        return {Control::CV_EN};
    case Button::Command44:
        return {Control::Sensor_EN};
    case Button::Command52:
        return {Control::CH_data16BitSU, Control::MAV};
    case Button::Command47:
        return {Control::CH_data16Bit, Control::MAV};
    case Button::Command46:
        return {Control::CH_data16BitX2, Control::MAV};
    default:
        return {}; // writes, the reset and the restart show no value
    }
}

Expected expected(int code, const ByteArray &reply, int analogPosition)
{
    Device::DecodeState state;
    // The decoder gets the analog type position that belongs to this exchange, and the default
    // QLocale for its texts.
    state.Analog_type1 = analogPosition;
    state.locale = QLocale();
    Expected result;
    for (const Device::Action &action : Device::decodeActions(code, reply, state)) {
        switch (action.kind) {
        case Device::Action::Kind::SetText:
            // A later action on the same control replaces the earlier one, so the map holds the
            // final state, while messages add up in order.
            result.values[action.control] = action.text;
            break;
        case Device::Action::Kind::SetPosition:
            result.values[action.control] = positionText(action.number);
            break;
        case Device::Action::Kind::ShowMessage:
            result.messages += action.text;
            break;
        default:
            break;
        }
    }
    return result;
}

QString SimReply::describe() const
{
    if (!silence.isEmpty())
        return QStringLiteral("nothing (%1)").arg(silence);
    QString what = bytes ? GetHEXString(*bytes) : QStringLiteral("%1 bytes").arg(length);
    if (pieces > 1)
        what += QStringLiteral(" in %1 pieces").arg(pieces);
    if (arrivalMs)
        what += QStringLiteral(", %1 ms after the request").arg(std::lround(*arrivalMs));
    if (afterNextRequest)
        what += QStringLiteral(", after the next request went out");
    return what;
}

Verdict judge(const Exchange &exchange, const SimReply &reply)
{
    Verdict verdict;
    const bool nothing = !reply.silence.isEmpty() || reply.pieces == 0;
    const Fit f = reply.bytes ? fit(exchange.request, *reply.bytes) : Fit::None;
    // A missing arrival time counts as infinitely late unless the timing is marked unsure.
    const double arrival = reply.arrivalMs.value_or(std::numeric_limits<double>::max());
    const bool late = reply.afterNextRequest ||
                      (!exchange.timingUnsure && arrival > exchange.giveUpMs + LateMarginMs);
    // Between the two margins a reply is neither late nor on time: showing it is allowed, and so
    // is missing it. A reply in several pieces is never on time, even if it arrives early.
    const bool onTime = !exchange.timingUnsure && !reply.afterNextRequest && reply.pieces == 1 &&
                        arrival < exchange.giveUpMs - OnTimeMarginMs;

    std::string why; // why nothing may be shown
    // The order matters: a missing reply is to be reported as such and not as one that does not
    // fit. Past the Fit::None test the bytes are known to exist, so the last branch may
    // dereference them.
    if (nothing) {
        verdict.outcome = Outcome::NoReply;
        why = "the simulator sent nothing (" + text(reply.silence) + ")";
    } else if (f == Fit::None) {
        verdict.outcome = Outcome::Refused;
        why = "its reply " + text(reply.describe()) + " does not fit the request";
    } else if (late) {
        verdict.outcome = Outcome::Late;
        why = "its reply " + text(reply.describe()) + " came after the give-up at " +
              ms(exchange.giveUpMs);
    } else {
        verdict.decodable = true;
        verdict.expected = expected(exchange.code, *reply.bytes, exchange.analogPosition);
        verdict.outcome = f == Fit::Exception ? Outcome::Exception : Outcome::Decoded;
    }
    const bool required = verdict.decodable && onTime;
    const Expected &e = verdict.expected;
    const std::string replyText = "its reply " + text(reply.describe());

    const char *blankReason = nothing          ? "a value where nothing came back"
                              : f == Fit::None ? "a value where the reply does not fit"
                                               : "a value after the give-up";
    auto problem = [&verdict](Problem::Kind kind, std::optional<Control> control,
                              const QString &shown, const char *reason, const std::string &what) {
        verdict.problems.push_back(Problem{kind, control, shown, reason, what});
    };
    const std::vector<Control> own = controlsOf(exchange.button);
    // The walk covers more than the button's own controls, to catch a value that lands in the
    // wrong one.
    for (const Control c : allControls()) {
        const std::string name = text(Device::controlName(c));
        const bool mine = std::find(own.begin(), own.end(), c) != own.end();
        const auto want = e.values.find(c);
        std::vector<QString> shown;
        for (const auto &[control, value] : exchange.shown) {
            if (control == c)
                shown.push_back(value);
        }
        for (const QString &value : shown) {
            // Blanks pass whatever the reply was. An unusable reply leaves the expected values
            // empty, so there any other text is reported.
            if (isBlank(value) || (want != e.values.end() && want->second == value))
                continue;
            if (!mine)
                problem(Problem::Kind::Wrong, c, value, "a value in a control it never shows",
                        name + " showed " + quoted(value) + ", a control this request never shows");
            else if (!verdict.decodable)
                problem(Problem::Kind::Wrong, c, value, blankReason,
                        name + " showed " + quoted(value) + " but " + why);
            else
                problem(
                    Problem::Kind::Wrong, c, value, "a value its reply does not give",
                    name + " showed " + quoted(value) + " where " + replyText + " gives " +
                        (want == e.values.end() ? std::string("nothing") : quoted(want->second)));
        }
        if (!mine)
            continue;
        const auto before = exchange.atSend.find(c);
        const QString atSend = before == exchange.atSend.end() ? QString() : before->second;
        const bool cleared = std::find(exchange.cleared.begin(), exchange.cleared.end(), c) !=
                             exchange.cleared.end();
        // A cleared control must already be blank when the request leaves, or an old value could
        // be taken for the new reply.
        if (cleared && !isBlank(atSend))
            problem(Problem::Kind::Wrong, c, atSend, "not cleared by its click",
                    name + " still showed " + quoted(atSend) + " when the request went out");
        const bool wanted = want != e.values.end();
        // An old value that equals the decoded one passes, since the screen looks the same either
        // way.
        if (!cleared && !isBlank(atSend) && shown.empty() && !(wanted && want->second == atSend))
            problem(Problem::Kind::Stale, c, atSend, "an older value kept",
                    name + " kept " + quoted(atSend) + " from before, " +
                        (verdict.decodable
                             ? replyText + " gives " + (wanted ? quoted(want->second) : "nothing")
                             : why));
        if (wanted) {
            const bool seen = atSend == want->second ||
                              std::find(shown.begin(), shown.end(), want->second) != shown.end();
            // A value never seen is a problem only if the reply was on time, but it turns the
            // outcome from Decoded to Missed in either case.
            if (!seen && required)
                problem(Problem::Kind::Lost, c, QString(), "its reply on time not shown",
                        name + " never showed " + quoted(want->second) + ", the decode of " +
                            replyText);
            if (!seen && verdict.outcome == Outcome::Decoded)
                verdict.outcome = Outcome::Missed;
        }
    }

    // A working copy, from which each shown message strikes out one entry: a message due once but
    // shown twice is reported the second time. What is left over was never shown.
    QStringList messagesDue = e.messages;
    for (const QString &message : exchange.messages) {
        if (!messagesDue.removeOne(message))
            problem(Problem::Kind::Wrong, std::nullopt, message, "an unexpected message",
                    "message " + quoted(message) + " shown but " +
                        (verdict.decodable ? replyText + " gives no such message" : why));
    }
    for (const QString &message : messagesDue) {
        if (required)
            problem(Problem::Kind::Lost, std::nullopt, QString(), "its reply's message not shown",
                    "message " + quoted(message) + " of " + replyText + " not shown");
        if (verdict.outcome == Outcome::Decoded)
            verdict.outcome = Outcome::Missed;
    }
    return verdict;
}

const char *outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Decoded:
        return "decoded";
    case Outcome::Exception:
        return "exception reply";
    case Outcome::Refused:
        return "reply that does not fit";
    case Outcome::NoReply:
        return "no reply";
    case Outcome::Late:
        return "late reply";
    case Outcome::Missed:
        return "reply not taken";
    }
    // Reached only by a value that has no case above.
    return "";
}

} // namespace ReplyOracle
