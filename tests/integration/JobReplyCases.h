#pragma once

// What a line job's reply carries beyond its bytes (the pieces' ticks, the bytes before the
// reply), the same for both runners: kt40ctl's and the window's. Each runner's test feeds these
// arrivals and checks what its job was given.

#include "ReplyFrames.h"
#include "frames/LineJob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace JobReplyCases
{

// Sends the requests it is given, in order, and keeps what came for each.
class ListJob : public Frames::LineJob
{
public:
    explicit ListJob(std::vector<Frames::JobRequest> requests) : requests(std::move(requests)) {}
    std::optional<Frames::JobRequest> next() override
    {
        if (sent == requests.size())
            return std::nullopt;
        return requests[sent++];
    }
    void take(const Frames::JobReply &reply) override { replies.push_back(reply); }

    std::vector<Frames::JobRequest> requests;
    std::size_t sent = 0;
    std::vector<Frames::JobReply> replies;
};

struct Case {
    const char *what;
    Frames::JobRequest request;
    std::vector<std::pair<int, ByteArray>> arrivals; // ms after sending, bytes
    ByteArray bytes;
    ByteArray before;
    std::vector<std::pair<int, std::size_t>> pieces; // arrived ms after sending, size
};

inline std::vector<Case> cases()
{
    const ByteArray read = ReplyFrames::withCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x04});
    const ByteArray reply = ReplyFrames::readAllReply(253);
    const ByteArray head(reply.begin(), reply.begin() + 6);
    const ByteArray tail(reply.begin() + 6, reply.end());
    Frames::JobRequest keeping{read, 100, {}};
    keeping.keepsBytesBefore = true;
    const Frames::JobRequest plain{read, 100, {}};
    return {
        {"an echo, then the reply in two pieces 30 ms apart",
         keeping,
         {{9, read}, {20, head}, {50, tail}},
         reply,
         read,
         {{20, 6}, {50, 7}}},
        {"a 00 byte before the reply",
         keeping,
         {{15, {0x00}}, {20, reply}},
         reply,
         {0x00},
         {{20, 13}}},
        {"a job that keeps nothing apart", plain, {{20, reply}}, reply, {}, {{20, 13}}},
    };
}

// What the job was given for c's request: its pieces as read when they arrived.
inline void expectGiven(const Case &c, const std::vector<Frames::JobReply> &replies)
{
    ASSERT_EQ(replies.size(), 1u);
    const Frames::JobReply &reply = replies[0];
    EXPECT_EQ(reply.bytes, c.bytes);
    EXPECT_EQ(reply.before, c.before);
    EXPECT_EQ(reply.writtenAt, reply.sentAt); // a fake port's write takes no time
    std::vector<std::pair<int, std::size_t>> pieces;
    for (const Frames::ReplyReader::Piece &piece : reply.pieces)
        pieces.emplace_back(static_cast<int>(piece.at - reply.sentAt), piece.size);
    EXPECT_EQ(pieces, c.pieces);
}

} // namespace JobReplyCases
