/*
 * Judges received bytes against the request that waits for them. replyLength derives the normal
 * length from the request alone, expectedLength switches to the exception length once the function
 * byte shows one, and replyFit checks the finished frame step by step and returns the first
 * mismatch. No state is kept between calls, so the caller passes the same request throughout an
 * exchange.
 */
#include "frames/ReplyFit.h"

#include "frames/FrameCodec.h"

#include <QCoreApplication>
#include <cstdint>
#include <limits>

namespace Frames
{

namespace
{

constexpr std::uint8_t ReadHolding = 0x03;
constexpr std::uint8_t ReadInput = 0x04;
constexpr std::uint8_t WriteSingle = 0x06;
constexpr std::uint8_t WriteMultiple = 0x10;
constexpr std::uint8_t ExceptionBit = 0x80;
constexpr std::size_t ExceptionLength = 5;
constexpr std::size_t EchoLength = 8;
constexpr std::uint8_t Broadcast = 0x00;

// High byte first: 01 02 gives 258. The caller makes sure that high + 1 lies inside the frame.
int word(const ByteArray &frame, std::size_t high)
{
    return frame[high] * 256 + frame[high + 1];
}

// CheckCRC takes a 16-bit count, so a longer frame is refused before the cast could change its
// size.
bool crcChecks(const ByteArray &frame)
{
    return frame.size() >= 3 &&
           frame.size() <= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()) &&
           CheckCRC(frame, static_cast<std::int16_t>(frame.size()));
}

} // namespace

std::optional<std::size_t> replyLength(const ByteArray &request)
{
    // Station, function, register, quantity or value: 6 bytes before the CRC.
    if (request.size() < 6)
        return std::nullopt;
    switch (request[1]) {
    case ReadHolding:
    case ReadInput:
        // Quantity 00 0A gives 5 + 20 = 25 bytes, and replyFit then wants a byte count of 20.
        return 5 + 2 * static_cast<std::size_t>(word(request, 4));
    case WriteSingle:
    case WriteMultiple:
        return EchoLength;
    default:
        return std::nullopt;
    }
}

std::optional<std::size_t> expectedLength(const ByteArray &request, const ByteArray &received)
{
    if (received.size() < 2)
        return std::nullopt;
    if ((received[1] & ExceptionBit) != 0)
        return ExceptionLength;
    return replyLength(request);
}

Fit replyFit(const ByteArray &request, const ByteArray &reply)
{
    const std::optional<std::size_t> length = replyLength(request);
    if (!length)
        return Fit::NoRequest;
    if (reply.size() < ExceptionLength)
        return Fit::Incomplete;
    // Comes before the station and function checks, so that a damaged byte is not reported as
    // another station's reply.
    if (!crcChecks(reply))
        return Fit::BadCrc;
    if (request[0] != Broadcast && reply[0] != request[0])
        return Fit::WrongStation;
    const std::uint8_t function = request[1];
    // A request 03 is declined with 83; the plain comparison below would call that a wrong
    // function.
    if (reply[1] == (function | ExceptionBit))
        return reply.size() == ExceptionLength ? Fit::Exception : Fit::WrongLength;
    if (reply[1] != function)
        return Fit::WrongFunction;
    // Past this check an echo has its 8 bytes, so the register and quantity words can be read.
    if (reply.size() != *length)
        return Fit::WrongLength;
    switch (function) {
    case ReadHolding:
    case ReadInput:
        return reply[2] == *length - 5 ? Fit::Fits : Fit::WrongLength;
    case WriteMultiple:
        // The echo names the registers written and how many.
        return word(reply, 2) == word(request, 2) && word(reply, 4) == word(request, 4)
                   ? Fit::Fits
                   : Fit::WrongLength;
    // For 06 the echoed register must match; the value is not compared.
    default:
        return word(reply, 2) == word(request, 2) ? Fit::Fits : Fit::WrongLength;
    }
}

const char *fitText(Fit fit)
{
    switch (fit) {
    case Fit::Fits:
        return QT_TRANSLATE_NOOP("Frames", "fits");
    case Fit::Exception:
        return QT_TRANSLATE_NOOP("Frames", "exception");
    case Fit::Incomplete:
        return QT_TRANSLATE_NOOP("Frames", "incomplete");
    case Fit::BadCrc:
        return QT_TRANSLATE_NOOP("Frames", "wrong CRC");
    case Fit::WrongStation:
        return QT_TRANSLATE_NOOP("Frames", "wrong station");
    case Fit::WrongFunction:
        return QT_TRANSLATE_NOOP("Frames", "wrong function");
    case Fit::WrongLength:
        return QT_TRANSLATE_NOOP("Frames", "wrong length");
    case Fit::NoRequest:
        return QT_TRANSLATE_NOOP("Frames", "unknown request");
    }
    return "";
}

QString fitTextTranslated(Fit fit)
{
    // The context must stay the one fitText marks its strings with, or their translations are not
    // found.
    return QCoreApplication::translate("Frames", fitText(fit));
}

bool answersAnotherRequest(const ByteArray &request, const ByteArray &received)
{
    return received.size() >= ShortestReply &&
           CheckCRC(received, static_cast<std::int16_t>(received.size())) &&
           !isAnswer(replyFit(request, received));
}

} // namespace Frames
