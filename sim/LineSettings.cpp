/*
 * Writes the settings as text and finds a rate's list position; positions index the tables
 * directly, so they must be in range before text() is called.
 */
#include "LineSettings.h"

std::string LineSettings::text() const
{
    static constexpr char parityLetters[] = {'N', 'O', 'E', 'M', 'S'};
    static constexpr const char *stopTexts[] = {"1", "1.5", "2"};
    return std::to_string(rate()) + " 8" + parityLetters[parityPosition] + stopTexts[stopPosition];
}

int LineSettings::positionOfRate(unsigned rate)
{
    for (std::size_t i = 0; i < Rates.size(); ++i) {
        if (Rates[i] == rate)
            return static_cast<int>(i);
    }
    return -1;
}
