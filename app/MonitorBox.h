#pragma once

#include "app/Language.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <functional>

class QMenu;

// The monitor box: a log of entries, each ending in CR LF. Appending works at the end of the
// document, so an entry costs the same however long the log has grown. The oldest lines are
// dropped beyond lineLimit(): room for entryLimit() entries of two lines (a logged frame).
class MonitorBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int DefaultEntryLimit = 100000;
    // Lines the box's entries share a text block with. Every block keeps a text layout of its
    // own once shown (about 700 bytes), a line within a block about 50: a block per line made
    // 100,000 entries cost 150 MiB. But a block is laid out again as a whole when it changes,
    // so a new entry gets a block of its own, and the newest entries' blocks are joined into
    // one once they hold this many lines: each line is laid out about twice in all.
    static constexpr int LinesPerBlock = 32;
    // The main window's key for the live view, shown beside the menu entry.
    static constexpr QKeyCombination LiveViewShortcut{Qt::CTRL, Qt::Key_L};
    // ... and for the bus scan.
    static constexpr QKeyCombination BusScanShortcut{Qt::CTRL, Qt::Key_B};

    explicit MonitorBox(QWidget *parent = nullptr);

    // The text with CR LF line breaks, as the user and the log see it.
    QString text() const;
    // Appends text and CR LF, then puts the caret at the end so the box scrolls there.
    void append(const QString &text);
    // Leaves a single blank.
    void clearToBlank();
    // Starts the text below a sibling that reaches down over the box's top edge (the window
    // has "CLR" there), so that a new entry, which draws the whole text area again, does not
    // draw the sibling again too.
    void keepClearOf(const QWidget *sibling);

    int entryLimit() const { return limit; }
    void setEntryLimit(int entries);
    qsizetype lineLimit() const { return 2 * static_cast<qsizetype>(limit) + 1; }

    // Whether each frame's entry starts with its time ("时间戳" in the menu).
    bool timestamps() const { return stamps; }
    void setTimestamps(bool on) { stamps = on; }
    // A frame's entry, with the time of now before it when timestamps() are on.
    QString stamped(const QString &frameEntry) const;

    // The time of day the stamps and the saved log's date are taken from.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };
    // The port and line settings the saved log starts with.
    std::function<QString()> lineSettings;

    // The standard edit menu with "保存日志...", "时间戳", "实时监测...", the module
    // configuration's entries, "总线扫描...", "通信测试...", "调试报告...", "回路校验...",
    // "批量调试..." and "语言 / Language" added; the caller owns it. The language marked is the
    // one of this start (chosen stays for the next start).
    QMenu *createContextMenu();
    // Writes the whole log as UTF-8 text with CR LF line breaks, whole, below a line with the
    // line settings and the date, without blanks at the ends of lines; empty, or the reason it
    // was not written.
    QString saveLog(const QString &path) const;

signals:
    void liveViewRequested();
    // "保存模块配置...", "写入模块配置...", "比较模块配置...".
    void saveConfigRequested();
    void writeConfigRequested();
    void compareConfigRequested();
    void busScanRequested();
    void lineTestRequested();
    // An entry of "语言 / Language": the language for the next start.
    void languageChosen(Language language);
    void reportRequested();
    void loopCheckRequested();
    void commissionRequested();
    // "时间戳" checked or cleared.
    void timestampsChosen(bool on);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void askAndSaveLog();
    void countLines();
    void dropOldestLines();
    void joinTail();
    int endPosition() const;

    int limit = 0;
    bool stamps = false;
    // Lines in the document (line and block separators plus one); -1 after a change that did
    // not come through append(): typing, pasting, setPlainText().
    qsizetype lines = -1;
    bool editing = false;
    // The newest entries, each in a block of its own, and their lines.
    int tailBlocks = 0;
    qsizetype tailLines = 0;
};
