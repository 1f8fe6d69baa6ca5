#pragma once

#include "VirtualClock.h"
#include "VirtualLine.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// A module of registers behind a calibrator, in virtual time: each channel reads the fraction of
// its input range applied to it, settling first-order towards it, with noise, and with a hidden
// gain error that its full-scale calibration can cancel. It answers reads (03) and single
// writes (06) of its station after a delay; it stops answering after `answers` requests.
class CalibratedModule
{
public:
    struct Channel {
        int type = 3; // input type position: 0~10V, 2~10V, 0~20mA, 4~20mA
        double lower = 0;
        double upper = 100;
        int calibration = 0;
        double hiddenError = 0; // in calibration units: the gain is 1 + (c + e) / 1000
        // The calibration c acts as sign(c) |c|^trimPower: 1 is linear.
        double trimPower = 1;
        int settleMs = 0;   // time constant of the settling
        double noise = 0;   // peak noise, in the channel's units, alternating in sign
        double applied = 0; // fraction of the input range, now applied
        double from = 0;    // the reading's fraction when it was applied
        std::int64_t appliedAt = 0;
    };

    CalibratedModule(VirtualClock &clock, VirtualLine &line, int station = 3);

    void apply(int channel, double fraction);
    double fraction(int channel) const;

    std::array<Channel, 4> channels;
    std::map<int, std::uint16_t> registers; // other registers (identifier, line settings)
    int answers = 1 << 30;
    bool echoesWrites = true;
    std::vector<int> calibrationWrites; // the values written, in order, per any channel
    int requests = 0;

private:
    std::uint16_t value(int reg);
    VirtualClock &clock;
    int station;
    int samples = 0;
};
