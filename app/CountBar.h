#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// A job window's progress: a bar and, beside it, its count ("2 / 4"). The Fusion style paints a
// bar's own text across the bar, where the edge of the filled part cuts it into two colours;
// beside the bar it reads whole. The bar is named "progress", the count "progressCount".
class CountBar : public QWidget
{
    Q_OBJECT
public:
    explicit CountBar(QWidget *parent);

    void setRange(int minimum, int maximum);
    void setValue(int value);
    int value() const;
    int maximum() const;
    // The count is shown only while there is something to count; its place is kept meanwhile.
    void setTextVisible(bool visible);
    // The count's text, "%v / %m" unless told: %v the value, %m the maximum, as a bar's format.
    void setFormat(const QString &format);

private:
    void showCount();

    QProgressBar *bar = nullptr;
    QLabel *count = nullptr;
    QString format;
    bool counting = false;
};
