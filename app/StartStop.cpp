/*
 * Creates both buttons as children of the window, which deletes them with itself, and connects
 * their clicks to copies of the callbacks.
 */
#include "app/StartStop.h"

#include <QCoreApplication>
#include <QPushButton>

std::pair<QPushButton *, QPushButton *> startStopButtons(QWidget *window,
                                                         const std::function<void()> &start,
                                                         const std::function<void()> &stop,
                                                         const QString &startText)
{
    // A non-empty text is shown as passed, with no translation here.
    auto *startButton = new QPushButton(
        startText.isEmpty() ? QCoreApplication::translate("StartStop", "开始") : startText, window);
    startButton->setObjectName(QStringLiteral("start"));
    auto *stopButton = new QPushButton(QCoreApplication::translate("StartStop", "停止"), window);
    stopButton->setObjectName(QStringLiteral("stop"));
    // The window is the connection's context, so Qt stops calling callbacks that may capture it
    // once it is destroyed.
    QObject::connect(startButton, &QPushButton::clicked, window, start);
    QObject::connect(stopButton, &QPushButton::clicked, window, stop);
    return {startButton, stopButton};
}
