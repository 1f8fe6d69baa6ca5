/*
 * Builds a report's file names: the PDF's from time, kind and stations folded into ranges, the
 * JSON's from the PDF's.
 */
#include "report/ReportFileName.h"

#include <QStringList>
#include <algorithm>

namespace Report
{

QString proposedFileName(const QDateTime &at, const std::vector<int> &stations, const QString &kind)
{
    // Sorted on a copy, since the ranges below need neighbours in order.
    std::vector<int> sorted = stations;
    std::sort(sorted.begin(), sorted.end());
    QStringList groups;
    for (std::size_t first = 0; first < sorted.size();) {
        std::size_t last = first;
        // A repeated station ends the run: 3, 3, 4 gives "3" and "3-4".
        while (last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + 1)
            ++last;
        groups << (last == first ? QString::number(sorted[first])
                                 : QString::number(sorted[first]) + QLatin1Char('-') +
                                       QString::number(sorted[last]));
        first = last + 1;
    }
    QString name = QStringLiteral("kt40-") + kind + QLatin1Char('-') +
                   at.toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    // 1, 2, 5 gives "-st1-2_5"; 1, 3, 5, 7 gives "-st1..7".
    if (groups.size() > 3)
        name += QStringLiteral("-st") + QString::number(sorted.front()) + QStringLiteral("..") +
                QString::number(sorted.back());
    else if (!groups.isEmpty())
        name += QStringLiteral("-st") + groups.join(QLatin1Char('_'));
    return name + QStringLiteral(".pdf");
}

QString jsonPath(const QString &pdf)
{
    // Cuts four characters unread, so the name must end in ".pdf".
    return pdf.left(pdf.size() - 4) + QStringLiteral(".json");
}

} // namespace Report
