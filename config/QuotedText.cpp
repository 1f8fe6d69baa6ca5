/*
 * Shortens and escapes text and bytes for messages, and quotes fields for CSV output.
 */
#include "config/QuotedText.h"

#include "frames/FrameCodec.h"

#include <algorithm>

namespace Config
{

QString quotedText(const QString &text)
{
    // A line feed, for example, is shown as \x0a and takes four of the 60 places.
    QString quoted;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        QString shown;
        // U+FFFD stands for bytes that were not UTF-8.
        if (c.isPrint() && c != QChar::ReplacementCharacter)
            shown = c;
        else if (c.unicode() <= 0xFF)
            shown = QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown = QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        // The limit counts what is shown: escapes take room too.
        if (quoted.size() + shown.size() > QuotedCharacters)
            break;
        // An escape is added whole or not at all, so the cut cannot split one.
        quoted += shown;
    }
    // The loop stops early only at the limit. The count is of the original text, not of what is
    // shown.
    if (i < text.size())
        quoted += QStringLiteral("... (%1 characters)").arg(text.size());
    return quoted;
}

QString quotedBytes(const ByteArray &bytes)
{
    // Exactly 64 bytes are still shown in full, without a count.
    if (bytes.size() <= QuotedBytes)
        return GetHEXString(bytes);
    return GetHEXString(ByteArray(bytes.begin(),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(QuotedBytes))) +
           QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
}

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    // With a comma in it, a,"b becomes "a,""b".
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace Config
