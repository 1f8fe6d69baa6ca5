#pragma once

#include "platform/Timer.h"

#include <QTimer>

// A window timer on QTimer.
class QtTimer : public Timer
{
    Q_OBJECT
public:
    explicit QtTimer(QObject *parent = nullptr);

    void setInterval(int ms) override;
    int interval() const override;
    void setEnabled(bool on) override;
    bool isEnabled() const override;

private:
    QTimer timer;
};

class QtTimerFactory : public TimerFactory
{
public:
    Timer *createTimer(QObject *parent) override { return new QtTimer(parent); }
};
