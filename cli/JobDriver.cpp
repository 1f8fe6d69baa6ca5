#include "cli/JobDriver.h"

namespace Ctl
{

bool runJob(Frames::LineJob &job, MasterLink &link, int port, LineSettings line,
            const std::function<bool()> &stopRequested)
{
    while (!(stopRequested && stopRequested())) {
        const std::optional<Frames::JobRequest> request = job.next();
        if (!request)
            return true;
        if (request->baud && *request->baud != line.baud) {
            line.baud = *request->baud;
            if (!link.open(port, line))
                return false;
        }
        const std::size_t replyBytes = Frames::replyLength(request->frame).value_or(0);
        const Received received =
            link.exchange(request->frame, request->waitMs + MasterLink::wireMs(line, replyBytes));
        job.take({received.bytes, received.fit});
    }
    return true;
}

} // namespace Ctl
