/*
 * Answers Modbus RTU requests on behalf of a Module, with libmodbus used only to compose the reply
 * bytes. A frame goes through inspect first, and only one with the verdict Answer may go to
 * answer, which reads its fields without checking the length again. answer lets the module judge
 * addresses and values, then capture has libmodbus write the reply into one end of a socket pair
 * and reads it back from the other. The register mapping is a scratch copy; the module holds the
 * real values.
 */
#include "ModbusSlave.h"

#include "Module.h"

#include <modbus/modbus.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int MappingRegisters = 0x0260; // 0000-025F
constexpr int MappingInputRegisters = 8; // 0000-0007
constexpr int MaxReadCount = 125;
constexpr int MaxWriteCount = 123;

int word(const Bytes &frame, std::size_t at)
{
    return (frame[at] << 8) | frame[at + 1];
}

std::string hex2(int value)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}
} // namespace

ModbusSlave::ModbusSlave(Module &module) : module(module)
{
    // Datagram sockets keep each reply as one message, so a single recv in capture gets exactly
    // one whole reply.
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, captureFds) != 0)
        return;
    // The device name is never opened: the context only composes replies into the socket pair.
    modbus_t *context = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    mapping =
        modbus_mapping_new_start_address(0, 0, 0, 0, 0, MappingRegisters, 0, MappingInputRegisters);
    // ctx is set only once the socket pair, the context and the mapping all exist. A mapping made
    // without a context stays in its member for the destructor to free.
    if (!context || !mapping) {
        if (context)
            modbus_free(context);
        return;
    }
    modbus_set_socket(context, captureFds[0]);
    // libmodbus sleeps for the response time-out before an exception it raises itself.
    modbus_set_response_timeout(context, 0, 1);
    ctx = context;
}

ModbusSlave::~ModbusSlave()
{
    if (ctx)
        modbus_free(ctx);
    if (mapping)
        modbus_mapping_free(mapping);
    // modbus_free does not close the descriptor it was given, so both ends are closed here.
    for (int fd : captureFds) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ModbusSlave::isWholeRequest(const Bytes &frame)
{
    // The minimum of 8 also makes frame[6], the byte count of a 0x10 request, readable below.
    // Writing 2 registers has a byte count of 4 and so 13 bytes in all.
    if (frame.size() < 8 || frame.size() > MaxFrame)
        return false;
    const int function = frame[1];
    const bool fixedLength = function == 0x03 || function == 0x04 || function == 0x06;
    const bool whole =
        fixedLength ? frame.size() == 8 : function == 0x10 && frame.size() == 9u + frame[6];
    return whole && Crc16::checks(frame);
}

ModbusSlave::Inspection ModbusSlave::inspect(const Bytes &frame) const
{
    if (frame.size() < 4)
        return {Verdict::Drop, "too short for a frame"};
    if (frame.size() > MaxFrame)
        return {Verdict::Drop, "longer than a Modbus frame"};
    // The CRC comes before the station, since the address of a garbled frame means nothing.
    if (!Crc16::checks(frame))
        return {Verdict::Drop, "bad CRC"};
    const int station = frame[0];
    if (station != 0 && station != module.address())
        return {Verdict::Ignore, "for station " + std::to_string(station)};
    const int function = frame[1];
    const bool fixedLength = function == 0x03 || function == 0x04 || function == 0x06;
    // Only the functions with a known length are tested. Any other one passes, so that answer can
    // return the illegal function exception. The test for 9 bytes must come before frame[6] is
    // read, as a frame may have only 4.
    if ((fixedLength && frame.size() != 8) ||
        (function == 0x10 && (frame.size() < 9 || frame.size() != 9u + frame[6])))
        return {Verdict::Drop, "malformed request"};
    return {Verdict::Answer, {}};
}

ModbusSlave::Reply ModbusSlave::answer(const Bytes &frame)
{
    const int function = frame[1];
    if (function != 0x03 && function != 0x04 && function != 0x06 && function != 0x10)
        return exception(frame, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);

    const int start = word(frame, 2);
    if (function == 0x03 || function == 0x04) {
        const int count = word(frame, 4);
        if (count < 1 || count > MaxReadCount)
            return exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
        // The loop below indexes the table directly, so checkRead must admit only ranges that lie
        // inside the mapping.
        if (module.checkRead(function, start, count) != Module::Access::Ok)
            return exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
        std::uint16_t *table =
            function == 0x03 ? mapping->tab_registers : mapping->tab_input_registers;
        // Only the registers asked for are refreshed, right before libmodbus copies them into the
        // reply, so the values are current.
        for (int reg = start; reg < start + count; ++reg)
            table[reg] = module.read(function, reg);
        return {capture(frame, 0), false, {}};
    }

    std::vector<std::uint16_t> values;
    if (function == 0x06) {
        values.push_back(static_cast<std::uint16_t>(word(frame, 4)));
    } else {
        const int count = word(frame, 4);
        // inspect has matched the frame length to the byte count only; here the byte count must
        // also fit the register count, for example 4 for 2 registers.
        if (count < 1 || count > MaxWriteCount || frame[6] != 2 * count)
            return exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
        for (int i = 0; i < count; ++i)
            values.push_back(static_cast<std::uint16_t>(word(frame, 7 + 2 * std::size_t(i))));
    }
    switch (module.checkWrite(start, values)) {
    case Module::Access::IllegalAddress:
        return exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    case Module::Access::IllegalValue:
        return exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
    case Module::Access::Ok:
        break;
    }
    // libmodbus also stores the written values in the mapping, which does no harm because a read
    // refills it from the module. An address that checkWrite allows must lie inside the mapping,
    // or the reply would be an exception although the write below goes ahead.
    Reply reply{capture(frame, 0), false, {}};
    reply.restart = module.write(start, values);
    return reply;
}

ModbusSlave::Reply ModbusSlave::exception(const Bytes &frame, int code)
{
    return {capture(frame, code), false, "exception " + hex2(code)};
}

// An exceptionCode of 0 asks for the normal reply. An empty result means that libmodbus composed
// nothing or that nothing could be read back.
Bytes ModbusSlave::capture(const Bytes &frame, int exceptionCode)
{
    // libmodbus keeps silent towards the broadcast address in RTU; this module answers it, so
    // the reply is composed for a station of its own and readdressed.
    Bytes request = frame;
    const bool broadcast = request[0] == 0;
    // The CRC of the changed request is left stale, as modbus_reply does not check it.
    if (broadcast)
        request[0] = 1;
    const int rc =
        exceptionCode != 0
            ? modbus_reply_exception(ctx, request.data(), static_cast<unsigned>(exceptionCode))
            : modbus_reply(ctx, request.data(), static_cast<int>(request.size()), mapping);
    if (rc <= 0)
        return {};
    Bytes reply(MODBUS_RTU_MAX_ADU_LENGTH);
    // MSG_DONTWAIT keeps an empty socket from blocking the caller.
    const ssize_t n = ::recv(captureFds[1], reply.data(), reply.size(), MSG_DONTWAIT);
    if (n <= 0)
        return {};
    reply.resize(static_cast<std::size_t>(n));
    if (broadcast) {
        // Putting address 0 back changes a byte the CRC covers, so the reply is sealed again.
        reply[0] = 0;
        Crc16::seal(reply);
    }
    return reply;
}
