#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// A PDF's text as pdftotext lays it out; a page ends with a form feed.
inline QString pdfText(const QByteArray &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {"-layout", "-", "-"});
    process.write(pdf);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The cells in order on one line, apart by blanks. A blank inside a cell may be lost: pdftotext
// joins words set close in a small font ("< 3 %" reads "<3%").
inline bool hasRow(const QString &text, const QStringList &cells)
{
    QStringList quoted;
    for (const QString &cell : cells)
        quoted << QRegularExpression::escape(cell).replace(QStringLiteral("\\ "),
                                                           QStringLiteral("[ \\t]*"));
    return QRegularExpression(QStringLiteral("(^|\\s)") + quoted.join(QStringLiteral("[ \\t]+")) +
                              QStringLiteral("(\\s|$)"))
        .match(text)
        .hasMatch();
}
