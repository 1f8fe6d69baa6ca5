/*
 * Builds one fixed table that pairs a name with a function opening the window, so a test can loop
 * over them alike. An entry does nothing until it is called with a main window; the pointer then
 * passes through a helper that shows it and hands it back as a plain QWidget.
 */
#include "AppWindows.h"

#include "app/CommissionWindow.h"
#include "app/ConfigDialog.h"
#include "app/LineTestWindow.h"
#include "app/LiveWindow.h"
#include "app/LoopCheckWindow.h"
#include "app/ReportWindow.h"
#include "app/ScanWindow.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"

namespace
{
QWidget *shown(QWidget *window)
{
    window->show();
    return window;
}
} // namespace

const std::vector<AppWindow> &appWindows()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The entries capture nothing: one table serves any number of main windows.
    static const std::vector<AppWindow> windows{
        {QStringLiteral("main"), [](frmMain &main, Platform &) { return shown(&main); }},
        {QStringLiteral("splash"),
         [](frmMain &main, Platform &platform) { return shown(new frmSplash(platform, &main)); }},
        {QStringLiteral("live"),
         [](frmMain &main, Platform &) { return shown(main.openLiveView()); }},
        {QStringLiteral("scan"),
         [](frmMain &main, Platform &) { return shown(main.openBusScan()); }},
        {QStringLiteral("config"),
         [](frmMain &main, Platform &) { return shown(main.configDialog()); }},
        {QStringLiteral("report"),
         [](frmMain &main, Platform &) { return shown(main.openReport()); }},
        {QStringLiteral("loopcheck"),
         [](frmMain &main, Platform &) { return shown(main.openLoopCheck()); }},
        {QStringLiteral("commission"),
         [](frmMain &main, Platform &) { return shown(main.openCommission()); }},
        {QStringLiteral("linetest"),
         [](frmMain &main, Platform &) { return shown(main.openLineTest()); }},
    };
    return windows;
}
