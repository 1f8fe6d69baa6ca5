/*
 * Checks the shared serial port tables, where a name and its code stand at the same index of two
 * lists, and the lookup from a baud rate to its code.
 */
#include "serial/Global.h"

#include <gtest/gtest.h>

TEST(GlobalTables, RowsAndCodesOfEveryPair)
{
    Global::InitPCommTables();
    ASSERT_EQ(Global::BaudNames.size(), 20u);
    ASSERT_EQ(Global::BaudCodes.size(), 20u);
    EXPECT_EQ(Global::BaudNames.front(), "50");
    EXPECT_EQ(Global::BaudNames[12], "9600");
    EXPECT_EQ(Global::BaudNames.back(), "921600");
    for (std::size_t i = 0; i < Global::BaudCodes.size(); ++i)
        EXPECT_EQ(Global::BaudCodes[i], static_cast<int>(i));

    const std::vector<QString> parityNames{"None", "Even", "Odd", "Mark", "Space"};
    // Unlike the baud codes, these differ from their row numbers: Odd is row 2 but code 8. Data
    // bits use values 0 to 3, stop bits 4 and parity multiples of 8, so one code of each kind
    // combines without overlap.
    const std::vector<std::int16_t> parityCodes{0, 24, 8, 40, 56};
    EXPECT_EQ(Global::ParityNames, parityNames);
    EXPECT_EQ(Global::ParityCodes, parityCodes);
    EXPECT_EQ(Global::DataBitsCodes, (std::vector<std::int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(Global::StopBitsCodes, (std::vector<std::int16_t>{0, 4}));

    // Filling twice keeps one copy of every row.
    Global::InitPCommTables();
    EXPECT_EQ(Global::BaudNames.size(), 20u);
}

TEST(GlobalTables, BaudCodeOfRate)
{
    // Only an exact rate has a code: 9601 gives -1, not the 12 of 9600.
    const std::pair<int, int> cases[] = {
        {50, 0},     {300, 5},     {9600, 12}, {19200, 13}, {57600, 15}, {115200, 16},
        {921600, 19}, {43000, -1}, {56000, -1}, {0, -1},     {-9600, -1}, {9601, -1},
    };
    for (const auto &[rate, code] : cases)
        EXPECT_EQ(Global::GetBaudCode(rate), code) << rate;
}
