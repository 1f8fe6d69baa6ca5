#pragma once

// The production platform for the documentation tools, with COM1 mapped to a device (a running
// kt40sim's link) and message boxes recorded instead of shown.
#include "FakePlatform.h"
#include "platform/MonotonicClock.h"
#include "platform/PortMap.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialLibrary.h"
#include "platform/QtTimer.h"

struct SimLinkPlatform
{
    explicit SimLinkPlatform(const QString &device)
    {
        settings.values["Ports/COM1"] = device;
    }

    MemorySettingsStore settings;
    PortMap portMap{settings};
    QtSerialLibrary serial{portMap};
    MonotonicClock clock;
    QtTimerFactory timers;
    RecordingMessageBox messages;
    RecordingShellOpen shell;
    QtEventPump pump;
    Platform platform{clock, timers, serial, settings, messages, shell, pump};
};
