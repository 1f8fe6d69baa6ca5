/*
 * Keeps a restartable quiet period on the line: begin arms it, bytesCame starts it over, and
 * msLeft both reports the remainder and ends it.
 */
#include "frames/LineSettling.h"

#include <algorithm>

namespace Frames
{

bool LineSettling::neededAfter(Fit fit, bool bytesCame, bool afterSilence)
{
    if (isAnswer(fit))
        return false;
    return afterSilence || (bytesCame && fit != Fit::WrongStation);
}

void LineSettling::begin(std::uint32_t now, int ms)
{
    active = true;
    lateSeen = false;
    settleMs = std::max(ms, 0);
    quietSince = now;
}

bool LineSettling::bytesCame(std::uint32_t now)
{
    if (!active)
        return false;
    quietSince = now;
    const bool first = !lateSeen;
    lateSeen = true;
    // Counts give-ups, not reads: three bursts during one settling add one.
    late += first ? 1 : 0;
    return first;
}

int LineSettling::msLeft(std::uint32_t now)
{
    if (!active)
        return 0;
    // Unsigned difference: the tick counter may wrap.
    const auto quiet = static_cast<std::int64_t>(static_cast<std::uint32_t>(now - quietSince));
    // With settleMs 50, a quiet of 30 leaves 20; with settleMs 0 the first call ends settling.
    if (quiet >= settleMs) {
        active = false;
        return 0;
    }
    return static_cast<int>(settleMs - quiet);
}

} // namespace Frames
