#pragma once

#include <QPlainTextEdit>

class QMenu;

// The monitor box: a log of entries, each ending in CR LF. Appending works at the end of the
// document, so an entry costs the same however long the log has grown. The oldest entries are
// dropped beyond entryLimit().
class MonitorBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int DefaultEntryLimit = 100000;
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

    int entryLimit() const { return limit; }
    void setEntryLimit(int entries);

    // The standard edit menu with "保存日志...", "实时监测..." and "总线扫描..." added; the
    // caller owns it.
    QMenu *createContextMenu();
    // Writes the whole log as UTF-8 text with CR LF line breaks; false when the file cannot be
    // written.
    bool saveLog(const QString &path) const;

signals:
    void liveViewRequested();
    void busScanRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void askAndSaveLog();

    int limit = 0;
};
