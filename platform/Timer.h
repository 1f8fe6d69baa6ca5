#pragma once

#include <QObject>

// A window timer: an interval in milliseconds, an enabled state and a tick that reaches every
// connected receiver in connection order. Enabling a timer that is already enabled changes
// nothing; changing the interval of an enabled timer starts its period afresh. An enabled timer
// put at 0 ticks once the events already waiting have run, and again on each pass of the event
// loop until it is changed; a timer at 0 cannot be enabled.
class Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;

    // Leaves out ticks that nobody needs, for a timer with a single receiver: while held, an
    // enabled timer keeps its period but delivers no tick; released, it ticks next when its
    // period would have ticked anyway. Disabling releases it. False when the timer cannot hold.
    virtual bool hold() { return false; }
    virtual void release() {}

signals:
    void tick();
};

class TimerFactory
{
public:
    virtual ~TimerFactory() = default;
    virtual Timer *createTimer(QObject *parent) = 0;
};
