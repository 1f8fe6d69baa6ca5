#pragma once

// A signal that moves from one level to another along a first-order curve, as an input follows
// a new value of a calibrator: within 0.01 % of the step after the settling time.
class SettlingSignal
{
public:
    // From level from at time at towards to; settleSeconds 0 is there at once.
    SettlingSignal(double from, double to, double at, double settleSeconds);

    double at(double t) const;

private:
    double from;
    double to;
    double start;
    double timeConstant;
};
