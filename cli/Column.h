#pragma once

#include <QString>
#include <algorithm>

namespace Ctl
{

// Pads text to a column of `width` terminal cells; CJK and full-width characters take two.
inline QString column(const QString &text, int width)
{
    int cells = 0;
    for (const QChar c : text)
        cells += c.unicode() >= 0x2E80 && c.unicode() <= 0xFFEF ? 2 : 1;
    return text + QString(std::max(0, width - cells), QLatin1Char(' '));
}

} // namespace Ctl
