#include "platform/QtTimer.h"

QtTimer::QtTimer(QObject *parent) : Timer(parent)
{
    // Poll and reply timers need millisecond accuracy, not the coarse default.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &Timer::tick);
}

void QtTimer::setInterval(int ms)
{
    timer.setInterval(ms);
}

int QtTimer::interval() const
{
    return timer.interval();
}

void QtTimer::setEnabled(bool on)
{
    if (on && !timer.isActive() && timer.interval() > 0)
        timer.start();
    else if (!on)
        timer.stop();
}

bool QtTimer::isEnabled() const
{
    return timer.isActive();
}
