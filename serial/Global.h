#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The line-parameter tables: names and the serial library's codes for them, row by row.
namespace Global {

extern bool TablesReady;
extern std::vector<QString> BaudNames;
extern std::vector<std::int16_t> BaudCodes;
extern std::vector<QString> ParityNames;
extern std::vector<std::int16_t> ParityCodes;
extern std::vector<QString> DataBitsNames;
extern std::vector<std::int16_t> DataBitsCodes;
extern std::vector<QString> StopBitsNames;
extern std::vector<std::int16_t> StopBitsCodes;

// Fills the tables once per process.
void InitPCommTables();

// The code of the first baud row whose name equals rate, or -1.
std::int32_t GetBaudCode(std::int32_t rate);

} // namespace Global
