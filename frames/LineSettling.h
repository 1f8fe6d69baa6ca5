#pragma once

#include "frames/ReplyFit.h"

#include <cstddef>
#include <cstdint>

// The reading rule every reader of the line keeps (the window's line jobs, kt40ctl): after a
// give-up or a reply that does not fit, no request goes out until the line has been quiet for
// the settling time. Bytes that come meanwhile are a late answer to an exchange already over:
// they are counted and dropped, never taken. Ticks are the clock seam's milliseconds, so the
// rule runs the same in real and in virtual time.
namespace Frames
{

class LineSettling
{
public:
    // Whether the line settles after an exchange whose reply fit as fit: after a give-up or
    // bytes that are no answer. An exchange that skips settling after silence (a scan's probe)
    // skips it after a whole frame of another station too: its station byte tells it apart from
    // any later request's answer.
    static bool neededAfter(Fit fit, bool bytesCame, bool afterSilence);
    // An exchange was given up, or its reply did not fit: the line settles for ms of quiet.
    void begin(std::uint32_t now, int ms);
    // Bytes came while settling: the quiet starts again. True for the first bytes after a
    // give-up (one more late answer).
    bool bytesCame(std::uint32_t now);
    bool settling() const { return active; }
    // Milliseconds of quiet still needed; 0 when the line has settled (which ends settling).
    int msLeft(std::uint32_t now);
    // Give-ups after which bytes still came: answers that came late.
    int lateAnswers() const { return late; }
    // The line starts afresh (opened again): nothing to settle.
    void reset() { active = false; }

private:
    bool active = false;
    bool lateSeen = false;
    int settleMs = 0;
    std::uint32_t quietSince = 0;
    int late = 0;
};

} // namespace Frames
