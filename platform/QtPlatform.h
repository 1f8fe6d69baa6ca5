/*
 * Owns one set of platform objects and lends them out as references, so it must outlive the users
 * of the Platform it returns.
 */
#pragma once

#include "platform/DesktopShellOpen.h"
#include "platform/IniSettingsStore.h"
#include "platform/MonotonicClock.h"
#include "platform/Platform.h"
#include "platform/PortMap.h"
#include "platform/QtEventPump.h"
#include "platform/QtMessageBox.h"
#include "platform/QtTimer.h"
#include "platform/RoutingSerialLibrary.h"

// The production platform: Qt and the operating system.
class QtPlatform
{
public:
    explicit QtPlatform(const QString &applicationName);

    Platform platform();

private:
    MonotonicClock clock;
    QtTimerFactory timers;
    // Members are built in this order: the port map needs the settings, the serial library the
    // port map.
    IniSettingsStore settings;
    PortMap portMap;
    RoutingSerialLibrary serial;
    QtMessageBox messages;
    DesktopShellOpen shell;
    QtEventPump pump;
};
