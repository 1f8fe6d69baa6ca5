#pragma once

#include "config/ApplyFile.h"

#include <QString>
#include <QStringList>
#include <vector>

// What a commissioning report checks: a configuration file (the settings a module must hold)
// plus expected readings, "expect.ch1 = 12.0 +- 0.1" in the channel's units, in the same
// sections. The whole file is checked before anything is sent.
namespace Report
{

struct ReadingExpectation {
    int channel = 0; // position 0..3
    double value = 0;
    double tolerance = 0;
    int line = 0;
};

struct StationExpectations {
    int station = 1;
    std::vector<ReadingExpectation> readings;
    std::vector<Config::ApplyEntry> settings;

    bool empty() const { return readings.empty() && settings.empty(); }
};

struct Expectations {
    std::vector<StationExpectations> stations; // a section each, in file order
    QStringList errors;                        // "FILE:LINE: message"; then nothing is checked

    // For one station, as the configuration window takes a file: the sections of that
    // number, or else the only section there is. Empty when nothing is expected of it.
    StationExpectations forStation(int station) const;
};

Expectations parseExpectations(const QString &text, const QString &fileName, int defaultStation);
Expectations readExpectations(const QString &path, int defaultStation);

// "12.0 ± 0.1"
QString expectedText(const ReadingExpectation &expectation);

} // namespace Report
