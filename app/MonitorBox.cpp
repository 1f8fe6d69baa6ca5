#include "app/MonitorBox.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

MonitorBox::MonitorBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setEntryLimit(DefaultEntryLimit);
}

QString MonitorBox::text() const
{
    // Raw text keeps every character as typed; block and line separators are the CR LFs.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    raw.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return raw;
}

void MonitorBox::append(const QString &text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    cursor.insertBlock();
    setTextCursor(cursor);
    // The caret's line is in view now; the last scroll step also shows the bottom margin.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MonitorBox::clearToBlank()
{
    setPlainText(QStringLiteral(" "));
}

void MonitorBox::setEntryLimit(int entries)
{
    limit = entries;
    // One block per entry plus the empty one after the last CR LF. A block limit also turns off
    // the undo history, which would otherwise keep every entry a second time.
    document()->setMaximumBlockCount(entries + 1);
}
