#pragma once

#include "ControlLine.h"
#include "InputSignals.h"
#include "LineSettings.h"
#include "SettlingSignal.h"
#include "SimClock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

struct SimOptions;

// The KT40 behind its register map: what a read gives, what a write changes, power-up
// and the two keys, timed by the clock it is given.
class Module
{
public:
    enum class Access { Ok, IllegalAddress, IllegalValue };
    static constexpr double ResetWindowSeconds = 2.0;
    static constexpr std::uint16_t ErrorValue = 0xF800;

    // The module starts, powered up, at the clock's present time.
    Module(const SimOptions &options, std::uint64_t seed,
           const SimClock &clock = SimClock::steady());

    // A new power-up at that time on the clock (now, or later for a module still off): the
    // stored line settings take effect and the reset window opens.
    void powerUp(double at);
    void powerUp() { powerUp(clock.now()); }

    // function 03 or 04, count registers from start.
    Access checkRead(int function, int start, int count) const;
    std::uint16_t read(int function, int reg) const;
    // A write of function 06 or 10 is checked whole before any of it is applied.
    Access checkWrite(int start, const std::vector<std::uint16_t> &values) const;
    // Applies a checked write. True when the module restarts once it has answered.
    bool write(int start, const std::vector<std::uint16_t> &values);

    // From now on a calibrator's signal of value in unit at the input of channel 0..3.
    void apply(int channel, double value, ControlLine::Unit unit);

    int address() const { return stationAddress; }
    const LineSettings &activeLine() const { return active; }
    const LineSettings &storedLine() const { return stored; }
    std::uint16_t identifier() const { return id; }

private:
    struct Channel {
        int inputType; // position of Analog_type1: 0~10V, 2~10V, 0~20mA, 4~20mA
        std::int16_t upper;
        std::int16_t lower;
        std::int16_t calibration;
    };
    static constexpr int Channels = InputSignals::Channels;
    static constexpr int EnableRegisters = 8;

    struct Applied {
        ControlLine::Unit unit;
        SettlingSignal signal;
    };

    bool liveZero(int channel) const;
    double signalIn(int channel, ControlLine::Unit unit, double now) const;
    double share(int channel, double now) const;
    bool signalOpen(int channel, double now) const;
    double noise(int channel, double now) const;
    std::uint16_t raw12(int channel, double now) const;
    std::uint16_t raw16(int channel, bool protocol1, double now) const;
    std::uint16_t physical(int channel, double now) const;
    std::uint16_t temperature(double now) const;
    Access checkValue(int reg, std::uint16_t value, double now) const;
    double since(double now) const { return now - startTime; }
    bool readsError(int channel, double now) const;

    const SimClock &clock;
    InputSignals inputs;
    double startTime;
    double powerUpTime;
    int stationAddress;
    LineSettings stored;
    LineSettings active;
    std::uint16_t id;
    std::array<Channel, Channels> channels;
    std::uint16_t sensorType = 0; // PT100
    std::array<std::uint16_t, EnableRegisters> enables{1, 1, 1, 1, 0, 0, 0, 0};
    bool raw16OnFunction3;
    bool forgetWrites;
    std::set<int> openChannels; // 0-based
    std::set<int> overChannels;
    std::set<int> errorChannels; // 0-based channels; -1 is the temperature
    int errorBlinkS = 0;
    std::array<std::optional<Applied>, Channels> applied;
    double settleSeconds;
    double noiseShare; // of the span, either way
    std::uint64_t noiseSeed;
    std::array<double, Channels> errorAtShare; // of the span, at full scale
};
