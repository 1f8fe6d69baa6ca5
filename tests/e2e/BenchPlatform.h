#pragma once

#include "FakePlatform.h"
#include "platform/IniSettingsStore.h"
#include "platform/MonotonicClock.h"
#include "platform/PortMap.h"
#include "platform/QtEventPump.h"
#include "platform/QtTimer.h"
#include "platform/RoutingSerialLibrary.h"

// The production platform, but message boxes and the shell are recorded instead of waiting for
// a user, as on a bench where a test clicks the buttons.
struct BenchPlatform {
    MonotonicClock clock;
    QtTimerFactory timers;
    IniSettingsStore settings{QStringLiteral("kt40tool")};
    PortMap portMap{settings};
    RoutingSerialLibrary serial{portMap};
    RecordingMessageBox messages;
    RecordingShellOpen shell;
    QtEventPump pump;

    Platform platform() { return Platform{clock, timers, serial, settings, messages, shell, pump}; }
};
