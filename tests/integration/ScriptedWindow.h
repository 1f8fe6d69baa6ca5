/*
 * Runs the real main window on a fake platform whose clock moves when a test advances it. Each
 * request written to the fake serial port is recorded with its time, then looked up by its exact
 * bytes in the script. The reply found there, or the fallback, is fed back to the port by a timer
 * on the same clock, so tests decide both content and delay. Tests fill the script, open the port,
 * advance the clock, and then read the recorded requests, the samples or the monitor text.
 */
#pragma once

// The main window on fakes in virtual time, with a scripted module on COM1 whose replies come
// after a delay the test chooses, and the live view at hand.

#include "FakePlatform.h"
#include "ReplyFrames.h"
#include "app/AppSetup.h"
#include "app/LiveWindow.h"
#include "app/frmMain.h"
#include "platform/Timer.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace ScriptedModule
{
using ReplyFrames::readAllReply;
using ReplyFrames::withCrc;

inline const ByteArray ReadAll = withCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x04});
inline const ByteArray ReadStation = withCrc({0x01, 0x03, 0x00, 0x1E, 0x00, 0x01}); // station address
} // namespace ScriptedModule

// A module on COM1 whose replies the test scripts: each request gets the next reply queued for
// it, after the given delay (none: no reply).
class ScriptedWindow : public ::testing::Test
{
protected:
    // Empty bytes stand for a module that stays silent; the delay then has no effect.
    struct Reply {
        std::optional<ByteArray> bytes;
        int delayMs = 20;
    };

    // The responder is in place before the window is built, so a request sent during its
    // construction would be recorded too.
    ScriptedWindow()
    {
        installLookAndFeel();
        fp.serial.setOpenable({1});
        fp.serial.setResponder([this](int port, const ByteArray &request) {
            written.push_back({fp.clock.now(), request});
            auto &queue = script[request];
            // The reply is copied out before its queue entry is erased. Once the queue is empty,
            // further requests of the same bytes get the fallback.
            Reply reply = queue.empty() ? fallback(request) : queue.front();
            if (!queue.empty())
                queue.erase(queue.begin());
            if (reply.bytes)
                later(reply.delayMs, [this, port, bytes = *reply.bytes] { fp.serial.feed(port, bytes); });
        });
        window = std::make_unique<frmMain>(platform);
        ui().Slaveaddr->setText("1");
    }

    // The window goes first, while the script and the records that the responder uses still exist.
    // Left to the members' reverse order, they would be destroyed before it.
    ~ScriptedWindow() override
    {
        window.reset();
        pending.clear();
    }

    Reply fallback(const ByteArray &request)
    {
        // The request has already been recorded, so the first one of a test gives 10 + 1 = 11, and
        // later read-all replies carry higher values.
        if (request == ScriptedModule::ReadAll)
            return {ScriptedModule::readAllReply(static_cast<std::uint16_t>(10 + written.size()))};
        return {std::nullopt};
    }

    // Makes a single shot of a repeating timer by switching it off before the call. The timer
    // stays in the pending list until the fixture ends, so it is not destroyed inside its own
    // tick.
    void later(int ms, std::function<void()> f)
    {
        auto timer = std::shared_ptr<Timer>(fp.clock.createTimer(nullptr));
        timer->setInterval(ms);
        Timer *raw = timer.get();
        QObject::connect(raw, &Timer::tick, raw, [raw, f = std::move(f)] {
            raw->setEnabled(false);
            f();
        });
        raw->setEnabled(true);
        pending.push_back(timer);
    }

    Ui::frmMain &ui() { return window->ui(); }

    // A failed assertion here leaves this helper but not the test that called it.
    void open(int ratePosition = 5) // 9600
    {
        ui().Combt->setCurrentIndex(ratePosition);
        ui().cmdOpenPort->click();
        ASSERT_TRUE(window->oComm->PortOpen());
    }

    LiveWindow &live()
    {
        if (!liveWindow) {
            liveWindow = window->openLiveView();
            // The samples' wall clock follows the virtual one, plus what a test adds (a suspend
            // of the machine, while the monotonic clock stands still).
            liveWindow->sampler().wallClock = [this] {
                return WallStart.addMSecs(fp.clock.now() + wallJumpMs);
            };
            QObject::connect(&liveWindow->sampler(), &Live::LiveSampler::sampled,
                             [this](const Live::LiveSample &s) { samples.push_back(s); });
        }
        return *liveWindow;
    }

    void startSampling(int intervalS = 1)
    {
        auto *interval = live().findChild<QComboBox *>("interval");
        interval->setCurrentIndex(interval->findData(intervalS));
        live().findChild<QPushButton *>("startStop")->click();
        ASSERT_TRUE(live().sampler().isRunning());
    }

    // Compares whole frames, CRC included; a request that was never sent gives an empty list.
    std::vector<std::int64_t> sendTimes(const ByteArray &request) const
    {
        std::vector<std::int64_t> times;
        for (const auto &[t, bytes] : written)
            if (bytes == request)
                times.push_back(t);
        return times;
    }

    QString status() { return live().findChild<QLabel *>("status")->text(); }

    QStringList monitorLines() const
    {
        return window->monitorText().split("\r\n", Qt::SkipEmptyParts);
    }

    FakePlatform fp;
    Platform platform = fp.platform();
    std::unique_ptr<frmMain> window;
    LiveWindow *liveWindow = nullptr;
    std::map<ByteArray, std::vector<Reply>> script;
    std::vector<std::pair<std::int64_t, ByteArray>> written;
    std::vector<Live::LiveSample> samples;
    // A fixed offset of 3600 s from UTC keeps the samples' times independent of the machine's time
    // zone.
    const QDateTime WallStart{QDate(2026, 12, 14), QTime(9, 0), QTimeZone(3600)};
    std::int64_t wallJumpMs = 0;
    std::vector<std::shared_ptr<Timer>> pending;
};

