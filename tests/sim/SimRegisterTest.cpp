// The simulator's register map, driven by libmodbus as the master.

#include "SimTestSupport.h"

#include <modbus/modbus.h>

namespace
{

using Registers = std::vector<std::uint16_t>;

// The empty derived fixture gives these tests their own suite name; everything they use comes from
// SimTest.
class SimRegisterTest : public SimTest
{
};

TEST_F(SimRegisterTest, ReadsTheWholeMap)
{
    start({"--seed", "7", "--still"});
    ModbusMaster master(link(), 9600);
    ASSERT_TRUE(master.isConnected());

    // A read yields an optional, so a failed request compares unequal to the expected words and
    // needs no check of its own. Address and Baud are neighbours, so one request fetches both.
    EXPECT_EQ(master.read(Reg::Address, 2), (Registers{1, 5})); // address 1, 9600
    EXPECT_EQ(master.read(Reg::Stop, 2), (Registers{0, 0}));    // 1 stop bit, no parity
    EXPECT_EQ(master.read(Reg::Reset, 2), (Registers{0, 0}));   // the key registers read as 0
    // Tests further down rely on these starting types: CH1 is 3 (4~20mA), CH2 is 0 (0~10V) and CH3
    // is 1 (2~10V).
    EXPECT_EQ(master.read(Reg::InputType, 4), (Registers{3, 0, 1, 2}));
    EXPECT_EQ(master.read(Reg::Calibration, 4), (Registers{0, 0, 0, 0}));
    EXPECT_EQ(master.read1(Reg::SensorType), 0);
    EXPECT_EQ(master.read(Reg::Enable, 8), (Registers{1, 1, 1, 1, 0, 0, 0, 0}));
    const auto temperature = master.read1(Reg::Temperature);
    ASSERT_TRUE(temperature);
    EXPECT_NEAR(static_cast<std::int16_t>(*temperature), 250, 25);
    // The identifier comes from the seed.
    const auto id = master.read1(Reg::Identifier);
    ASSERT_TRUE(id);
    // The second simulator runs without --still, so the identifier must depend on the seed and not
    // on that option.
    start({"--seed", "7"});
    ModbusMaster again(link(), 9600);
    EXPECT_EQ(again.read1(Reg::Identifier), id);
}

// Physical values follow the raw converter value, the input type and the limits.
TEST_F(SimRegisterTest, ValuesAreConsistentWithTypeAndLimits)
{
    // Raw values, physical values and limits come from four separate requests, so they agree only
    // if the readings stand still meanwhile.
    start({"--seed", "11", "--still"});
    ModbusMaster master(link(), 9600);
    const auto raw = master.read(Reg::Raw, 8);
    const auto values = master.read(Reg::Value, 8);
    const auto upper = master.read(Reg::Upper, 4);
    const auto lower = master.read(Reg::Lower, 4);
    ASSERT_TRUE(raw && values && upper && lower);
    for (std::size_t ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        const int x = (*raw)[ch];
        EXPECT_LE(x, 4000);
        const double low = static_cast<std::int16_t>((*lower)[ch]);
        const double high = static_cast<std::int16_t>((*upper)[ch]);
        // Linear scaling between the limits: with 0 and 500, raw 2000 gives 500 * 2000 / 4000 =
        // 250. The tolerance leaves room for rounding to a whole number.
        const double expected = low + (high - low) * x / 4000.0;
        EXPECT_NEAR(static_cast<std::int16_t>((*values)[ch]), expected, 1.0);
    }
    for (std::size_t ch = 4; ch < 8; ++ch) // channels a KT40 does not have
        EXPECT_EQ((*values)[ch], 0);

    // New limits and calibration change the physical value, not the raw one.
    ASSERT_TRUE(master.write(Reg::Upper + 1, 2000));                              // CH2 to 200.0
    ASSERT_TRUE(master.write(Reg::Lower + 1, static_cast<std::uint16_t>(-1000))); // -100.0
    const double x2 = (*raw)[1];
    // Raw 2000 would now give -1000 + 3000 * 2000 / 4000 = 500, that is 50.0. The raw value read
    // at the start still serves because --still holds it.
    EXPECT_NEAR(static_cast<std::int16_t>(*master.read1(Reg::Value + 1)), -1000 + 3000 * x2 / 4000,
                1.0);
    // Calibration counts in tenths of a percent and scales the span above the lower limit, not the
    // finished value: for raw 2000, 1500 * 1.1 - 1000 = 650, where scaling the result would give
    // 550.
    ASSERT_TRUE(master.write(Reg::Calibration + 1, 100)); // +10.0 %
    EXPECT_NEAR(static_cast<std::int16_t>(*master.read1(Reg::Value + 1)),
                -1000 + 3000 * x2 / 4000 * 1.1, 1.0);
    EXPECT_EQ(master.read1(Reg::Raw + 1), (*raw)[1]);
}

// 12-bit codes 4094 and 4095 on the live-zero types (CH1 4~20mA, CH3 2~10V), F800 on demand.
TEST_F(SimRegisterTest, OpenCircuitOverRangeAndError)
{
    start({"--open", "1,2", "--over", "3", "--error", "4,temp"});
    ModbusMaster master(link(), 9600);
    const auto raw = master.read(Reg::Raw, 4);
    const auto values = master.read(Reg::Value, 4);
    ASSERT_TRUE(raw && values);
    // On a live-zero type the lowest valid signal is above zero, so a dead line stands out; on
    // 0~10V it looks like a true zero, and CH2 shows no error.
    EXPECT_EQ((*raw)[0], 4094); // 4~20mA, open
    EXPECT_EQ((*values)[0], ErrorValue);
    EXPECT_EQ((*raw)[1], 0);    // 0~10V, open: no signal
    EXPECT_EQ((*values)[1], 0); // its lower limit
    EXPECT_EQ((*raw)[2], 4095); // 2~10V, over range
    EXPECT_EQ((*values)[2], ErrorValue);
    EXPECT_EQ((*values)[3], ErrorValue); // --error 4
    EXPECT_EQ(master.read1(Reg::Temperature), ErrorValue);
    EXPECT_NE(master.read1(Reg::Upper), ErrorValue); // limits are never an error value
}

// Function 04 gives the 16-bit value of protocol 2 (0-65535); --raw16 makes function 03 give
// protocol 1 (offset binary at 32767 on the bipolar rows, CH2's type 0~10V).
TEST_F(SimRegisterTest, SixteenBitScales)
{
    start({"--seed", "5", "--still"});
    ModbusMaster master(link(), 9600);
    const auto raw12 = master.read(Reg::Raw, 4);
    const auto raw16 = master.readInput(Reg::Raw, 4);
    ASSERT_TRUE(raw12 && raw16);
    // One 12-bit step is 65535 / 4000, about 16.4, on this scale, so 20 absorbs the rounding of
    // the coarser value. Raw 1000 corresponds to about 16384.
    for (std::size_t ch = 0; ch < 4; ++ch)
        EXPECT_NEAR((*raw16)[ch], (*raw12)[ch] / 4000.0 * 65535, 20.0) << "channel " << ch;

    // The same seed makes the new simulator start from the same readings, so raw12 from the first
    // run is still the reference.
    start({"--seed", "5", "--still", "--raw16"});
    ModbusMaster protocol1(link(), 9600);
    const auto p1 = protocol1.read(Reg::Raw, 4);
    ASSERT_TRUE(p1);
    // Here zero signal sits at mid-scale: raw 1000 gives 32767 + 8192 = 40959, where the unipolar
    // row gives 16384.
    EXPECT_NEAR((*p1)[1], 32767 + (*raw12)[1] / 4000.0 * 32768, 20.0); // bipolar row
    EXPECT_NEAR((*p1)[0], (*raw12)[0] / 4000.0 * 65535, 20.0);         // unipolar row
}

TEST_F(SimRegisterTest, WritesAreKept)
{
    start();
    ModbusMaster master(link(), 9600);
    ASSERT_TRUE(master.write(Reg::Upper + 1, 250));
    EXPECT_EQ(master.read1(Reg::Upper + 1), 250);
    ASSERT_TRUE(master.write(Reg::Lower + 3, static_cast<std::uint16_t>(-5)));
    EXPECT_EQ(master.read1(Reg::Lower + 3), 0xFFFB);
    // -128 is sign-extended to 16 bits, FF80, and is accepted, while the Exceptions test expects
    // 128 to be refused.
    ASSERT_TRUE(master.write(Reg::Calibration + 3, static_cast<std::uint16_t>(-128)));
    EXPECT_EQ(master.read1(Reg::Calibration + 3), 0xFF80);
    ASSERT_TRUE(master.write(Reg::InputType, Registers{3, 3, 3, 3}));
    EXPECT_EQ(master.read(Reg::InputType, 4), (Registers{3, 3, 3, 3}));
    ASSERT_TRUE(master.write(Reg::Enable, Registers(8, 1)));
    EXPECT_EQ(master.read(Reg::Enable, 8), Registers(8, 1));
    ASSERT_TRUE(master.write(Reg::SensorType, 0x10)); // K
    EXPECT_EQ(master.read1(Reg::SensorType), 0x10);
    ASSERT_TRUE(master.write(Reg::Parity, 2));
    EXPECT_EQ(master.read1(Reg::Parity), 2);
}

// A module whose memory fails: every write is acknowledged and nothing changes.
TEST_F(SimRegisterTest, ForgetWritesAcknowledgesAndKeepsNothing)
{
    start({"--forget-writes"});
    ModbusMaster master(link(), 9600);
    ASSERT_TRUE(master.write(Reg::Upper + 1, 250));
    EXPECT_EQ(master.read1(Reg::Upper + 1), 500);
    ASSERT_TRUE(master.write(Reg::InputType, Registers{0, 0, 0, 0}));
    EXPECT_EQ(master.read(Reg::InputType, 4), (Registers{3, 0, 1, 2}));
    // The master keeps asking its old station, which must still answer because the new address was
    // not taken.
    ASSERT_TRUE(master.write(Reg::Address, 7));
    EXPECT_EQ(master.read1(Reg::Address), 1);
}

TEST_F(SimRegisterTest, Exceptions)
{
    start();
    ModbusMaster master(link(), 9600);
    std::uint8_t bits[8];
    EXPECT_EQ(modbus_read_bits(master.context(), 0, 8, bits), -1);
    EXPECT_EQ(errno, EMBXILFUN);

    // The request is made while the arguments are evaluated, so lastError belongs to it as long as
    // nothing else is sent in between.
    const auto expectError = [&](bool ok, int error) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(master.lastError(), error) << modbus_strerror(master.lastError());
    };
    expectError(master.read(0x0010).has_value(), EMBXILADD);          // a hole
    // Both ends of this range exist, Restart at 0025 and Value at 0028, but 0026 and 0027 do not,
    // and one missing register refuses the whole read.
    expectError(master.read(Reg::Restart, 4).has_value(), EMBXILADD); // 0025-0028
    expectError(master.read(0x0260).has_value(), EMBXILADD);          // past the map
    expectError(master.readInput(Reg::Value).has_value(), EMBXILADD); // 04: raw only
    expectError(master.write(Reg::Value, 1), EMBXILADD);              // read-only
    expectError(master.write(Reg::Identifier, 1), EMBXILADD);
    expectError(master.write(Reg::InputType + 2, Registers{0, 0, 0}), EMBXILADD); // to 00CC
    expectError(master.write(Reg::Baud, 12), EMBXILVAL);
    expectError(master.write(Reg::Stop, 3), EMBXILVAL);
    expectError(master.write(Reg::Address, 0), EMBXILVAL);
    expectError(master.write(Reg::Address, 256), EMBXILVAL);
    expectError(master.write(Reg::Calibration, 128), EMBXILVAL);
    expectError(master.write(Reg::InputType, 4), EMBXILVAL);
    // Valid codes are not a plain range: 10 hex is accepted in WritesAreKept, the smaller 05 is
    // not.
    expectError(master.write(Reg::SensorType, 0x05), EMBXILVAL);
    expectError(master.write(Reg::Enable, 2), EMBXILVAL);
    expectError(master.write(Reg::Reset, 0x1234), EMBXILVAL);
    expectError(master.write(Reg::Restart, 0x1234), EMBXILVAL);
    // A refused multiple write changes nothing.
    expectError(master.write(Reg::InputType, Registers{1, 1, 9, 1}), EMBXILVAL);
    // The values must be checked before any is stored; otherwise the two leading 1s would show
    // here instead of 3 and 0.
    EXPECT_EQ(master.read(Reg::InputType, 4), (Registers{3, 0, 1, 2}));
}

TEST_F(SimRegisterTest, AnswersItsAddressAndBroadcastOnly)
{
    start({"--address", "7"});
    ModbusMaster master(link(), 9600, 1, 7, 300);
    EXPECT_EQ(master.read1(Reg::Address), 7);
    master.setSlave(8);
    EXPECT_FALSE(master.read1(Reg::Address));
    EXPECT_EQ(master.lastError(), ETIMEDOUT);
    // Station 0 is the broadcast address. Modbus slaves normally stay silent on it, but this
    // module answers a read, which reveals an unknown address.
    master.setSlave(0);
    EXPECT_EQ(master.read1(Reg::Address), 7);

    // A new station address holds at once.
    master.setSlave(7);
    ASSERT_TRUE(master.write(Reg::Address, 200));
    EXPECT_FALSE(master.read1(Reg::Address));
    master.setSlave(200);
    EXPECT_EQ(master.read1(Reg::Address), 200);
}

} // namespace
