#pragma once

#include "platform/Timer.h"

#include <QElapsedTimer>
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
    bool hold() override;
    void release() override;

private:
    void start();

    QTimer timer;
    QTimer resume; // from a release to the next tick of the period
    QElapsedTimer period; // since the period began
    bool held = false;
};

class QtTimerFactory : public TimerFactory
{
public:
    Timer *createTimer(QObject *parent) override { return new QtTimer(parent); }
};
