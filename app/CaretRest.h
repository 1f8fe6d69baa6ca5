#pragma once

#include <QObject>
#include <QPointer>

class Timer;
class TimerFactory;

// The caret stops blinking after some seconds without typing or clicking, as GTK's does, so that
// a window left alone does not repaint twice a second; it stays shown meanwhile. A key, a click
// or a focus change starts the blinking again.
class CaretRest : public QObject
{
    Q_OBJECT
public:
    static constexpr int RestAfterMs = 10'000;

    CaretRest(TimerFactory &timers, QObject *parent = nullptr);
    // Leaves the blinking as it found it.
    ~CaretRest() override;

    bool resting() const { return rests; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rest();

    QPointer<Timer> timer;
    int blinkMs;
    bool rests = false;
};
