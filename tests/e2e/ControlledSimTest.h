#pragma once

#include "SimProcess.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

// A window's test against one kt40sim on COM9, driven through the simulator's control FIFO in
// the test's own folder as an engineer at the bench would; the simulator's log is printed when the
// test fails.
class ControlledSimTest : public ::testing::Test
{
protected:
    static constexpr int Port = 9;
    SimProcess sim{Port};
    QTemporaryDir dir;

    // Starts the simulator with its control FIFO and arguments; a failure ends the test.
    void startSim(const QStringList &arguments)
    {
        ASSERT_TRUE(sim.start(QStringList{"--control", control()} + arguments))
            << sim.errorText().toStdString();
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().toStdString();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString control() const { return dir.filePath(QStringLiteral("control")); }
    // Writes command (a line) to the control FIFO.
    bool sendControl(const QByteArray &command) const
    {
        QFile fifo(control());
        return fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && fifo.write(command) > 0;
    }
};
