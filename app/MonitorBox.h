#pragma once

#include <QPlainTextEdit>

// The monitor box: a log of entries, each ending in CR LF. Appending works at the end of the
// document, so an entry costs the same however long the log has grown. The oldest entries are
// dropped beyond entryLimit().
class MonitorBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int DefaultEntryLimit = 100000;

    explicit MonitorBox(QWidget *parent = nullptr);

    // The text with CR LF line breaks, as the user and the log see it.
    QString text() const;
    // Appends text and CR LF, then puts the caret at the end so the box scrolls there.
    void append(const QString &text);
    // Leaves a single blank.
    void clearToBlank();

    int entryLimit() const { return limit; }
    void setEntryLimit(int entries);

private:
    int limit = 0;
};
