#include "cli/JobDriver.h"

#include <algorithm>

namespace Ctl
{

int quietMs(const LineSettings &line)
{
    return Frames::ReplyReader::jobQuietMs(MasterLink::bitsPerCharacter(line), line.baud);
}

JobEnd runJob(Frames::LineJob &job, MasterLink &link, int port, LineSettings line,
              const std::function<bool()> &stopRequested)
{
    while (!(stopRequested && stopRequested())) {
        if (link.lost())
            return JobEnd::ConnectionLost;
        // The job plans its next request (a sample's time) on a line that has settled.
        link.settle();
        const std::optional<Frames::JobRequest> request = job.next();
        if (!request)
            return JobEnd::Finished;
        // In steps, so that a stop ends a long pause.
        for (int left = request->pauseMs; left > 0; left -= MasterLink::StopCheckMs) {
            if (stopRequested && stopRequested())
                return JobEnd::Stopped;
            link.pause(std::min(left, MasterLink::StopCheckMs));
        }
        if (request->baud && *request->baud != line.baud) {
            line.baud = *request->baud;
            if (!link.open(port, line))
                return JobEnd::PortFailed;
        }
        const Received received =
            request->listenOnly
                ? link.listen(request->frame, request->waitMs, quietMs(line),
                              request->keepsBytesBefore)
                : link.exchangeStarting(request->frame, request->waitMs, quietMs(line),
                                        request->settlesAfterSilence, request->keepsBytesBefore);
        if (received.lost)
            return JobEnd::ConnectionLost;
        if (received.stopped)
            return JobEnd::Stopped; // the exchange was cut short: nothing of it is taken
        job.take({received.bytes, received.fit, received.sentAt, received.writtenAt,
                  received.pieces, received.before});
    }
    return JobEnd::Stopped;
}

} // namespace Ctl
