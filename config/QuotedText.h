#pragma once

#include "platform/ByteArray.h"

#include <QString>

// What a message quotes of the user's input or of the line's bytes: cut short and with
// non-printable characters escaped, so that a binary file or a flood of bytes cannot fill a
// terminal.
namespace Config
{

constexpr qsizetype QuotedCharacters = 60;
constexpr std::size_t QuotedBytes = 64; // as the monitor box shows dropped bytes

// The text with a control or other non-printable character as \xNN (\u{NNNN} beyond Latin-1),
// at most QuotedCharacters of it so shown; a longer text ends in "... (N characters)".
QString quotedText(const QString &text);

// The bytes in hexadecimal, at most QuotedBytes of them; more end in "... (N bytes)".
QString quotedBytes(const ByteArray &bytes);

// A field of a CSV row: quoted, its quotes doubled, when it holds a comma, a quote or a line
// break (a decimal comma, a problem's text); as it is otherwise.
QString csvField(const QString &text);

} // namespace Config
