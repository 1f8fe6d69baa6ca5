#pragma once

#include "Crc16.h"

#include <chrono>
#include <cstdio>
#include <string>

// The simulator's log: one line per request, reply or event, with the seconds since the start.
class HexLog
{
public:
    explicit HexLog(std::FILE *out);

    // "rx 01 03 00 28 00 01 04 02", a note after it when given.
    void frame(const char *direction, const Bytes &bytes, const std::string &note = {});
    void note(const std::string &text);

    static std::string hex(const Bytes &bytes, std::size_t limit = 64);

private:
    void line(const std::string &text);

    std::FILE *out;
    std::chrono::steady_clock::time_point start;
};
