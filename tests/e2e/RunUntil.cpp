/*
 * Waits in tests by turning the Qt event loop in short steps until a condition holds or time runs
 * out; a fixed wait uses a condition that stays false.
 */
#include "RunUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last look, in case the condition came true just before the deadline.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void runFor(int ms)
{
    runUntil([] { return false; }, ms);
}
