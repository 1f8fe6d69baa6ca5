/*
 * Stands in for the platform in tests: settings live in a map, message boxes and opened targets go
 * into lists instead of onto the screen, and pumping events fires virtual timers. FakePlatform
 * owns one of each and platform() bundles them for the code under test. The clock and the pump
 * share one virtual time, which stands still until a test advances it.
 */
#pragma once

#include "FakeSerialLibrary.h"
#include "VirtualClock.h"

#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "platform/ShellOpen.h"

#include <QString>

#include <map>
#include <vector>

class MemorySettingsStore : public SettingsStore
{
public:
    QString read(const QString &section, const QString &key,
                 const QString &defaultValue) const override;
    void write(const QString &section, const QString &key, const QString &value) override;

    std::map<QString, QString> values; // "Section/Key" -> value
    std::vector<QString> writes;       // "Section/Key=value", in order
};

class RecordingMessageBox : public MessageBox
{
public:
    struct Shown
    {
        QString text;
        QString title;
        Icon icon;
    };
    void show(const QString &text, const QString &title, Icon icon) override
    {
        shown.push_back({text, title, icon});
        // Runs after the entry is recorded, so a handler finds its own message at the back of
        // shown.
        if (onShow)
            onShow();
    }
    // Recorded as shown, with no icon; answered with answer.
    bool ask(const QString &question, const QString &title) override
    {
        shown.push_back({question, title, Icon::None});
        return answer;
    }
    std::vector<Shown> shown;
    std::function<void()> onShow;
    bool answer = false;
};

class RecordingShellOpen : public ShellOpen
{
public:
    struct Opened
    {
        QString target;
        QString directory;
        bool withoutFocus;
    };
    void open(const QString &target, const QString &directory, bool withoutFocus) override
    {
        opened.push_back({target, directory, withoutFocus});
    }
    std::vector<Opened> opened;
};

// Letting pending events run means running the virtual timers that are due now.
class VirtualEventPump : public EventPump
{
public:
    explicit VirtualEventPump(VirtualClock &clock) : clock(clock) {}
    void processEvents() override
    {
        ++calls;
        // Comes before the due timers, so a timer that the handler makes due still fires in this
        // same pump.
        if (onPump)
            onPump();
        clock.runDue();
    }
    int calls = 0;
    std::function<void()> onPump;

private:
    VirtualClock &clock;
};

// Fakes for every seam, on one virtual clock.
struct FakePlatform
{
    explicit FakePlatform(std::uint32_t start = 0) : clock(start) {}

    VirtualClock clock;
    FakeSerialLibrary serial;
    MemorySettingsStore settings;
    RecordingMessageBox messages;
    RecordingShellOpen shell;
    // Declared after clock, which must exist before the pump binds to it.
    VirtualEventPump pump{clock};

    // The clock goes in twice, as the time source and as the maker of timers.
    Platform platform() { return Platform{clock, clock, serial, settings, messages, shell, pump}; }
};
