#pragma once

#include "cli/MasterLink.h"
#include "frames/LineJob.h"

#include <functional>

namespace Ctl
{

// Runs job over link, one exchange after the other, until the job is done or stopRequested
// says so before an exchange. A request at another rate reopens port at that rate with the
// other line settings of line; false when that fails (the job then ends there). A reply is
// waited for during the job's wait plus its own time on the wire.
bool runJob(Frames::LineJob &job, MasterLink &link, int port, LineSettings line,
            const std::function<bool()> &stopRequested = {});

} // namespace Ctl
