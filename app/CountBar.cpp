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
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bar, 1);
    row->addWidget(count);
    setFormat(QStringLiteral("%v / %m"));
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

void CountBar::setFormat(const QString &newFormat)
{
    format = newFormat;
    // As wide as the widest count a job window has, so that the bar neither moves nor is drawn
    // again as the count grows a digit.
    const QString widest = QString(format)
                               .replace(QLatin1String("%v"), QLatin1String("000000"))
                               .replace(QLatin1String("%m"), QLatin1String("000000"));
    count->setFixedWidth(count->fontMetrics().horizontalAdvance(widest));
    showCount();
}

void CountBar::showCount()
{
    count->setText(counting ? QString(format)
                                  .replace(QLatin1String("%v"), QString::number(bar->value()))
                                  .replace(QLatin1String("%m"), QString::number(bar->maximum()))
                            : QString());
}
