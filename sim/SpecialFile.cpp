/*
 * Builds error texts from errno and puts a link or FIFO in place through a temporary name and a
 * rename.
 */
#include "SpecialFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace SpecialFile
{

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

bool placeAt(const std::string &path, const std::string &what,
             const std::function<int(const char *)> &make, std::string &error)
{
    // The process id keeps simulators that start together apart.
    const std::string temporary = path + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (make(temporary.c_str()) != 0) {
        error = systemError(what + " " + path);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // The text is built before the unlink, which could overwrite errno.
        error = systemError("rename to " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace SpecialFile
