#pragma once

#include "config/ConfigFile.h"
#include "config/SettingsJob.h"

namespace Config
{

// Reads the identifier and every savable setting of each station, for a configuration file.
class SaveJob : public SettingsJob
{
public:
    // temperature: the module temperature too, which a configuration file does not hold.
    explicit SaveJob(const std::vector<int> &stations, bool temperature = false);

    // Complete once the job has ended without a failure.
    const std::vector<SavedStation> &stations() const { return saved; }
    // Each station's module temperature as shown, when asked for; empty where not read.
    const std::vector<QString> &temperatures() const { return temperature; }

private:
    std::vector<SavedStation> saved;
    std::vector<QString> temperature;
};

} // namespace Config
