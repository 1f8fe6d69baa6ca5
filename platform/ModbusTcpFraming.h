#pragma once

#include "platform/ByteArray.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Modbus TCP towards a gateway, RTU frames towards the caller. A request frame goes out in its
// MBAP form: a new transaction id, protocol 0, the length, the station as unit id and the PDU,
// without the CRC. A reply comes back as the RTU frame the module sent, with a CRC computed
// here. Only the reply to the request waiting passes, once: its transaction id, protocol 0 and
// the station asked (any station for a request to 0); every other reply is dropped.
class ModbusTcpFraming
{
public:
    static constexpr std::size_t HeaderSize = 7; // transaction, protocol, length, unit id

    // The request's MBAP form, or nullopt when the bytes are not an RTU frame with a good CRC.
    // The request becomes the one waiting.
    std::optional<ByteArray> request(const ByteArray &rtuFrame);
    // Takes bytes from the connection; appends the RTU form of each fitting reply to rtuOut.
    void receive(const std::uint8_t *bytes, std::size_t count, ByteArray &rtuOut);
    // Forgets a partial reply and the request waiting, as after a new connection.
    void reset();

    std::uint64_t droppedReplies() const { return dropped; }
    std::uint16_t lastTransaction() const { return transaction; }

private:
    struct Waiting {
        std::uint16_t transaction;
        std::uint8_t unit;
    };

    ByteArray stream;
    std::optional<Waiting> waiting;
    std::uint16_t transaction = 0;
    std::uint64_t dropped = 0;
};
