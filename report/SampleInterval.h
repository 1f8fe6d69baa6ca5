#pragma once

#include <optional>
#include <vector>

// The interval a station's samples achieved: the gaps between their request times.
namespace Report
{

struct AchievedInterval {
    double min = 0; // seconds
    double median = 0;
    double max = 0;
};

// Of sample times in seconds; nullopt for fewer than two samples.
std::optional<AchievedInterval> achievedInterval(const std::vector<double> &sampleTimes);

// Every gap lies within the larger of 5% of the asked interval and 2 ms of it: a timer's
// lateness and the clock's millisecond steps, no more.
bool asAsked(int askedMs, const AchievedInterval &achieved);

} // namespace Report
