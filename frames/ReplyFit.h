#pragma once

#include "platform/ByteArray.h"

#include <QString>
#include <cstddef>
#include <optional>

// Whether a received frame is the reply to the request that waits for it. One check for the
// window, the live view and kt40ctl, so that a value is only ever taken from its own reply.
namespace Frames
{

enum class Fit {
    Fits,          // the normal reply: station, function, length and byte count as requested
    Exception,     // the exception form of the request's function, 5 bytes
    Incomplete,    // fewer than the 5 bytes of the shortest reply
    BadCrc,        // the CRC does not check
    WrongStation,  // another station than the one asked (a request to 00 takes any)
    WrongFunction, // another function than the one asked, or its exception form
    WrongLength,   // the length or byte count (or the echoed register) does not fit the request
    NoRequest,     // the request is no frame the check knows (not 03, 04, 06 or 10, or too short)
};

// Fits and Exception are answers to the request; everything else decodes nothing.
constexpr bool isAnswer(Fit fit) { return fit == Fit::Fits || fit == Fit::Exception; }

// The shortest reply there is: an exception reply's 5 bytes.
inline constexpr std::size_t ShortestReply = 5;

// A whole frame with a good CRC that is no answer to request: the reply to an earlier request,
// which the module was still busy with when this one went out. Its answer to this one may come
// as late after it, so a reader that sees it followed by a pause drops it and waits anew.
bool answersAnotherRequest(const ByteArray &request, const ByteArray &received);

// Length of the normal reply to a request, CRC included: 03/04 5 + 2 x quantity, 06/10 the
// 8-byte echo; nullopt for a request the check does not know.
std::optional<std::size_t> replyLength(const ByteArray &request);

// Length of the reply that begins with `received` (at least the station and function bytes):
// the exception form's 5 bytes when the function has its top bit set, else replyLength.
// Tells a reader when to stop reading; nullopt while fewer than two bytes are in.
std::optional<std::size_t> expectedLength(const ByteArray &request, const ByteArray &received);

Fit replyFit(const ByteArray &request, const ByteArray &reply);

// "fits", "exception", "incomplete", "wrong CRC", "wrong station", "wrong function",
// "wrong length", "unknown request".
const char *fitText(Fit fit);
// The same in the language of the program (the window's; as written in kt40ctl).
QString fitTextTranslated(Fit fit);

} // namespace Frames
