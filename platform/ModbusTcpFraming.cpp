/*
 * Translates between RTU frames and Modbus TCP by swapping the CRC for a header and back.
 * request() remembers the transaction id and unit it sent; receive() gathers connection bytes in
 * stream, cuts them into whole replies and lets through the one that matches. One request waits at
 * a time, so a new one replaces an unanswered one.
 */
#include "platform/ModbusTcpFraming.h"

#include "platform/Crc16.h"

namespace
{
constexpr std::size_t MinRtuFrame = 4; // station, function, CRC
constexpr std::size_t MaxRtuFrame = 256;
constexpr std::size_t MinLengthField = 2;   // unit id and function
constexpr std::size_t MaxLengthField = 254; // unit id and the longest PDU

std::uint16_t word(const ByteArray &bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void appendWord(ByteArray &bytes, std::size_t value)
{
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}
} // namespace

std::optional<ByteArray> ModbusTcpFraming::request(const ByteArray &rtuFrame)
{
    const std::size_t size = rtuFrame.size();
    // The size test comes first, as size - 2 would wrap on shorter input; the frame carries its
    // CRC low byte first.
    if (size < MinRtuFrame || size > MaxRtuFrame ||
        crc16(rtuFrame.data(), size - 2) != (rtuFrame[size - 2] | rtuFrame[size - 1] << 8))
        return std::nullopt;
    ++transaction;
    const std::size_t pduSize = size - 3;
    ByteArray adu;
    adu.reserve(HeaderSize + pduSize);
    appendWord(adu, transaction);
    appendWord(adu, 0);
    // The length counts the unit id too: an 8-byte frame has a 5-byte PDU, length 6 and 12 bytes
    // in all.
    appendWord(adu, pduSize + 1);
    adu.insert(adu.end(), rtuFrame.begin(), rtuFrame.end() - 2); // unit id = station, the PDU
    waiting = Waiting{transaction, rtuFrame[0]};
    return adu;
}

void ModbusTcpFraming::receive(const std::uint8_t *bytes, std::size_t count, ByteArray &rtuOut)
{
    stream.insert(stream.end(), bytes, bytes + count);
    while (stream.size() >= HeaderSize) {
        const std::size_t length = word(stream, 4);
        if (length < MinLengthField || length > MaxLengthField) {
            // No way to find the next header in a stream out of step: drop all of it.
            stream.clear();
            ++dropped;
            return;
        }
        const std::size_t aduSize = HeaderSize - 1 + length;
        // A partial reply stays in stream until a later call completes it.
        if (stream.size() < aduSize)
            return;
        const std::uint16_t id = word(stream, 0);
        const std::uint8_t unit = stream[6];
        const bool fits = waiting && id == waiting->transaction && word(stream, 2) == 0 &&
                          (waiting->unit == 0 || unit == waiting->unit);
        if (fits) {
            const std::size_t start = rtuOut.size();
            rtuOut.insert(rtuOut.end(), stream.begin() + HeaderSize - 1,
                          stream.begin() + static_cast<std::ptrdiff_t>(aduSize));
            // rtuOut may already hold earlier bytes, so the CRC starts at this reply.
            const std::uint16_t crc = crc16(rtuOut.data() + start, rtuOut.size() - start);
            rtuOut.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            rtuOut.push_back(static_cast<std::uint8_t>(crc >> 8));
            // A repeat of the same reply now counts as dropped.
            waiting.reset();
        } else {
            ++dropped;
        }
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(aduSize));
    }
}

void ModbusTcpFraming::reset()
{
    // transaction keeps counting, so a late reply to an old request does not carry the next one's
    // id.
    stream.clear();
    waiting.reset();
}
