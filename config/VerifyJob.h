#pragma once

#include "config/CompareJob.h"

#include <map>

namespace Config
{

// Reads every setting a checked file names and compares it with the file; writes nothing.
class VerifyJob : public CompareJob
{
public:
    // Identify::Yes reads each station's identifier first, so that the result can name the very
    // module compared.
    enum class Identify { No, Yes };
    explicit VerifyJob(const ApplyPlan &plan, Identify identify = Identify::No);

    // The identifier each station answered with, as shown; none when not read.
    const std::map<int, QString> &ids() const { return identifiers; }

private:
    std::map<int, QString> identifiers;
};

} // namespace Config
