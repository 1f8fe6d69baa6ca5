#pragma once

#include "device/Controls.h"
#include "platform/ByteArray.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The soak's judge of one exchange: what the main window showed for a request against what the
// simulator's log says went back on the line for that very request. The window may show only
// the decode of a reply that fits the request and came before the window gave up on it, and
// otherwise nothing: never a value from another request, a late reply or an older value.
namespace ReplyOracle
{

// The window's give-up time for a request at the line's rate: wire time of the longest
// exchange, the serial object's poll, its quiet time, its poll again, the reply timer and a
// margin. Then it settles for settleMs() while late bytes may still come.
int giveUpMs(int rate);
int settleMs();

// A reply is taken as on time when it arrives this much before the give-up, and as late when
// it arrives this much after it; in between the window may do either.
inline constexpr int OnTimeMarginMs = 200;
inline constexpr int LateMarginMs = 150;

enum class Fit { Normal, Exception, None };
// Whether reply answers request: its CRC, the station (any for a request to 00), the function or
// its exception form, the length and byte count the request implies (the 8-byte echo of the
// register for 06, of register and quantity for 10).
Fit fit(const ByteArray &request, const ByteArray &reply);

// How the soak writes a list's chosen position, "#3", and no choice, "#-1".
QString positionText(int position);
// " ", "", "---" (the raw value's unit before a reading) and "#-1" show nothing.
bool isBlank(const QString &shown);

// Every control of the window a request can clear or a reply can show into.
const std::vector<Device::Control> &allControls();
// The controls a button's request clears or its reply shows into.
std::vector<Device::Control> controlsOf(Device::Button button);

// What the window must show for reply under the pending code, by the device's own decoders;
// analogPosition is the input type list's position, which the raw readings' units follow.
struct Expected {
    std::map<Device::Control, QString> values;
    QStringList messages;
};
Expected expected(int code, const ByteArray &reply, int analogPosition);

// What the window did for one request, from the moment it went out until the next request
// went out or the window came to rest.
struct Exchange {
    Device::Button button = Device::Button::Command8;
    int code = 0;
    ByteArray request;
    std::vector<Device::Control> cleared;      // by the click, before the request went out
    std::map<Device::Control, QString> atSend; // every control right after sending
    std::vector<std::pair<Device::Control, QString>> shown; // every change after that
    QStringList messages;                                   // message boxes shown meanwhile
    int analogPosition = -1;
    int giveUpMs = 0;
    bool timingUnsure = false; // the event loop was held up while it ran
};

// What the simulator did with that request.
struct SimReply {
    QString silence;                // nothing went out, and why
    std::optional<ByteArray> bytes; // all that went out, when the log shows all of it
    std::size_t length = 0;
    int pieces = 0;
    std::optional<double> arrivalMs; // when the last piece reached the window, after the request
    bool afterNextRequest = false;   // it reached the window after its next request went out
    QString describe() const;
};

enum class Outcome { Decoded, Exception, Refused, NoReply, Late, Missed };

struct Problem {
    enum class Kind { Wrong, Stale, Lost };
    Kind kind = Kind::Wrong;
    std::optional<Device::Control> control;
    QString shown;
    const char *reason = ""; // a short name of the rule it breaks, for counting
    std::string text;
};

struct Verdict {
    Outcome outcome = Outcome::NoReply;
    bool decodable = false; // the window was allowed to decode the reply
    Expected expected;
    std::vector<Problem> problems;
};

Verdict judge(const Exchange &exchange, const SimReply &reply);

const char *outcomeText(Outcome outcome);

} // namespace ReplyOracle
