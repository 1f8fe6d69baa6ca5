#pragma once

#include "Crc16.h"

#include <optional>
#include <sys/types.h>

// Where the module's requests come from and where its replies go: a pseudo-terminal, or a
// network client of a simulated gateway.
class Line
{
public:
    struct PeerLine {
        unsigned rate;
        bool twoStopBits;
    };

    virtual ~Line() = default;

    // The descriptor to wait on for input (or, on a network line, for the next client).
    virtual int inputFd() const = 0;
    // As ::read on the line: bytes of requests, or -1 with errno (EAGAIN: nothing for now,
    // EIO: nobody at the other end).
    virtual ssize_t read(std::uint8_t *buffer, std::size_t size) = 0;
    // The descriptor replies are written to, -1 while nobody is there.
    virtual int outputFd() const = 0;

    // Whether the peer sets a baud rate and stop bits that must match the module's own.
    virtual bool carriesLineSettings() const = 0;
    // What the peer has set at this moment, on a line that carries it.
    virtual std::optional<PeerLine> peerLine() const = 0;

    // A reply as it goes to the peer; wrongTransaction marks a faulty Modbus TCP reply.
    virtual Bytes encodeReply(const Bytes &rtuReply, bool wrongTransaction) const
    {
        (void)wrongTransaction;
        return rtuReply;
    }
    // Whether a reply whose CRC fails never reaches the peer (a Modbus TCP gateway checks it).
    virtual bool dropsGarbledReplies() const { return false; }
    // Ends the connection with the present peer, where there is one.
    virtual void hangUp() {}
};
