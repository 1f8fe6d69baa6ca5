#pragma once

#include "config/CompareJob.h"

namespace Config
{

// Reads every setting a checked file names and compares it with the file; writes nothing.
class VerifyJob : public CompareJob
{
public:
    explicit VerifyJob(const ApplyPlan &plan);
};

} // namespace Config
