// The module's timing on a clock the test moves: the reset key's window after power-up and after
// a restart, the drifting inputs and the error value's blink. The module is built from a command
// line as kt40sim builds it and answers raw request frames through its Modbus slave.

#include "ModbusSlave.h"
#include "Module.h"
#include "RawLine.h"
#include "SimOptions.h"
#include "SimTestSupport.h"
#include "buildconfig.h"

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
};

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

} // namespace
