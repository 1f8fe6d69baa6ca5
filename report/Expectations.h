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

// The station of lines before any section: they are expected of every station.
inline constexpr int EveryStation = 256;

struct StationExpectations {
    int station = EveryStation;
    std::vector<ReadingExpectation> readings;
    std::vector<Config::ApplyEntry> settings;

    bool empty() const { return readings.empty() && settings.empty(); }
};

struct Expectations {
    std::vector<StationExpectations> stations; // a section each, in file order
    QStringList errors;                        // "FILE:LINE: message"; then nothing is checked

    // What is expected of one station: the lines before any section and the sections of its
    // number. A report of one station alone takes a file's only section, whatever its number,
    // as the configuration window does. Empty when nothing is expected of it.
    StationExpectations forStation(int station, bool alone) const;
    // Whether anything is expected of one of the stations reported together.
    bool checksAnyOf(const std::vector<int> &reported) const;
    // The stations of sections that are none of those reported: expected, not found.
    std::vector<int> notAmong(const std::vector<int> &reported) const;
};

Expectations parseExpectations(const QString &text, const QString &fileName);
Expectations readExpectations(const QString &path);

// "12.0 ± 0.1"
QString expectedText(const ReadingExpectation &expectation);

} // namespace Report
