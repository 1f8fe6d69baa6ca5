#include "platform/QtTimer.h"

QtTimer::QtTimer(QObject *parent) : Timer(parent)
{
    // Poll and reply timers need millisecond accuracy, not the coarse default.
    timer.setTimerType(Qt::PreciseTimer);
    resume.setTimerType(Qt::PreciseTimer);
    resume.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &Timer::tick);
    // The first tick after a release is on the period's grid; the period goes on from there.
    connect(&resume, &QTimer::timeout, this, [this] {
        start();
        emit tick();
    });
}

void QtTimer::start()
{
    timer.start();
    period.start();
}

void QtTimer::setInterval(int ms)
{
    timer.setInterval(ms);
    if (isEnabled()) {
        resume.stop();
        held = false;
        start();
    }
}

int QtTimer::interval() const
{
    return timer.interval();
}

void QtTimer::setEnabled(bool on)
{
    if (on && !isEnabled() && timer.interval() > 0) {
        start();
    } else if (!on) {
        timer.stop();
        resume.stop();
        held = false;
    }
}

bool QtTimer::isEnabled() const
{
    return timer.isActive() || held || resume.isActive();
}

bool QtTimer::hold()
{
    if (!timer.isActive())
        return held;
    // A precise QTimer keeps its ticks at whole periods from its start while it is on time.
    timer.stop();
    held = true;
    return true;
}

void QtTimer::release()
{
    if (!held)
        return;
    held = false;
    const qint64 ms = timer.interval();
    const qint64 elapsed = period.elapsed();
    const qint64 next = ms > 0 ? (elapsed / ms + 1) * ms : elapsed;
    resume.start(static_cast<int>(next - elapsed));
}
