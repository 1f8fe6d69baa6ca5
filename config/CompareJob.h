#pragma once

#include "config/ConfigFile.h"
#include "config/SettingsJob.h"

namespace Config
{

// A settings job that reads settings of a file and compares each with the file's value.
class CompareJob : public SettingsJob
{
public:
    // A row per setting read so far, in the order read.
    const std::vector<CompareRow> &rows() const { return compared; }
    int differences() const;

protected:
    // Reads `read` (entry's setting, or one of its channels) at station `at` into a row of
    // the file's station.
    Step compareStep(const ApplyEntry &entry, const Setting &read, int station, int at);

private:
    std::vector<CompareRow> compared;
};

} // namespace Config
