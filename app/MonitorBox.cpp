#include "app/MonitorBox.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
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
    // A logged frame is two lines ("发送: " and its bytes), so two blocks per entry plus the
    // empty one after the last CR LF. A block limit also turns off the undo history, which
    // would otherwise keep every entry a second time.
    document()->setMaximumBlockCount(2 * entries + 1);
}

QMenu *MonitorBox::createContextMenu()
{
    QMenu *menu = createStandardContextMenu();
    menu->addSeparator();
    QAction *save = menu->addAction(QStringLiteral("保存日志..."));
    save->setObjectName(QStringLiteral("saveLog"));
    connect(save, &QAction::triggered, this, &MonitorBox::askAndSaveLog);
    QAction *live = menu->addAction(QStringLiteral("实时监测..."));
    live->setObjectName(QStringLiteral("liveView"));
    live->setShortcut(LiveViewShortcut);
    connect(live, &QAction::triggered, this, &MonitorBox::liveViewRequested);
    QAction *scan = menu->addAction(QStringLiteral("总线扫描..."));
    scan->setObjectName(QStringLiteral("busScan"));
    scan->setShortcut(BusScanShortcut);
    connect(scan, &QAction::triggered, this, &MonitorBox::busScanRequested);
    return menu;
}

void MonitorBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool MonitorBox::saveLog(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text().toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

void MonitorBox::askAndSaveLog()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存日志"), QDir::home().filePath(QStringLiteral("kt40-log.txt")),
        QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (!saveLog(path))
        QMessageBox::warning(this, QStringLiteral("保存日志"),
                             QStringLiteral("无法写入文件:\n") + QDir::toNativeSeparators(path));
}
