#include "RunUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Each event is handled as it comes, as the window's own loop does (a sleep between rounds
    // would hold every reply and timer of a job under test); done() is checked at least this often.
    QTimer recheck;
    recheck.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void runFor(int ms)
{
    runUntil([] { return false; }, ms);
}
