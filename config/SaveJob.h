#pragma once

#include "config/ConfigFile.h"
#include "config/SettingsJob.h"

namespace Config
{

// Reads the identifier and every savable setting of each station, for a configuration file.
class SaveJob : public SettingsJob
{
public:
    explicit SaveJob(const std::vector<int> &stations);

    // Complete once the job has ended without a failure.
    const std::vector<SavedStation> &stations() const { return saved; }

private:
    std::vector<SavedStation> saved;
};

} // namespace Config
