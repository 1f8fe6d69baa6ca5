#pragma once

#include <QString>
#include <functional>
#include <utility>

class QPushButton;
class QWidget;

// The start and stop buttons of a job window: "开始" (or startText) and "停止", named "start" and
// "stop" for the tests, each doing what it is given when clicked. The window places them.
std::pair<QPushButton *, QPushButton *> startStopButtons(QWidget *window,
                                                         const std::function<void()> &start,
                                                         const std::function<void()> &stop,
                                                         const QString &startText = QString());
