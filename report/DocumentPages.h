#pragma once

#include "platform/IsoTime.h"
#include "report/ReportDocument.h"

#include <QColor>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <vector>

// The pages of every document the tool writes (A4, in points): the header on each page, page
// numbers, paragraphs and tables, so that a report and a certificate look and read the same.
namespace Report
{

// The header's line: "9600 8N1", or that the gateway sets it.
QString lineText(const ReportHeader &header);
// "1, 3, 5"
QString numbersText(const std::vector<int> &numbers);
// "—" for an empty text.
QString orNone(const QString &text);
// Red for a failure, green for a pass, black otherwise, by the verdict's English word.
QColor verdictColor(const QString &text);

class DocumentPages
{
public:
    static constexpr qreal Width = 595.0; // A4
    static constexpr qreal Height = 842.0;
    static constexpr qreal Margin = 42.0;
    static constexpr qreal Top = Margin + 30.0; // below the page header
    static constexpr qreal Bottom = Height - Margin - 16.0;
    static constexpr qreal Row = 14.0;

    // title: "KT40 调试报告  Commissioning report", on every page with the header's fields.
    DocumentPages(QPdfWriter &writer, const QString &title, const ReportHeader &header,
                  int pageCount);

    int pages() const { return page; }
    QPainter &paint() { return painter; }
    qreal y = Top;

    void newPage();
    // Room for h more points on this page, else a new one.
    void need(qreal h);
    void font(int size, bool bold = false);
    void text(const QRectF &r, const QString &t, int flags = Qt::AlignLeft | Qt::AlignVCenter);
    // A line of text across the page, broken at words over more lines when it is too long.
    void paragraph(const QString &t, int size = 9, bool bold = false,
                   const QColor &color = Qt::black);
    // A text across the page, broken at words over as many lines as it needs.
    void wrapped(const QString &t, int size = 9);
    // A table: a header row, then rows; columns by relative width. color(row, column) may
    // give a cell's text colour; size is the text's, smaller for a table of many columns.
    void table(const QStringList &head, const std::vector<QStringList> &rows,
               const std::vector<qreal> &widths,
               const std::function<QColor(std::size_t, int)> &color = {}, int size = 8);

private:
    void decoratePage();

    QPdfWriter &writer;
    QPainter painter;
    QString title;
    const ReportHeader &header;
    int pageCount = 0;
    int page = 1;
};

// Writes the PDF of body to an open device: drawn twice, first only to count the pages, so that
// each page can say "Page 1 of 3". Needs a Gui application (for its fonts), no screen.
void writePages(QIODevice &device, const QString &title, const ReportHeader &header,
                const std::function<void(DocumentPages &)> &body);

} // namespace Report
