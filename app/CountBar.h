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

private:
    void showCount();

    QProgressBar *bar = nullptr;
    QLabel *count = nullptr;
    bool counting = false;
};
