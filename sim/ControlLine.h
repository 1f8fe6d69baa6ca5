#pragma once

#include <optional>
#include <string>

// One control line: a calibrator's "[STATION] chN VALUE UNIT", e.g. "3 ch1 12.000 mA", the
// signal it applies to an input from now on; or "connect [N]", the next N spare modules joining
// the line.
struct ControlLine {
    enum class Unit { MilliAmpere, Volt };
    enum class Kind { Signal, Connect };

    Kind kind = Kind::Signal;
    int count = 1; // Connect: how many spares join, 1..255

    std::optional<int> station; // 1..255; none: the one module of the line
    int channel = 1;            // 1..4
    double value = 0;
    Unit unit = Unit::MilliAmpere;

    // nullopt with error empty: nothing to do (a blank line or a comment); with error set: not a
    // control line, and why.
    static std::optional<ControlLine> parse(const std::string &text, std::string &error);
    // "CH1 12.000 mA", "connect 2"
    std::string text() const;
};
