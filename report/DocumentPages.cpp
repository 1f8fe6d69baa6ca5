/*
 * Lays out A4 documents on a QPdfWriter from the top down, with y as the cursor that the drawing
 * methods share. paragraph, wrapped and table measure their content, ask need for room, draw at y
 * and move it on. Every new page goes through decoratePage, which draws header and footer and puts
 * y back to Top. writePages is the entry point: it prepares the writer, creates the DocumentPages
 * and hands it to the caller's body.
 */
#include "report/DocumentPages.h"

#include "platform/RecordedLine.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>

namespace Report
{

QString lineText(const ReportHeader &header)
{
    return RecordedLine::text(header.line, header.lineByGateway);
}

QString numbersText(const std::vector<int> &numbers)
{
    QStringList texts;
    for (const int n : numbers)
        texts << QString::number(n);
    return texts.join(QStringLiteral(", "));
}

QString orNone(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// Failure words are looked for first, so a text with both "PASS" and "FAIL" is red. The search is
// case-sensitive: "failed" stays black.
QColor verdictColor(const QString &text)
{
    if (text.contains(QLatin1String("FAIL")) || text.contains(QLatin1String("NO ANSWER")) ||
        text.contains(QLatin1String("INCOMPLETE")))
        return QColor(0xB0, 0x20, 0x20);
    if (text.contains(QLatin1String("PASS")))
        return QColor(0x1E, 0x7A, 0x36);
    return Qt::black;
}

// The painter starts on the writer here, so resolution and page layout must be set before. The
// first page exists without newPage and is decorated at once. header is kept by reference and must
// outlive this object.
DocumentPages::DocumentPages(QPdfWriter &writer, const QString &title, const ReportHeader &header,
                             int pageCount)
    : writer(writer), painter(&writer), title(title), header(header), pageCount(pageCount)
{
    decoratePage();
}

void DocumentPages::newPage()
{
    writer.newPage();
    // Counted before decoratePage, which prints the number.
    ++page;
    decoratePage();
}

// Bottom is 784: a row of 14 at y 770 still fits, at 771 it moves to the next page. A block is not
// split; from Top to Bottom there are 712 points.
void DocumentPages::need(qreal h)
{
    if (y + h > Bottom)
        newPage();
}

void DocumentPages::font(int size, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Noto Serif CJK SC")});
    // At the 72 dots per inch chosen in setUp a pixel is a point, so font sizes share the unit of
    // y and Margin.
    f.setPixelSize(size);
    f.setBold(bold);
    painter.setFont(f);
}

// Uses the font set last, and shortens with an ellipsis what is wider than r; it does not break
// lines or move y.
void DocumentPages::text(const QRectF &r, const QString &t, int flags)
{
    const QString shown =
        QFontMetricsF(painter.font(), &writer).elidedText(t, Qt::ElideRight, r.width());
    painter.drawText(r, flags | Qt::TextSingleLine, shown);
}

void DocumentPages::paragraph(const QString &t, int size, bool bold, const QColor &color)
{
    font(size, bold);
    const qreal width = Width - 2 * Margin;
    // Measured against the writer, not a screen, so that the widths are those of the PDF. At size
    // 9 a single line takes 14.4 points; a longer text takes its measured height plus 5.4.
    const QFontMetricsF metrics(painter.font(), &writer);
    // A record's line is never cut short: what does not fit goes on below.
    const qreal h =
        metrics.horizontalAdvance(t) <= width
            ? size * 1.6
            : metrics.boundingRect(QRectF(0, 0, width, Bottom - Top), Qt::TextWordWrap, t)
                      .height() +
                  size * 0.6;
    need(h);
    painter.setPen(color);
    painter.drawText(QRectF(Margin, y, width, h),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, t);
    // wrapped draws with whatever pen is set, so the colour must not stay behind.
    painter.setPen(Qt::black);
    y += h;
}

void DocumentPages::wrapped(const QString &t, int size)
{
    font(size);
    // Serves for measuring only. The rectangle to draw in is built after need, which may have put
    // y back to Top.
    const QRectF across(Margin, 0, Width - 2 * Margin, Bottom - Top);
    const qreal h =
        QFontMetricsF(painter.font(), &writer).boundingRect(across, Qt::TextWordWrap, t).height() +
        size * 0.6;
    need(h);
    painter.drawText(QRectF(Margin, y, across.width(), h), Qt::TextWordWrap, t);
    y += h;
}

void DocumentPages::table(const QStringList &head, const std::vector<QStringList> &rows,
                          const std::vector<qreal> &widths,
                          const std::function<QColor(std::size_t, int)> &color, int size)
{
    qreal sum = 0;
    for (const qreal w : widths)
        sum += w;
    const qreal total = Width - 2 * Margin;
    // Draws one row at y and moves y below it. index counts body rows across pages, so the shading
    // of every second row continues after a page break.
    const auto drawRow = [&](const QStringList &cells, bool isHead, std::size_t index) {
        need(Row);
        if (isHead)
            painter.fillRect(QRectF(Margin, y, total, Row), QColor(0xE8, 0xEC, 0xF2));
        else if (index % 2 == 1)
            painter.fillRect(QRectF(Margin, y, total, Row), QColor(0xF7, 0xF8, 0xFA));
        // Set after need, because a page break draws the header and leaves its own font behind.
        font(size, isHead);
        qreal x = Margin;
        // Stops at the shorter of cells and widths, so a surplus cell is left out rather than read
        // past the widths.
        for (int c = 0; c < cells.size() && c < static_cast<int>(widths.size()); ++c) {
            const qreal w = widths[static_cast<std::size_t>(c)] / sum * total;
            painter.setPen(!isHead && color ? color(index, c) : QColor(Qt::black));
            text(QRectF(x + 3, y, w - 6, Row), cells[c]);
            x += w;
        }
        painter.setPen(QPen(QColor(0xC0, 0xC4, 0xCC), 0.5));
        painter.drawLine(QPointF(Margin, y + Row), QPointF(Margin + total, y + Row));
        painter.setPen(Qt::black);
        y += Row;
    };
    drawRow(head, true, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Tested here although drawRow asks for room itself: only this way is the head repeated on
        // the new page.
        if (y + Row > Bottom) {
            newPage();
            drawRow(head, true, 0);
        }
        drawRow(rows[i], false, i);
    }
    y += 8;
}

void DocumentPages::decoratePage()
{
    const ReportHeader &h = header;
    font(12, true);
    // The title may run from 42 to 342 and the time from 353 to 553, so the two do not meet.
    text(QRectF(Margin, Margin - 14, 300, 16), title);
    font(8);
    text(QRectF(Width - Margin - 200, Margin - 14, 200, 16), isoTime(h.at),
         Qt::AlignRight | Qt::AlignVCenter);
    // A long field is shortened so that every field keeps its place in the line.
    const QFontMetricsF metrics(painter.font(), &writer);
    const auto field = [&](const QString &value) {
        return metrics.elidedText(value, Qt::ElideRight, 110);
    };
    QStringList parts{h.tool, QStringLiteral("端口 Port %1").arg(field(h.port)),
                      QStringLiteral("线路 Line %1").arg(lineText(h))};
    if (!h.operatorName.isEmpty())
        parts << QStringLiteral("操作员 Operator %1").arg(field(h.operatorName));
    if (!h.site.isEmpty())
        parts << QStringLiteral("现场 Site %1").arg(field(h.site));
    text(QRectF(Margin, Margin + 2, Width - 2 * Margin, 12), parts.join(QStringLiteral("  ·  ")));
    painter.setPen(QPen(QColor(0x40, 0x50, 0x70), 0.8));
    painter.drawLine(QPointF(Margin, Margin + 18), QPointF(Width - Margin, Margin + 18));
    painter.setPen(Qt::black);
    font(8);
    // A count of 0 means the total is not yet known, as in the counting pass. The number has its
    // own fixed line, so its length does not shift the content.
    const QString number =
        pageCount > 0 ? QStringLiteral("第 %1 页，共 %2 页  Page %1 of %2").arg(page).arg(pageCount)
                      : QStringLiteral("第 %1 页  Page %1").arg(page);
    // The footer starts at 790, below Bottom at 784, so content that keeps to need does not reach
    // it.
    text(QRectF(Margin, Height - Margin - 10, Width - 2 * Margin, 12), number,
         Qt::AlignHCenter | Qt::AlignVCenter);
    y = Top;
}

namespace
{

// Used for both passes, so that they break pages alike. The page has no margins of its own: the
// origin is the paper's corner, and the drawing code keeps Margin itself.
void setUp(QPdfWriter &writer, const QString &title, const ReportHeader &header)
{
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(title + QLatin1Char(' ') + isoTime(header.at));
    writer.setCreator(header.tool);
}

} // namespace

// body runs twice and must draw the same both times; one that uses up or changes its data would
// make the page count wrong.
void writePages(QIODevice &device, const QString &title, const ReportHeader &header,
                const std::function<void(DocumentPages &)> &body)
{
    int pageCount = 0;
    {
        // The block ends the first document completely. Its objects go in reverse order, painter
        // before writer before buffer, and the count is read while pages still exists.
        QBuffer counting;
        counting.open(QIODevice::WriteOnly);
        QPdfWriter writer(&counting);
        setUp(writer, title, header);
        DocumentPages pages(writer, title, header, 0);
        body(pages);
        pageCount = pages.pages();
    }
    // The PDF is finished when pages and then the writer are destroyed on return, so the device
    // must stay open until then.
    QPdfWriter writer(&device);
    setUp(writer, title, header);
    DocumentPages pages(writer, title, header, pageCount);
    body(pages);
}

} // namespace Report
