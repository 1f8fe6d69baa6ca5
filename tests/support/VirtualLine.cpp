/*
 * Scheduled bytes wait in a time-ordered list, and moving the clock through advanceTo() delivers
 * them to the fake port when their time comes. Both waits go through it, so timers and arrivals
 * share one timeline.
 */
#include "VirtualLine.h"

#include <algorithm>

void VirtualLine::arriveAt(std::int64_t at, int port, const ByteArray &bytes)
{
    // upper_bound places a new arrival after those of the same time, so pieces keep the order they
    // were given in.
    const auto later = std::upper_bound(arrivals.begin(), arrivals.end(), at,
                                        [](std::int64_t t, const Arrival &a) { return t < a.at; });
    arrivals.insert(later, Arrival{at, port, bytes});
    advanceTo(clock.now()); // due now: there at once
}

void VirtualLine::answerWith(std::function<std::vector<Piece>(const ByteArray &)> answer)
{
    serial.setResponder([this, answer](int port, const ByteArray &request) {
        for (const Piece &piece : answer(request))
            arriveAt(clock.now() + piece.delayMs, port, piece.bytes);
    });
}

void VirtualLine::advanceTo(std::int64_t target)
{
    while (!arrivals.empty() && arrivals.front().at <= target) {
        // Copied and removed first, because timers run by the clock, or a wake from feed(), may
        // add arrivals to the list.
        const Arrival next = arrivals.front();
        arrivals.erase(arrivals.begin());
        if (next.at > clock.now())
            clock.advance(next.at - clock.now());
        serial.feed(next.port, next.bytes);
    }
    if (target > clock.now())
        clock.advance(target - clock.now());
}

void VirtualLine::waitForInput(int, int ms)
{
    ++waits;
    const std::int64_t until = clock.now() + std::max(ms, 0);
    // With an arrival at 40 and a wait from 0 to 100, the clock stops at 40.
    if (!arrivals.empty() && arrivals.front().at <= until)
        advanceTo(arrivals.front().at);
    else
        advanceTo(until);
}

void VirtualLine::sleepFor(int ms)
{
    ++waits;
    advanceTo(clock.now() + std::max(ms, 0));
}
