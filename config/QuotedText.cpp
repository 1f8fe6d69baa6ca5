#include "config/QuotedText.h"

#include "frames/FrameCodec.h"

#include <algorithm>

namespace Config
{

QString quotedText(const QString &text)
{
    QString quoted;
    const qsizetype kept = std::min(text.size(), QuotedCharacters);
    for (qsizetype i = 0; i < kept; ++i) {
        const QChar c = text[i];
        // U+FFFD stands for bytes that were not UTF-8.
        if (c.isPrint() && c != QChar::ReplacementCharacter)
            quoted += c;
        else if (c.unicode() <= 0xFF)
            quoted += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            quoted += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    if (kept < text.size())
        quoted += QStringLiteral("... (%1 characters)").arg(text.size());
    return quoted;
}

QString quotedBytes(const ByteArray &bytes)
{
    if (bytes.size() <= QuotedBytes)
        return GetHEXString(bytes);
    return GetHEXString(ByteArray(bytes.begin(),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(QuotedBytes))) +
           QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
}

} // namespace Config
