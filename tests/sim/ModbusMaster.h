#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

typedef struct _modbus modbus_t;

// A libmodbus RTU master on the simulator's link: a second, independent implementation of the
// protocol that drives the simulator. 8 data bits, no parity.
class ModbusMaster
{
public:
    ModbusMaster(const QString &link, int rate, int stopBits = 1, int slave = 1,
                 int timeoutMs = 1000);
    ~ModbusMaster();
    ModbusMaster(const ModbusMaster &) = delete;
    ModbusMaster &operator=(const ModbusMaster &) = delete;

    bool isConnected() const { return connected; }
    void setSlave(int slave);

    // Holding registers (function 03), input registers (04); empty on failure.
    std::optional<std::vector<std::uint16_t>> read(int address, int count = 1);
    std::optional<std::vector<std::uint16_t>> readInput(int address, int count = 1);
    std::optional<std::uint16_t> read1(int address);
    bool write(int address, std::uint16_t value);                      // function 06
    bool write(int address, const std::vector<std::uint16_t> &values); // function 10

    // errno of the last failure: EMBXILFUN, EMBXILADD, EMBXILVAL, ETIMEDOUT, EMBBADCRC, ...
    int lastError() const { return error; }
    modbus_t *context() const { return ctx; }

private:
    modbus_t *ctx = nullptr;
    bool connected = false;
    int error = 0;
};
