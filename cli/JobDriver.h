#pragma once

#include "cli/MasterLink.h"
#include "frames/LineJob.h"

#include <functional>

namespace Ctl
{

// The pause that ends a reply that has begun but not come whole.
int quietMs(const LineSettings &line);

// Runs job over link, one exchange after the other, until the job is done or stopRequested
// says so before an exchange. A request at another rate reopens port at that rate with the
// other line settings of line; false when that fails (the job then ends there). A reply must
// begin within the job's wait after its request has crossed the wire, and ends at the length
// it implies or at a pause of quietMs.
bool runJob(Frames::LineJob &job, MasterLink &link, int port, LineSettings line,
            const std::function<bool()> &stopRequested = {});

} // namespace Ctl
