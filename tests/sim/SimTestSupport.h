/*
 * Gives the simulator tests their common fixture: each test owns one SimProcess, launches it
 * through start with its own options and then opens the line at link. The register addresses and
 * the error value are shared with them.
 */
#pragma once

#include "ModbusMaster.h"
#include "RawLine.h"
#include "SimProcess.h"

#include <gtest/gtest.h>
#include <iostream>

// Starts a simulator for each test and shows its log when the test fails.
class SimTest : public ::testing::Test
{
protected:
    SimProcess sim;

    void start(const QStringList &arguments = {})
    {
        // A failed start marks the test as failed, but ASSERT_TRUE returns only from this helper,
        // not from the calling test.
        ASSERT_TRUE(sim.start(arguments)) << sim.errorText().toStdString();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "kt40sim log:\n" << sim.log().toStdString();
    }

    QString link() const { return sim.linkPath(); }
};

// Register addresses of the module.
namespace Reg
{
constexpr int Raw = 0x0000;
constexpr int Address = 0x001E;
constexpr int Baud = 0x001F;
constexpr int Temperature = 0x0020;
constexpr int Identifier = 0x0021;
constexpr int Stop = 0x0022;
constexpr int Parity = 0x0023;
constexpr int Reset = 0x0024;
constexpr int Restart = 0x0025;
constexpr int Value = 0x0028;
constexpr int Upper = 0x003C;
constexpr int Lower = 0x0050;
constexpr int Calibration = 0x00B4;
constexpr int InputType = 0x00C8;
constexpr int SensorType = 0x00DC;
constexpr int Enable = 0x0258;
} // namespace Reg

constexpr std::uint16_t ErrorValue = 0xF800;
