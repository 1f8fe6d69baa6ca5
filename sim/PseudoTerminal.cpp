/*
 * Creates a pseudo-terminal, sets its device to raw bytes and publishes it under a symbolic link.
 * open() takes the master, the observer and the link in that order, since each needs the one
 * before. If a step fails, the descriptors already opened stay in the members until the destructor
 * closes them. Data is read from the master, while the peer's settings are read through the
 * observer.
 */
#include "PseudoTerminal.h"

#include "SpecialFile.h"

// termios2 shows any baud rate as a number; it cannot be mixed with <termios.h>.
#include <asm/termbits.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// The link goes first, while the descriptors still hold the device name. Once they are closed the
// system may give that name to another terminal, and the comparison in removeLink() could then
// match a stranger's link.
PseudoTerminal::~PseudoTerminal()
{
    removeLink();
    if (observer >= 0)
        ::close(observer);
    if (master >= 0)
        ::close(master);
}

bool PseudoTerminal::open(const std::string &linkPath, std::string &error)
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        error = SpecialFile::systemError("posix_openpt");
        return false;
    }
    // The device cannot be opened until it is unlocked, so this has to come before the observer's
    // open.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = SpecialFile::systemError("grantpt/unlockpt");
        return false;
    }
    char name[PATH_MAX] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        error = SpecialFile::systemError("ptsname");
        return false;
    }
    device = name;
    observer = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (observer < 0) {
        error = SpecialFile::systemError("open " + device);
        return false;
    }
    // Raw bytes both ways until the peer sets its own modes: no echo, no line editing, no
    // translation of line ends.
    termios2 t{};
    if (::ioctl(observer, TCGETS2, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::ioctl(observer, TCSETS2, &t);
    }

    struct stat existing = {};
    // lstat looks at the link itself, so a link whose device is gone still counts as a link and
    // can be replaced.
    if (::lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        error = linkPath + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    if (!SpecialFile::placeAt(
            linkPath, "symlink",
            [this](const char *name) { return ::symlink(device.c_str(), name); }, error))
        return false;
    // Set only on success, so that removeLink() does nothing after a failed open.
    link = linkPath;
    return true;
}

void PseudoTerminal::removeLink()
{
    if (link.empty())
        return;
    char target[PATH_MAX] = {};
    // readlink adds no terminating zero; the length it returns marks the end of the target.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    // A later simulator may have taken the path over; its link stays.
    if (n > 0 && device == std::string(target, static_cast<std::size_t>(n)))
        ::unlink(link.c_str());
    link.clear();
}

std::optional<PseudoTerminal::PeerLine> PseudoTerminal::peerLine() const
{
    termios2 t{};
    if (observer < 0 || ::ioctl(observer, TCGETS2, &t) != 0)
        return std::nullopt;
    return PeerLine{static_cast<unsigned>(t.c_ospeed), (t.c_cflag & CSTOPB) != 0};
}

ssize_t PseudoTerminal::read(std::uint8_t *buffer, std::size_t size)
{
    // The master is non-blocking: with nothing to read this returns -1 with errno EAGAIN.
    return ::read(master, buffer, size);
}
