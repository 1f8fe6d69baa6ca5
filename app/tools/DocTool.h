#pragma once

// What the documentation tools share: they start as the tool does and wait for a job's end.
#include "app/AppSetup.h"
#include "app/Language.h"

#include <QApplication>
#include <QElapsedTimer>

// The language the environment asks for and the tool's look, as the tool itself starts.
inline void startAsTheTool()
{
    AppLanguage::install(AppLanguage::chooseFromEnvironment());
    installLookAndFeel();
}

// Runs the event loop until `done` is set; false when it is not within ms.
inline bool runUntilDone(const bool &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done;
}
