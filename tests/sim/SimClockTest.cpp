// The module's timing on a clock the test moves: the reset key's window after power-up and after
// a restart, the drifting inputs, the error value's blink, and the signals a calibrator applies
// (their settling, the converter's error and noise). The module is built from a command
// line as kt40sim builds it and answers raw request frames through its Modbus slave.

#include "ModbusSlave.h"
#include "Module.h"
#include "RawLine.h"
#include "SimOptions.h"
#include "SimTestSupport.h"
#include "buildconfig.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace
{

class ManualClock : public SimClock
{
public:
    double now() const override { return t; }
    double t = 5000.0; // anywhere on a steady clock
};

// Register values as they stand in a frame: "12 34 00 05".
std::string words(std::initializer_list<unsigned> values)
{
    Bytes bytes;
    for (const unsigned value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return hex(bytes);
}

class SimClockTest : public ::testing::Test
{
protected:
    ManualClock clock;
    SimOptions options;
    std::unique_ptr<Module> module;
    std::unique_ptr<ModbusSlave> slave;

    // Powers the module up now with these kt40sim options.
    void start(std::vector<std::string> arguments, std::uint64_t seed = 1)
    {
        arguments.insert(arguments.begin(), {"kt40sim", "--link", "unused"});
        std::vector<const char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(argument.c_str());
        const ParsedOptions parsed = parseOptions(static_cast<int>(argv.size()), argv.data());
        ASSERT_TRUE(parsed.options) << parsed.error;
        options = *parsed.options;
        slave.reset();
        module = std::make_unique<Module>(options, seed, clock);
        slave = std::make_unique<ModbusSlave>(*module);
        ASSERT_TRUE(slave->isReady());
    }

    // The reply to a request given without its CRC, in hex without its CRC, or "bad CRC".
    std::string exchange(const std::string &request)
    {
        const ModbusSlave::Reply reply = slave->answer(withCrc(hex(request)));
        if (reply.restart)
            module->powerUp();
        if (!crcChecks(reply.bytes))
            return "bad CRC: " + hex(reply.bytes);
        return hex(Bytes(reply.bytes.begin(), reply.bytes.end() - 2));
    }

    std::vector<std::uint16_t> read(int reg, int count)
    {
        std::vector<std::uint16_t> values;
        for (int n = 0; n < count; ++n)
            values.push_back(module->read(0x03, reg + n));
        return values;
    }

    // The raw 12-bit and the physical value of channel 1..4.
    std::pair<int, int> reading(int channel)
    {
        return {module->read(0x03, Reg::Raw + channel - 1),
                static_cast<std::int16_t>(module->read(0x03, Reg::Value + channel - 1))};
    }
};

using Unit = ControlLine::Unit;
constexpr auto mA = Unit::MilliAmpere;
constexpr auto V = Unit::Volt;
constexpr int Error = static_cast<std::int16_t>(ErrorValue);

// The reset key is taken up to 2 s after power-up and refused with exception 03 after that,
// the settings kept; the restart key's power-up opens a new window.
TEST_F(SimClockTest, ResetKeyWithinTwoSecondsOfPowerUpOnly)
{
    const struct {
        double after;
        bool taken;
    } cases[] = {{0.0, true}, {1.999, true}, {2.0, true}, {2.001, false}, {2.2, false}, {60, false}};
    const std::string reset = "09 06 00 24 " + words({BuildConfig::ResetKey});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after);
        start({"--address", "9", "--baud", "19200"});
        clock.t += c.after;
        if (c.taken) {
            EXPECT_EQ(exchange(reset), reset); // the echo
            EXPECT_EQ(module->address(), 1);
            EXPECT_EQ(module->storedLine().baudPosition, 5); // 9600
        } else {
            EXPECT_EQ(exchange(reset), "09 86 03");
            EXPECT_EQ(exchange("09 03 00 1E 00 02"), "09 03 04 00 09 00 06");
        }
    }

    start({"--address", "9"});
    clock.t += 30;
    const std::string restart = "09 06 00 25 " + words({BuildConfig::RestartKey});
    ASSERT_EQ(exchange(restart), restart);
    clock.t += 2.001;
    EXPECT_EQ(exchange(reset), "09 86 03");
    start({"--address", "9"});
    clock.t += 30;
    ASSERT_EQ(exchange(restart), restart);
    clock.t += 1.9;
    EXPECT_EQ(exchange(reset), reset);
}

// The inputs drift, and slowly: under 8 % of full scale (320 of 4000) a second at any moment
// of their slowest period.
TEST_F(SimClockTest, ValuesChangeSlowly)
{
    for (const std::uint64_t seed : {3u, 11u, 12345u}) {
        SCOPED_TRACE(seed);
        start({}, seed);
        constexpr double Step = 0.25;
        std::vector<std::uint16_t> last = read(Reg::Raw, 4);
        const std::vector<std::uint16_t> first = last;
        bool changedIn1500ms = false;
        for (int n = 1; n <= 480; ++n) { // 120 s
            clock.t += Step;
            const std::vector<std::uint16_t> now = read(Reg::Raw, 4);
            for (std::size_t ch = 0; ch < 4; ++ch) {
                EXPECT_LT(std::abs(now[ch] - last[ch]), 320 * Step) << "channel " << ch << " at "
                                                                    << n * Step << " s";
                if (n * Step == 1.5)
                    changedIn1500ms = changedIn1500ms || now[ch] != first[ch];
            }
            last = now;
        }
        EXPECT_TRUE(changedIn1500ms);
    }
}

// --error-blink S: the error value comes and goes, S seconds each from power-up, the other
// channels unaffected; with --still the other half of the time is the still value.
TEST_F(SimClockTest, ErrorValueOnAndOff)
{
    start({"--error", "2", "--error-blink", "1", "--still"});
    const std::uint16_t still = read(Reg::Value + 1, 1)[0];
    ASSERT_NE(still, ErrorValue);
    const std::uint16_t ch1 = read(Reg::Value, 1)[0];
    ASSERT_NE(ch1, ErrorValue);
    const double start = clock.t;
    const struct {
        double at;
        bool error;
    } cases[] = {{0.0, false}, {0.999, false}, {1.0, true},   {1.5, true},
                 {1.999, true}, {2.0, false},  {2.999, false}, {3.2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        clock.t = start + c.at;
        EXPECT_EQ(exchange("01 03 00 28 00 02"),
                  "01 03 04 " + words({ch1, c.error ? ErrorValue : still}));
    }

    std::set<std::uint16_t> ch2;
    std::set<std::uint16_t> others;
    for (clock.t = start; clock.t < start + 2.6; clock.t += 0.1) {
        ch2.insert(read(Reg::Value + 1, 1)[0]);
        others.insert(read(Reg::Value, 1)[0]);
    }
    EXPECT_EQ(ch2, (std::set<std::uint16_t>{still, ErrorValue}));
    EXPECT_EQ(others, (std::set<std::uint16_t>{ch1}));
}

// An applied signal gives the raw value of its share of the input type's range (4000 full scale)
// and the physical value between the limits, corrected by the calibration. The module's inputs:
// CH1 4~20mA 0..1000, CH2 0~10V 0..500, CH3 2~10V -200..800, CH4 0~20mA 0..16000.
TEST_F(SimClockTest, AppliedSignalsFollowTypeLimitsAndCalibration)
{
    const struct {
        const char *settings; // written first, a request without its CRC; empty: none
        int channel;
        double value;
        Unit unit;
        int raw;
        int raw16; // function 04
        int physical;
    } cases[] = {
        {"", 1, 12.0, mA, 2000, 32768, 500},
        {"", 1, 4.0, mA, 0, 0, 0},
        {"", 1, 20.0, mA, 4000, 65535, 1000},
        {"", 1, 20.3, mA, 4075, 65535, 1019},  // a little over full scale still reads
        {"", 1, 20.5, mA, 4095, 65535, Error}, // over range
        {"", 1, 3.0, mA, 0, 0, 0},             // below the range, not open
        {"", 1, 0.9, mA, 4094, 0, Error},      // open circuit
        {"", 1, 5.0, V, 4094, 0, Error},       // no current: open
        {"", 2, 5.0, V, 2000, 32768, 250},
        {"", 2, 2.5, V, 1000, 16384, 125},
        {"", 2, -1.0, V, 0, 0, 0},
        {"", 2, 10.5, V, 4095, 65535, 512},   // over range, no error value on 0~10V
        {"", 2, 10.235, V, 4095, 65535, 512}, // 4094 would say open: over range
        {"", 2, 12.0, mA, 0, 0, 0},           // no voltage
        {"", 3, 6.0, V, 2000, 32768, 300},
        {"", 3, 1.0, V, 0, 0, -200},
        {"", 3, 0.4, V, 4094, 0, Error},
        {"", 4, 10.0, mA, 2000, 32768, 8000},
        {"", 4, 0.0, mA, 0, 0, 0},                                     // 0~20mA has no open circuit
        {"01 06 00 B4 00 08", 1, 20.0, mA, 4000, 65535, 1008},         // calibration +8: +0.8 %
        {"01 06 00 B4 FF 80", 1, 12.0, mA, 2000, 32768, 436},          // -128 on half scale
        {"01 06 00 B6 00 7F", 3, 2.0, V, 0, 0, -200},                  // nothing at the bottom
        {"01 10 00 3D 00 01 02 07 D0", 2, 10.0, V, 4000, 65535, 2000}, // upper 200.0
        {"01 10 00 51 00 01 02 FC 18", 2, 2.5, V, 1000, 16384, -625},  // lower -100.0
        {"01 06 00 C9 00 03", 2, 12.0, mA, 2000, 32768, 250},          // CH2 made 4~20mA
        {"01 06 00 C9 00 03", 2, 5.0, V, 4094, 0, Error},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.settings << " CH" << c.channel << " " << c.value
                                        << (c.unit == mA ? " mA" : " V"));
        start({"--still"});
        if (*c.settings) {
            ASSERT_EQ(exchange(c.settings).substr(0, 5), std::string(c.settings).substr(0, 5));
        }
        module->apply(c.channel - 1, c.value, c.unit);
        EXPECT_EQ(reading(c.channel), std::pair(c.raw, c.physical));
        EXPECT_EQ(module->read(0x04, Reg::Raw + c.channel - 1), c.raw16);
    }

    // The calibrator stays connected through a restart.
    start({"--still"});
    module->apply(0, 12.0, mA);
    const std::string restart = "01 06 00 25 " + words({BuildConfig::RestartKey});
    ASSERT_EQ(exchange(restart), restart);
    EXPECT_EQ(reading(1), std::pair(2000, 500));
}

// --settle MS: a first-order settling that has come within 0.01 % of the step after MS, so 90 %
// after a quarter of it, 99 % after half; a new value starts from where the input stands.
TEST_F(SimClockTest, AppliedSignalSettlesInTheSettleTime)
{
    start({"--still", "--settle", "500"});
    module->apply(1, 0.0, V);
    clock.t += 10;
    ASSERT_EQ(reading(2), std::pair(0, 0));
    module->apply(1, 10.0, V);
    const double applied = clock.t;
    const struct {
        double after;
        int raw;
        int physical;
    } rising[] = {{0.0, 0, 0},        {0.125, 3600, 450}, {0.25, 3960, 495},
                  {0.375, 3996, 500}, {0.5, 4000, 500},   {60, 4000, 500}};
    for (const auto &c : rising) {
        SCOPED_TRACE(c.after);
        clock.t = applied + c.after;
        EXPECT_EQ(reading(2), std::pair(c.raw, c.physical));
    }

    clock.t = applied + 0.125;
    module->apply(1, 0.0, V);
    EXPECT_EQ(reading(2).first, 3600);
    clock.t += 0.125;
    EXPECT_EQ(reading(2).first, 360);
    clock.t += 0.375;
    EXPECT_EQ(reading(2).first, 0);

    start({"--still"});
    module->apply(1, 10.0, V);
    EXPECT_EQ(reading(2).first, 4000); // no --settle: at once
}

// --error-at CH:PCT reads PCT % of span high at full scale, none at the bottom, so that a
// calibration of about -10 PCT cancels it in the physical value (the raw value keeps it).
TEST_F(SimClockTest, ErrorAtFullScaleAndTheCalibrationThatCancelsIt)
{
    const struct {
        const char *errorAt;
        const char *calibration; // written first; empty: none
        int channel;
        double value;
        Unit unit;
        int raw;
        int physical;
    } cases[] = {
        {"1:0.8", "", 1, 4.0, mA, 0, 0},
        {"1:0.8", "", 1, 12.0, mA, 2016, 504},
        {"1:0.8", "", 1, 20.0, mA, 4032, 1008},
        {"1:0.8", "01 06 00 B4 FF F8", 1, 20.0, mA, 4032, 1000}, // -8
        {"1:0.8", "01 06 00 B4 FF F8", 1, 12.0, mA, 2016, 500},
        {"1:0.8", "", 2, 10.0, V, 4000, 500}, // other channels exact
        {"3:-1.5", "", 3, 10.0, V, 3940, 785},
        {"3:-1.5", "01 06 00 B6 00 0F", 3, 10.0, V, 3940, 800}, // +15
        {"1:0.8,4:2", "", 4, 20.0, mA, 4080, 16320},
        {"1:3", "", 1, 20.0, mA, 4095, Error}, // past over range
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.errorAt << " " << c.calibration << " CH" << c.channel << " " << c.value);
        start({"--still", "--error-at", c.errorAt});
        if (*c.calibration) {
            ASSERT_EQ(exchange(c.calibration), c.calibration);
        }
        module->apply(c.channel - 1, c.value, c.unit);
        EXPECT_EQ(reading(c.channel), std::pair(c.raw, c.physical));
    }
}

// --signal-noise PCT: uniform within +-PCT % of span, a new draw every 10 ms, the same for the
// same seed.
TEST_F(SimClockTest, NoiseStaysWithinItsBandAndFollowsTheSeed)
{
    const auto samples = [this](std::uint64_t seed) {
        start({"--still", "--signal-noise", "0.5"}, seed);
        module->apply(1, 5.0, V);
        std::vector<int> raw;
        for (int n = 0; n < 2000; ++n) {
            clock.t += 0.005;
            raw.push_back(reading(2).first);
        }
        return raw;
    };
    const std::vector<int> raw = samples(7);
    const auto [low, high] = std::minmax_element(raw.begin(), raw.end());
    EXPECT_GE(*low, 1980); // 0.5 % of 4000 either way
    EXPECT_LE(*high, 2020);
    EXPECT_LE(*low, 1985);
    EXPECT_GE(*high, 2015);
    int changes = 0;
    for (std::size_t n = 1; n < raw.size(); ++n)
        changes += raw[n] != raw[n - 1];
    EXPECT_GT(changes, 800);  // about every other sample, a new conversion
    EXPECT_LT(changes, 1001); // never within one
    EXPECT_EQ(samples(7), raw);
    EXPECT_NE(samples(8), raw);

    start({"--still"});
    module->apply(1, 5.0, V);
    for (int n = 0; n < 100; ++n, clock.t += 0.005)
        ASSERT_EQ(reading(2).first, 2000); // no noise unless asked
}

} // namespace
