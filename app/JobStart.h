#pragma once

#include "frames/LineJobRunner.h"

#include <QLabel>
#include <memory>
#include <utility>

// Puts made on the line as a window's job; when the runner refuses it, the window keeps no job
// and status says why. The job is the window's before it starts, as the runner's signals expect.
template <typename Job>
bool startOnLine(LineJobRunner &runner, std::unique_ptr<Job> &job, std::unique_ptr<Job> made,
                 QLabel *status)
{
    job = std::move(made);
    if (runner.start(*job))
        return true;
    job.reset();
    status->setText(runner.refusal());
    return false;
}
