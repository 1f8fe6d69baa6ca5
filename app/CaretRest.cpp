/*
 * Stops the caret's blinking when RestAfterMs passes without input. A filter on the whole
 * application restarts one timer, whose tick sets the application's flash time to 0; the value
 * read at construction is what later input and the destructor put back.
 */
#include "app/CaretRest.h"

#include "platform/Timer.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>

CaretRest::CaretRest(TimerFactory &timers, QObject *parent)
    : QObject(parent), timer(timers.createTimer(this)),
      blinkMs(QGuiApplication::styleHints()->cursorFlashTime())
{
    timer->setInterval(RestAfterMs);
    connect(timer, &Timer::tick, this, &CaretRest::rest);
    // With a flash time of 0 or less the caret does not blink in the first place, so the timer
    // never starts.
    timer->setEnabled(blinkMs > 0);
    qApp->installEventFilter(this);
}

CaretRest::~CaretRest()
{
    if (rests)
        QApplication::setCursorFlashTime(blinkMs);
}

void CaretRest::rest()
{
    timer->setEnabled(false);
    rests = true;
    // A flash time of 0 shows the caret without blinking.
    QApplication::setCursorFlashTime(0);
}

bool CaretRest::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
    case QEvent::InputMethod:
        if (blinkMs <= 0)
            break;
        if (rests) {
            rests = false;
            QApplication::setCursorFlashTime(blinkMs);
        }
        // Starts the period afresh.
        timer->setEnabled(false);
        timer->setEnabled(true);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
