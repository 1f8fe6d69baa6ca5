#pragma once

#include "platform/Platform.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

class Timer;
class frmMain;

namespace Ui
{
class frmSplash;
}

// The splash window: picture, title and version, the maker's link. It counts 100 ms ticks,
// shows the main window at the 15th and unloads itself at the 20th; a click on its picture
// unloads it at once. An unload asked for while one of its ticks is still being handled takes
// place when that tick has been handled.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TickMs = 100;
    static constexpr std::int32_t MainWindowTick = 15;
    static constexpr std::int32_t UnloadTick = 20;

    explicit frmSplash(Platform &platform, QWidget *parent = nullptr);
    ~frmSplash() override;

    Timer *Timer1() const { return tickTimer; }
    // The main window once shown, while it exists.
    frmMain *mainWindow() const;

    std::int32_t SplashTicks = 0;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Form_Load();
    void Form_Activate();
    void Form_Click();
    void Timer1_Timer();
    void showMainWindow();
    void unload();

    Platform &platform;
    std::unique_ptr<Ui::frmSplash> form;
    Timer *const tickTimer;
    QPixmap picture;
    QPointer<frmMain> shownMain;
    int tickDepth = 0;
    bool unloaded = false;
    bool unloadPending = false;
    bool pressedOnSurface = false;
    bool centred = false;
};
