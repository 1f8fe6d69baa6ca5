#pragma once

#include "config/CompareJob.h"

namespace Config
{

// Writes a checked file and reads every setting back (rows: the file's value as written and
// what the module holds): per station, every write first, then the reads, and a new station
// address last of all, since the module may answer at it at once.
class ApplyJob : public CompareJob
{
public:
    explicit ApplyJob(const ApplyPlan &plan);
};

} // namespace Config
