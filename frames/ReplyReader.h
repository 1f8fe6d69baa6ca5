#pragma once

#include "platform/ByteArray.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Where a reply ends, the same for every reader of the line (kt40ctl's blocking link, the
// window's line jobs): at the length its request implies, however it comes in pieces and whatever
// the port (a gateway passes a reply on in bursts). A reply that has not begun is waited for until
// its start is due; one that has begun, until it is whole or its whole reply is due. Only bytes
// whose length nothing tells (neither the request's function nor an exception form: garbage) end
// at a pause of the quiet time.
//
// A whole frame with a good CRC that answers another request, then a pause of a frame's end
// (3.5 characters, at least 2 ms): the module was still busy with an earlier request, and the
// answer to this one may come as late after it. It is dropped, and the start is waited for anew
// (at most MaxRestarts times, so a talking line cannot hold the reader). Past that, or for a
// reader that does not restart, such a frame is the reply.
//
// The reader only decides; the caller reads the line and waits. Ticks are the clock seam's
// milliseconds, so blocking and event-driven readers keep the rule to the tick.
namespace Frames
{

class ReplyReader
{
public:
    static constexpr int MaxRestarts = 3;

    struct Timing {
        std::uint32_t startDue = 0; // tick by which the reply must have begun
        int restartMs = 0;          // the start's wait after another request's answer
        std::optional<int> quietMs; // the pause that ends bytes of no known length
        int wholeMs = 0;            // after startDue, until a reply begun in time is due whole
        int frameEndMs = 2;         // the pause after a whole frame of another request
        bool restarts = true;       // false: another request's answer is not waited past
        // A read's echo, 00 and FF bytes before the reply are kept apart (before()), not taken
        // for its start.
        bool keepsBytesBefore = false;
    };

    // One read that brought bytes of the reply: its tick and how many.
    struct Piece {
        std::uint32_t at = 0;
        std::size_t size = 0;
        bool operator==(const Piece &) const = default;
    };

    // A line job's request (kt40ctl's jobs and the window's): the reply must begin startMs after
    // the request has crossed the wire (its wire time to the nearest ms from `sending`, or the
    // time the write took when that was longer), and be whole its own wire time and quietMs
    // (an adapter's or a gateway's delay) later. A scan's probe (settleAfterSilence false) does
    // not wait past another request's answer: a late answer there names its own station. A
    // listen (nothing sent) reads the answer request would have, from `sending` on.
    static Timing forJob(const ByteArray &request, int bitsPerCharacter, int baud,
                         std::uint32_t sending, std::uint32_t sent, int startMs, int quietMs,
                         bool settleAfterSilence, bool listening = false,
                         bool keepsBytesBefore = false);
    // The pause that ends a line job's bytes of no known length; the delay a whole reply may have.
    static int jobQuietMs(int bitsPerCharacter, int baud);
    // 3.5 characters (4, rounded up), at least 2 ms.
    static int frameEndMs(int bitsPerCharacter, int baud);
    // Time on the wire of `bytes` characters, rounded up.
    static int wireMs(std::size_t bytes, int bitsPerCharacter, int baud);

    ReplyReader(ByteArray request, const Timing &timing, std::uint32_t now);

    // Bytes to read now at the most: the reply ends at the length its request implies, and what
    // follows is no part of it. 0 when the reply is whole.
    std::size_t room() const;
    void add(const std::uint8_t *bytes, std::size_t n, std::uint32_t now);
    // After a read that brought nothing: how long to wait for more bytes; 0 or less when the
    // reply is over. An answer to another request followed by a frame's end is moved to
    // dropped() instead (the start is then waited for anew, and the caller reads again).
    std::int64_t msLeft(std::uint32_t now);

    const ByteArray &reply() const { return received; }
    // The reads of reply(), in order.
    const std::vector<Piece> &pieces() const { return replyPieces; }
    // With keepsBytesBefore: the echo, 00 and FF bytes that came before the reply.
    const ByteArray &before() const { return beforeReply; }
    const ByteArray &dropped() const { return droppedFrame; }
    void clearDropped() { droppedFrame.clear(); }

private:
    static std::int64_t since(std::uint32_t tick, std::uint32_t now);
    bool lengthKnown() const;
    void keepApartWhatIsNoReply();
    void moveBefore(std::size_t n);

    ByteArray request;
    Timing timing;
    ByteArray received;
    ByteArray droppedFrame;
    std::vector<Piece> replyPieces;
    ByteArray beforeReply;
    std::uint32_t lastByte = 0;
    int restartCount = 0;
};

} // namespace Frames
