#pragma once

#include "platform/ByteArray.h"

#include <cstdint>
#include <optional>

class Clock;
class InputWait;
class SerialLibrary;

namespace Ctl
{

enum class Parity { None, Odd, Even };

struct LineSettings {
    int baud = 9600;
    int stopBits = 1;
    Parity parity = Parity::None;
};

// The master's side of the line: one request, one reply. A reply ends after 3.5 character times
// of silence (at least 2 ms); no first byte within the time-out means no reply. Time comes from
// the clock seam and waiting from the input-wait seam, so tests run it in virtual time.
class MasterLink
{
public:
    MasterLink(SerialLibrary &library, InputWait &wait, const Clock &clock);
    ~MasterLink();
    MasterLink(const MasterLink &) = delete;
    MasterLink &operator=(const MasterLink &) = delete;

    // False when the port does not open or refuses the line settings.
    bool open(int port, const LineSettings &line);
    void close();
    bool isOpen() const { return openPort > 0; }
    // False for a port whose rate is set elsewhere (a gateway): one rate is as good as another.
    bool ratesMatter(int port) const;

    // Sends the frame and collects the reply; nullopt when nothing arrived within timeoutMs of
    // the end of sending.
    std::optional<ByteArray> exchange(const ByteArray &request, int timeoutMs);

    // Blocks for ms milliseconds on the clock (input that arrives meanwhile is left unread).
    void pause(int ms);

    // Silence that ends a reply, in whole milliseconds (rounded up).
    static int silenceMs(const LineSettings &line);
    // Time on the wire of `bytes` characters, rounded up.
    static int wireMs(const LineSettings &line, std::size_t bytes);

private:
    void discardInput();
    std::int64_t elapsedSince(std::uint32_t start) const;

    SerialLibrary &library;
    InputWait &wait;
    const Clock &clock;
    LineSettings line;
    int openPort = 0;
};

} // namespace Ctl
