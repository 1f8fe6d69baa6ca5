#pragma once

#include <functional>
#include <string>

// The simulator's own files beside the user's: the link to its device and its control FIFO.
namespace SpecialFile
{

// What failed and errno's text: "mkfifo /tmp/x: Permission denied".
std::string systemError(const std::string &what);

// Makes a file with make (as ::symlink or ::mkfifo on the name it is given: 0 or -1 with errno)
// under a temporary name beside path, then renames it over path in one step, so that a stale one
// there is replaced and nobody sees the path missing. what names make in the error.
bool placeAt(const std::string &path, const std::string &what,
             const std::function<int(const char *)> &make, std::string &error);

} // namespace SpecialFile
