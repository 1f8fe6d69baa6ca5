#pragma once

#include "cli/MasterLink.h"
#include "frames/LineJob.h"

#include <functional>

namespace Ctl
{

// The pause that ends bytes of no known length, and the delay a whole reply may have.
int quietMs(const LineSettings &line);

enum class JobEnd {
    Finished,       // the job asked for nothing more
    Stopped,        // stopRequested said so
    PortFailed,     // the port did not open at a rate a request asked for
    ConnectionLost, // the port went (a gateway closed, an adapter was pulled)
};

// Runs job over link, one exchange after the other, until the job is done or stopRequested
// says so before an exchange or during a request's pause. A request at another rate reopens port at
// that rate with the other line settings of line; the job ends there when that fails. A reply must
// begin within the job's wait after its request has crossed the wire, and ends at the length it
// implies or when it is due whole. A port that goes ends the job at once; the job does not take
// the exchange under way then (what it sent may or may not have arrived).
JobEnd runJob(Frames::LineJob &job, MasterLink &link, int port, LineSettings line,
              const std::function<bool()> &stopRequested = {});

} // namespace Ctl
