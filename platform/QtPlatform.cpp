/*
 * Builds the platform objects and lends them out by reference.
 */
#include "platform/QtPlatform.h"

QtPlatform::QtPlatform(const QString &applicationName)
    : settings(applicationName), portMap(settings), serial(portMap)
{
}

Platform QtPlatform::platform()
{
    return Platform{clock, timers, serial, settings, messages, shell, pump};
}
