/*
 * Turns a station's sample times into the shortest, median and longest gap between neighbouring
 * samples, then judges the two extremes against the asked interval.
 */
#include "report/SampleInterval.h"

#include <algorithm>
#include <cmath>

namespace Report
{

std::optional<AchievedInterval> achievedInterval(const std::vector<double> &sampleTimes)
{
    if (sampleTimes.size() < 2)
        return std::nullopt;
    // In whole ms, as the times were taken.
    std::vector<double> gaps;
    for (std::size_t k = 1; k < sampleTimes.size(); ++k)
        gaps.push_back(std::round((sampleTimes[k] - sampleTimes[k - 1]) * 1000));
    std::sort(gaps.begin(), gaps.end());
    const std::size_t middle = gaps.size() / 2;
    // An even count has no single middle gap, so the two around it are averaged: 1000 and 1003 ms
    // give 1001.5.
    const double median =
        gaps.size() % 2 == 1 ? gaps[middle] : (gaps[middle - 1] + gaps[middle]) / 2;
    return AchievedInterval{gaps.front() / 1000, median / 1000, gaps.back() / 1000};
}

bool asAsked(int askedMs, const AchievedInterval &achieved)
{
    constexpr double LeastToleranceMs = 2;
    // Asked 1000 ms, gaps of 950 to 1050 pass; below 40 ms the floor is the larger, so 10 ms
    // allows 8 to 12.
    const double tolerance = std::max(askedMs * 0.05, LeastToleranceMs);
    // In ms, where the gaps are whole numbers.
    const auto ms = [](double seconds) { return std::round(seconds * 1000); };
    return ms(achieved.min) >= askedMs - tolerance && ms(achieved.max) <= askedMs + tolerance;
}

} // namespace Report
