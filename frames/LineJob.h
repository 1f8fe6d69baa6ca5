#pragma once

#include "frames/ReplyFit.h"
#include "frames/ReplyReader.h"
#include "platform/ByteArray.h"

#include <cstdint>
#include <optional>
#include <vector>

// A task of many exchanges with the modules on the line (a bus scan, saving, writing or
// comparing a module's configuration), written once and run by the window and by kt40ctl alike.
// The job says what to send next and takes what came back; whoever runs it owns the line for the
// whole job, sends each request on a line emptied of older bytes and reads its reply to the
// length the request implies, or until the wait has passed.
namespace Frames
{

struct JobRequest {
    ByteArray frame;
    // How long to wait for the start of the reply after the request has been sent, in ms. A
    // reply that has begun is read on to the length its request implies, however far apart its
    // pieces come, until the whole reply is due (frames/ReplyReader.h).
    int waitMs = 1000;
    // The rate to put the line at before sending; nullopt keeps the line as it is.
    std::optional<int> baud;
    // After a give-up or a reply that does not fit, the line settles (quiet for waitMs) before
    // the next request, so a late reply is dropped rather than taken for the next request's.
    // False skips settling after silence only: for a scan's probes, where most addresses are
    // silent and settling would cost the whole scan's time again.
    bool settlesAfterSilence = true;
    // How long the line stays quiet before the request goes out, in ms: the time until a
    // sample is due. The job keeps the line meanwhile.
    int pauseMs = 0;
    // Nothing goes out: the line is listened to for waitMs, and what comes is read as a reply
    // to frame would be (a scan's last wait, for answers after their probes' waits). Bytes that
    // came since the last reply are part of it.
    bool listenOnly = false;
    // The reply to a read may come after bytes that are none of it: our own request echoed back
    // (an adapter with echo), 00 or FF bytes (a line without bias). They are kept apart in
    // JobReply::before instead of being read as the reply's start (the line test).
    bool keepsBytesBefore = false;
};

struct JobReply {
    ByteArray bytes; // what came for the request; empty when nothing did
    Fit fit = Fit::Incomplete;
    std::uint32_t sentAt = 0; // the clock's tick when the request went out
    // The tick when the write of the request returned (the port drains it): with sentAt and the
    // request's wire time, when its last byte was on the wire as far as the port tells.
    std::uint32_t writtenAt = 0;
    // The reads that brought bytes, each its tick and how many: a port hands a reply on when
    // its last byte of a piece has arrived.
    std::vector<ReplyReader::Piece> pieces{};
    ByteArray before{}; // with keepsBytesBefore: what came before the reply
};

class LineJob
{
public:
    virtual ~LineJob() = default;
    // The next request, or nullopt when the job is done.
    virtual std::optional<JobRequest> next() = 0;
    // What came back for the request next() gave last.
    virtual void take(const JobReply &reply) = 0;
};

} // namespace Frames
