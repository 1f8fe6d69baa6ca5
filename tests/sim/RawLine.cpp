/*
 * Talks to a serial device byte by byte and records when the bytes arrive, so that frames and
 * their timing can be examined below the level of a protocol library. The free functions turn hex
 * text into bytes and back and add or check the CRC. Reading is built on receiveChunks(), which
 * ends on silence or on a time limit; the exchange() that takes a length has its own loop and ends
 * on a byte count.
 */
#include "RawLine.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace
{
// termios takes constants instead of numbers. A rate that is not listed gives 9600.
speed_t speedOf(unsigned rate)
{
    switch (rate) {
    case 1200:
        return B1200;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

// The CRC-16 of Modbus RTU, worked from the lowest bit up: 01 03 02 00 7B gives 0x67F8.
std::uint16_t crc16(const Bytes &bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}
} // namespace

// Bytes must be separated by whitespace: "01 03" gives two bytes, but "0103" gives the single byte
// 03. A piece that does not start as a hex number makes stoul throw.
Bytes hex(const std::string &text)
{
    Bytes bytes;
    std::istringstream in(text);
    std::string piece;
    while (in >> piece)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(piece, nullptr, 16)));
    return bytes;
}

std::string hex(const Bytes &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

Bytes withCrc(Bytes bytes)
{
    const std::uint16_t crc = crc16(bytes);
    // Low byte first, as Modbus RTU sends it: 0x67F8 is appended as F8 67.
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

bool crcChecks(const Bytes &frame)
{
    // The size is tested first because end() - 2 needs two bytes to exist; 3 is one byte of
    // content plus the CRC.
    return frame.size() >= 3 && withCrc(Bytes(frame.begin(), frame.end() - 2)) == frame;
}

RawLine::RawLine(const QString &link, unsigned rate, bool twoStopBits)
{
    fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The object stays usable as a value after a failed open: send() then returns false.
    if (fd < 0)
        return;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // cfmakeraw() sets 8 data bits without parity but leaves the stop bits, so both cases are set
    // explicitly.
    if (twoStopBits)
        t.c_cflag |= CSTOPB;
    else
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    ::cfsetispeed(&t, speedOf(rate));
    ::cfsetospeed(&t, speedOf(rate));
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcflush(fd, TCIOFLUSH);
}

RawLine::~RawLine()
{
    if (fd >= 0)
        ::close(fd);
}

bool RawLine::send(const Bytes &bytes)
{
    // The descriptor does not block, so a full output buffer can cut the write short. That counts
    // as failure and the rest is not sent.
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::vector<RawLine::Chunk> RawLine::receiveChunks(int quietMs, int totalMs)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<Chunk> chunks;
    double lastByteAt = 0;
    while (elapsedMs() < totalMs) {
        int wait = static_cast<int>(totalMs - elapsedMs());
        // Silence counts from the last byte, and not before the first one. With quietMs 50,
        // totalMs 1000 and a last byte at 120, the wait at 130 is 40 ms.
        if (!chunks.empty())
            wait = std::min(wait, static_cast<int>(lastByteAt + quietMs - elapsedMs()));
        if (wait <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            continue;
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        lastByteAt = elapsedMs();
        chunks.push_back({lastByteAt, Bytes(buffer, buffer + n)});
    }
    return chunks;
}

std::vector<RawLine::Chunk> RawLine::bursts(const std::vector<Chunk> &chunks, double gapMs)
{
    std::vector<Chunk> joined;
    double last = 0;
    for (const Chunk &chunk : chunks) {
        // The gap runs from the previous chunk, not from the start of the burst. With gapMs 20,
        // chunks at 10, 12 and 40 make two bursts, at 10 and 40.
        if (joined.empty() || chunk.atMs - last >= gapMs)
            joined.push_back({chunk.atMs, {}});
        joined.back().bytes.insert(joined.back().bytes.end(), chunk.bytes.begin(),
                                   chunk.bytes.end());
        last = chunk.atMs;
    }
    return joined;
}

Bytes RawLine::receive(int quietMs, int totalMs)
{
    Bytes all;
    for (const Chunk &chunk : receiveChunks(quietMs, totalMs))
        all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
    return all;
}

Bytes RawLine::exchange(const Bytes &request, int totalMs)
{
    if (!send(request))
        return {};
    // A complete reply is returned after 100 ms of silence or at the time limit, whichever comes
    // first.
    return receive(100, totalMs);
}

Bytes RawLine::exchange(const Bytes &request, std::size_t length, int totalMs)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(totalMs);
    Bytes reply;
    if (!send(request))
        return reply;
    while (reply.size() < length) {
        // Worked out anew from a fixed end time, so bytes that trickle in do not extend the limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        std::uint8_t buffer[256];
        // Never asks for more than is missing, so bytes beyond length stay queued for the next
        // read.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, length - reply.size()));
        if (n <= 0)
            break;
        reply.insert(reply.end(), buffer, buffer + n);
    }
    return reply;
}
