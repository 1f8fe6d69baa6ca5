#include "app/CountBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

CountBar::CountBar(QWidget *parent) : QWidget(parent)
{
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setTextVisible(false);
    count = new QLabel(this);
    count->setObjectName(QStringLiteral("progressCount"));
    count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // As wide as the widest count a job window has, so that the bar neither moves nor is drawn
    // again as the count grows a digit.
    count->setFixedWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("000000 / 000000")));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bar, 1);
    row->addWidget(count);
    setRange(0, 1);
    setValue(0);
}

void CountBar::setRange(int minimum, int maximum)
{
    bar->setRange(minimum, maximum);
    showCount();
}

void CountBar::setValue(int value)
{
    // Drawn from the event loop, never at once: a job counts faster than a bar is drawn.
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
    showCount();
}

int CountBar::value() const
{
    return bar->value();
}

int CountBar::maximum() const
{
    return bar->maximum();
}

void CountBar::setTextVisible(bool visible)
{
    counting = visible;
    showCount();
}

void CountBar::showCount()
{
    count->setText(counting ? QStringLiteral("%1 / %2").arg(bar->value()).arg(bar->maximum())
                            : QString());
}
