/*
 * Formats frames and notes as text lines and writes each with the seconds elapsed since
 * construction, taken from the steady clock so that a change of the system time does not disturb
 * them.
 */
#include "HexLog.h"

HexLog::HexLog(std::FILE *out) : out(out), start(std::chrono::steady_clock::now()) {}

std::string HexLog::hex(const Bytes &bytes, std::size_t limit)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        if (i)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    if (bytes.size() > limit)
        text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

void HexLog::frame(const char *direction, const Bytes &bytes, const std::string &note)
{
    std::string text = std::string(direction) + ' ' + hex(bytes);
    if (!note.empty())
        text += "  (" + note + ")";
    line(text);
}

void HexLog::note(const std::string &text)
{
    line("-- " + text);
}

void HexLog::line(const std::string &text)
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::fprintf(out, "[%10.3f] %s\n", elapsed.count(), text.c_str());
    // Flushed after each line, so the log is up to date while the simulator is still running.
    std::fflush(out);
}
