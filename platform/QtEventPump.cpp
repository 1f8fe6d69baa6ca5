/*
 * Runs the Qt events that are pending, then returns.
 */
#include "platform/QtEventPump.h"

#include <QCoreApplication>

void QtEventPump::processEvents()
{
    QCoreApplication::processEvents();
}
