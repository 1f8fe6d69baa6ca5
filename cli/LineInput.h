#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace Ctl
{

// Lines typed on a file descriptor (standard input), taken without waiting, so that a job keeps
// the line busy while it waits for the engineer's Enter.
class LineInput
{
public:
    explicit LineInput(int fd) : fd(fd) {}

    // The next whole line without its line break, or nullopt when none has come yet.
    std::optional<QString> take();
    // The input has ended (end of file) and every line was taken.
    bool ended() const { return atEnd && pending.isEmpty(); }

private:
    int fd;
    QByteArray pending;
    bool atEnd = false;
};

} // namespace Ctl
