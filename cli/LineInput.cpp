/*
 * Drains whatever the descriptor has ready into a buffer and hands it out one line per call,
 * without waiting for more.
 */
#include "cli/LineInput.h"

#include <poll.h>
#include <unistd.h>

namespace Ctl
{

std::optional<QString> LineInput::take()
{
    while (!atEnd) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP)))
            break;
        char bytes[256];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n <= 0) {
            atEnd = true;
            break;
        }
        pending.append(bytes, static_cast<qsizetype>(n));
    }
    qsizetype end = pending.indexOf('\n');
    // Text without a line break at the end of input counts as a last line; remove() below clips
    // the one byte too many.
    if (end < 0 && atEnd && !pending.isEmpty())
        end = pending.size();
    if (end < 0)
        return std::nullopt;
    const QString line = QString::fromLocal8Bit(pending.left(end)).trimmed();
    pending.remove(0, end + 1);
    return line;
}

} // namespace Ctl
