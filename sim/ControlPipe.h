#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The FIFO that control lines come through. The simulator holds it open for writing too, so it
// never reaches its end: writers come and go, one after another, and each line ends at its
// newline.
class ControlPipe
{
public:
    // Longer text without a newline is taken as a line of its own (and is no control line).
    static constexpr std::size_t MaxLine = 1024;

    ControlPipe() = default;
    ~ControlPipe();
    ControlPipe(const ControlPipe &) = delete;
    ControlPipe &operator=(const ControlPipe &) = delete;

    // Makes the FIFO at path, replacing one left there; any other file there stays and is an
    // error. On failure returns false and says why in error.
    bool open(const std::string &path, std::string &error);
    // Removes the FIFO if it is still the one this made.
    void remove();

    int fd() const { return fifo; }
    // The whole lines that have come since the last call, without their line ends.
    std::vector<std::string> takeLines();

private:
    int fifo = -1;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::string pending;
};
