/*
 * Swaps the runner's log callback for an empty one, and returns it on destruction.
 */
#include "app/QuietRunner.h"

#include "frames/LineJobRunner.h"

#include <utility>

QuietRunner::QuietRunner(LineJobRunner &runner)
    : runner(&runner), log(std::exchange(runner.appendMonitor, nullptr))
{
}

QuietRunner::~QuietRunner()
{
    // A runner already destroyed leaves this pointer null, and the log is then dropped.
    if (runner)
        runner->appendMonitor = std::move(log);
}
