/*
 * Reads one line of control text into a ControlLine and writes one back as text. parse lowers the
 * case of the words first, so every later comparison is with lower-case text, and then goes left
 * to right: "connect" ends early, otherwise an optional station, a channel and a quantity follow.
 * The first part that does not fit ends the parse with its own error text.
 */
#include "ControlLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

namespace
{

constexpr const char *Form = "expected [STATION] chN VALUE mA|V";
constexpr double MaxValue = 100.0;

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// from_chars must use up the whole text, so "12x", " 3" and "+3" are refused like an empty text,
// and a number too large for int comes back as an error in ec.
std::optional<int> whole(const std::string &text, int low, int high)
{
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ControlLine> ControlLine::parse(const std::string &text, std::string &error)
{
    error.clear();
    std::vector<std::string> words;
    // Without a '#', find gives npos and substr keeps the whole text; a line that starts with '#'
    // leaves no words and so no error.
    std::istringstream stream(text.substr(0, text.find('#')));
    for (std::string word; stream >> word;)
        words.push_back(lower(word));
    if (words.empty())
        return std::nullopt;

    ControlLine line;
    if (words[0] == "connect") {
        line.kind = Kind::Connect;
        // A bare "connect" means one module. With three or more words the count is also 1 here,
        // and the size test below refuses the line.
        const auto count = words.size() == 2 ? whole(words[1], 1, 255) : std::optional<int>(1);
        if (words.size() > 2 || !count) {
            error = "expected connect [N], N from 1 to 255";
            return std::nullopt;
        }
        line.count = *count;
        return line;
    }
    std::size_t n = 0;
    // Only a leading digit marks a station, so "3 ch1 5 v" has one, while "-3 ch1 5 v" fails at
    // the channel test.
    if (std::isdigit(static_cast<unsigned char>(words[n][0]))) {
        line.station = whole(words[n], 1, 255);
        if (!line.station) {
            error = std::string(Form) + "; the station is 1-255";
            return std::nullopt;
        }
        ++n;
    }
    if (n == words.size() || words[n].rfind("ch", 0) != 0) {
        error = Form;
        return std::nullopt;
    }
    const auto channel = whole(words[n].substr(2), 1, 4);
    if (!channel) {
        error = std::string(Form) + "; the channel is ch1-ch4";
        return std::nullopt;
    }
    line.channel = *channel;
    ++n;
    // The value and its unit, with or without a space between.
    std::string quantity;
    // "12.000 mA" and "12.000mA" both become "12.000ma"; from_chars stops at the 'm' and the rest
    // is the unit.
    for (; n < words.size(); ++n)
        quantity += words[n];
    const char *begin = quantity.data();
    const char *end = begin + quantity.size();
    const auto [ptr, ec] = std::from_chars(begin, end, line.value);
    const std::string unit(ptr, end);
    // from_chars also accepts "nan" and "inf". A NaN would pass the comparison with MaxValue, so
    // isfinite has to catch it.
    if (ec != std::errc() || ptr == begin || !std::isfinite(line.value) ||
        std::abs(line.value) > MaxValue) {
        error = std::string(Form) + "; the value is a number from -100 to 100";
        return std::nullopt;
    }
    if (unit != "ma" && unit != "v") {
        error = std::string(Form) + "; the unit is mA or V";
        return std::nullopt;
    }
    line.unit = unit == "ma" ? Unit::MilliAmpere : Unit::Volt;
    return line;
}

std::string ControlLine::text() const
{
    if (kind == Kind::Connect)
        return "connect " + std::to_string(count);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "CH%d %.3f %s", channel, value,
                  unit == Unit::MilliAmpere ? "mA" : "V");
    return buffer;
}
