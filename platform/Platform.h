#pragma once

class Clock;
class TimerFactory;
class SerialLibrary;
class SettingsStore;
class MessageBox;
class ShellOpen;
class EventPump;

// Everything that touches the outside world, handed to the windows and objects at construction.
struct Platform
{
    Clock &clock;
    TimerFactory &timers;
    SerialLibrary &serial;
    SettingsStore &settings;
    MessageBox &messages;
    ShellOpen &shell;
    EventPump &pump;
};
