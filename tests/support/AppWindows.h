#pragma once

#include "platform/Platform.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class frmMain;

// Every window of ours, opened from a main window, for the tests that walk all of them (texts
// translated, texts that fit) and the screenshots. A new window is one entry in appWindows().
struct AppWindow {
    QString name;
    // Opens the window, shown; the main window (made with platform) owns it.
    std::function<QWidget *(frmMain &main, Platform &platform)> open;
};
const std::vector<AppWindow> &appWindows();
