/*
 * Fills the parallel name and code tables once, on first need, and looks up a baud code by rate. A
 * name and its code share an index. GetBaudCode runs the fill itself; code that reads the tables
 * directly needs InitPCommTables called first.
 */
#include "serial/Global.h"

namespace Global {

bool TablesReady = false;
std::vector<QString> BaudNames;
std::vector<std::int16_t> BaudCodes;
std::vector<QString> ParityNames;
std::vector<std::int16_t> ParityCodes;
std::vector<QString> DataBitsNames;
std::vector<std::int16_t> DataBitsCodes;
std::vector<QString> StopBitsNames;
std::vector<std::int16_t> StopBitsCodes;

void InitPCommTables()
{
    if (TablesReady)
        return;
    const char *const bauds[] = {"50",    "75",    "110",   "134",    "150",    "300",   "600",
                                 "1200",  "1800",  "2400",  "4800",   "7200",   "9600",  "19200",
                                 "38400", "57600", "115200", "230400", "460800", "921600"};
    // The code is the name's position in the list: 9600 stands thirteenth and gets 12.
    std::int16_t code = 0;
    for (const char *name : bauds) {
        BaudNames.push_back(QString::fromLatin1(name));
        BaudCodes.push_back(code++);
    }
    ParityNames = {"None", "Even", "Odd", "Mark", "Space"};
    // Parity, data bits and stop bits codes use separate bits, so they combine by OR: even, 8 and
    // 2 give 0x18 | 3 | 4 = 0x1F.
    ParityCodes = {0x00, 0x18, 0x08, 0x28, 0x38};
    DataBitsNames = {"5", "6", "7", "8"};
    DataBitsCodes = {0, 1, 2, 3};
    StopBitsNames = {"1", "2"};
    StopBitsCodes = {0, 4};
    TablesReady = true;
}

std::int32_t GetBaudCode(std::int32_t rate)
{
    InitPCommTables();
    for (std::size_t row = 0; row < BaudNames.size() && row < BaudCodes.size(); ++row) {
        bool ok = false;
        const long long name = BaudNames[row].toLongLong(&ok, 10);
        if (ok && name == rate)
            return BaudCodes[row];
    }
    // Code 0 is a valid result (rate 50), so callers must test for a negative value.
    return -1;
}

} // namespace Global
