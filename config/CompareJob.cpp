/*
 * Turns the answer to each read step into a row that sets the module's value beside the file's.
 */
#include "config/CompareJob.h"

#include <algorithm>

namespace Config
{

int CompareJob::differences() const
{
    return static_cast<int>(std::count_if(compared.begin(), compared.end(),
                                          [](const CompareRow &row) { return !row.same; }));
}

SettingsJob::Step CompareJob::compareStep(const ApplyEntry &entry, const Setting &read, int station,
                                          int at)
{
    // The entry is copied into the handler, but read is kept by reference and must outlive the
    // step.
    return readStep(read, at, [this, entry, &read, station](const QString &value) {
        compared.push_back(compareRow(station, entry, read, value));
    });
}

} // namespace Config
