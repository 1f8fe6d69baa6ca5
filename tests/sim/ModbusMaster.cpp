/*
 * Wraps a libmodbus RTU context so that tests get optionals and bools instead of return codes. The
 * constructor creates, configures and connects the context, and the destructor undoes this. Each
 * failed transfer stores errno in error, which a later success does not clear, so lastError()
 * means something only right after a failure.
 */
#include "ModbusMaster.h"

#include <cerrno>
#include <modbus/modbus.h>

ModbusMaster::ModbusMaster(const QString &link, int rate, int stopBits, int slave, int timeoutMs)
{
    ctx = modbus_new_rtu(link.toLocal8Bit().constData(), rate, 'N', 8, stopBits);
    if (!ctx)
        return;
    modbus_set_slave(ctx, slave);
    // libmodbus takes seconds and microseconds separately: 1500 ms becomes 1 s and 500000 us.
    modbus_set_response_timeout(ctx, static_cast<std::uint32_t>(timeoutMs / 1000),
                                static_cast<std::uint32_t>(timeoutMs % 1000) * 1000);
    connected = modbus_connect(ctx) == 0;
    if (!connected)
        error = errno;
}

ModbusMaster::~ModbusMaster()
{
    // modbus_free() does not close the line, so an open connection is closed first.
    if (connected)
        modbus_close(ctx);
    if (ctx)
        modbus_free(ctx);
}

void ModbusMaster::setSlave(int slave)
{
    modbus_set_slave(ctx, slave);
}

std::optional<std::vector<std::uint16_t>> ModbusMaster::read(int address, int count)
{
    // The minimum of one element keeps a negative count from turning into a huge size.
    std::vector<std::uint16_t> values(static_cast<std::size_t>(count > 0 ? count : 1));
    if (modbus_read_registers(ctx, address, count, values.data()) != count) {
        // errno is copied at once, before another call can overwrite it.
        error = errno;
        return std::nullopt;
    }
    return values;
}

std::optional<std::vector<std::uint16_t>> ModbusMaster::readInput(int address, int count)
{
    std::vector<std::uint16_t> values(static_cast<std::size_t>(count > 0 ? count : 1));
    if (modbus_read_input_registers(ctx, address, count, values.data()) != count) {
        error = errno;
        return std::nullopt;
    }
    return values;
}

std::optional<std::uint16_t> ModbusMaster::read1(int address)
{
    const auto values = read(address, 1);
    if (!values)
        return std::nullopt;
    // A successful read of one register holds exactly one element, so front() exists.
    return values->front();
}

bool ModbusMaster::write(int address, std::uint16_t value)
{
    if (modbus_write_register(ctx, address, value) != 1) {
        error = errno;
        return false;
    }
    return true;
}

bool ModbusMaster::write(int address, const std::vector<std::uint16_t> &values)
{
    const int count = static_cast<int>(values.size());
    // Success is the number of registers written, so anything other than count is a failure.
    if (modbus_write_registers(ctx, address, count, values.data()) != count) {
        error = errno;
        return false;
    }
    return true;
}
