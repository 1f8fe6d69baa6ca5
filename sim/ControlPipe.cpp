#include "ControlPipe.h"

#include "SpecialFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ControlPipe::~ControlPipe()
{
    remove();
    if (fifo >= 0)
        ::close(fifo);
}

bool ControlPipe::open(const std::string &fifoPath, std::string &error)
{
    struct stat existing = {};
    if (::lstat(fifoPath.c_str(), &existing) == 0 && !S_ISFIFO(existing.st_mode)) {
        error = fifoPath + " exists and is not a FIFO; not replacing it";
        return false;
    }
    if (!SpecialFile::placeAt(
            fifoPath, "mkfifo", [](const char *name) { return ::mkfifo(name, 0600); }, error))
        return false;
    path = fifoPath;
    // Read and write: a FIFO with a writer of its own never reads as ended (Linux).
    fifo = ::open(fifoPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat own = {};
    if (fifo < 0 || ::fstat(fifo, &own) != 0) {
        error = SpecialFile::systemError("open " + fifoPath);
        ::unlink(fifoPath.c_str());
        path.clear();
        return false;
    }
    device = own.st_dev;
    inode = own.st_ino;
    return true;
}

void ControlPipe::remove()
{
    if (path.empty())
        return;
    // A later simulator may have taken the path over; its FIFO stays.
    struct stat there = {};
    if (::lstat(path.c_str(), &there) == 0 && there.st_dev == device && there.st_ino == inode)
        ::unlink(path.c_str());
    path.clear();
}

std::vector<std::string> ControlPipe::takeLines()
{
    // A bounded share at a time, so that a writer that never stops cannot hold up the line.
    char chunk[4096];
    for (int reads = 0; reads < 16;) {
        const ssize_t n = ::read(fifo, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EAGAIN: all read for now
        pending.append(chunk, static_cast<std::size_t>(n));
        ++reads;
    }
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = pending.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    pending.erase(0, from);
    if (pending.size() > MaxLine) {
        lines.push_back(pending);
        pending.clear();
    }
    return lines;
}
