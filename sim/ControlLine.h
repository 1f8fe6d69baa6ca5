#pragma once

#include <optional>
#include <string>

// One line of a calibrator's control: "[STATION] chN VALUE UNIT", e.g. "3 ch1 12.000 mA", the
// signal it applies to an input from now on.
struct ControlLine {
    enum class Unit { MilliAmpere, Volt };

    std::optional<int> station; // 1..255; none: the one module of the line
    int channel = 1;            // 1..4
    double value = 0;
    Unit unit = Unit::MilliAmpere;

    // nullopt with error empty: nothing to do (a blank line or a comment); with error set: not a
    // control line, and why.
    static std::optional<ControlLine> parse(const std::string &text, std::string &error);
    // "CH1 12.000 mA"
    std::string text() const;
};
