#pragma once

#include "Line.h"

#include <optional>
#include <string>

// A pseudo-terminal whose device is reached through a symbolic link. The simulator reads and
// writes the master side; the peer opens the link. A second descriptor on the device shows the
// line settings that the peer set (baud rate and stop bits; Linux drops parity on a
// pseudo-terminal) and keeps the device alive while the peer closes and opens it again.
class PseudoTerminal : public Line
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Opens the device and links linkPath to it, replacing a stale link. On failure returns
    // false and says why in error.
    bool open(const std::string &linkPath, std::string &error);
    // Removes the link if it still points to this device.
    void removeLink();

    int masterFd() const { return master; }
    const std::string &devicePath() const { return device; }

    int inputFd() const override { return master; }
    ssize_t read(std::uint8_t *buffer, std::size_t size) override;
    int outputFd() const override { return master; }
    bool carriesLineSettings() const override { return true; }
    // What the peer has set on the device at this moment.
    std::optional<PeerLine> peerLine() const override;

private:
    int master = -1;
    int observer = -1;
    std::string device;
    std::string link;
};
