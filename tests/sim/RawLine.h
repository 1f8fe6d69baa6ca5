#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// "01 03 00 28" -> bytes.
Bytes hex(const std::string &text);
std::string hex(const Bytes &bytes);
// The bytes followed by their CRC-16 (Modbus, low byte first); the test's own computation.
Bytes withCrc(Bytes bytes);
bool crcChecks(const Bytes &frame);

// The simulator's device opened as a raw serial line, for exact bytes on the wire: frames the
// module documents, garbage, and what the fault options make of a reply.
class RawLine
{
public:
    explicit RawLine(const QString &link, unsigned rate = 9600, bool twoStopBits = false);
    ~RawLine();
    RawLine(const RawLine &) = delete;
    RawLine &operator=(const RawLine &) = delete;

    bool isOpen() const { return fd >= 0; }
    bool send(const Bytes &bytes);

    struct Chunk {
        double atMs; // since the call
        Bytes bytes;
    };
    // What arrives until quietMs pass without a byte (after the first one) or totalMs in all.
    std::vector<Chunk> receiveChunks(int quietMs = 100, int totalMs = 1500);
    Bytes receive(int quietMs = 100, int totalMs = 1500);
    // Chunks that came closer than gapMs after each other, joined: the pieces of a reply whose
    // bytes come at the wire's pace.
    static std::vector<Chunk> bursts(const std::vector<Chunk> &chunks, double gapMs);
    // Sends a frame and returns the answer.
    Bytes exchange(const Bytes &request, int totalMs = 1500);
    // Sends a frame and returns the answer of a known length as soon as it is in: at most that
    // many bytes, fewer when totalMs pass first.
    Bytes exchange(const Bytes &request, std::size_t length, int totalMs);

private:
    int fd = -1;
};
