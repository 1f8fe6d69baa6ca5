#pragma once

// The production platform for the documentation tools, with COM1 mapped to a device (a running
// kt40sim's link) and message boxes recorded instead of shown.
#include "FakePlatform.h"
#include "app/frmMain.h"
#include "platform/MonotonicClock.h"
#include "platform/PortMap.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialLibrary.h"
#include "platform/QtTimer.h"
#include "ui_frmMain.h"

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

// Shows the window and opens COM1 at 9600 for station 1.
inline void showAndOpenCom1(frmMain &window)
{
    Ui::frmMain &ui = window.ui();
    window.show();
    ui.ComboPort->setCurrentIndex(ui.ComboPort->findText(QStringLiteral("COM1")));
    ui.Combt->setCurrentIndex(ui.Combt->findText(QStringLiteral("9600")));
    ui.cmdOpenPort->click();
    ui.Slaveaddr->setText(QStringLiteral("1"));
}
