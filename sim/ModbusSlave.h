#pragma once

#include "Crc16.h"

#include <string>

class Module;
typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

// The Modbus RTU slave: checks a received frame and builds the module's reply with libmodbus
// (modbus_reply over a mapping refreshed from the module). libmodbus writes the reply into a
// socket pair instead of the line, so that the caller can time and shape it.
class ModbusSlave
{
public:
    static constexpr std::size_t MaxFrame = 256; // the longest Modbus RTU frame

    explicit ModbusSlave(Module &module);
    ~ModbusSlave();
    ModbusSlave(const ModbusSlave &) = delete;
    ModbusSlave &operator=(const ModbusSlave &) = delete;

    // False when libmodbus or the socket pair could not be set up.
    bool isReady() const { return ctx != nullptr; }

    enum class Verdict { Answer, Ignore, Drop };
    struct Inspection {
        Verdict verdict;
        std::string note; // why a frame is dropped or ignored
    };
    // Whether frame is one whole request of a function whose length is known (03, 04, 06, 10)
    // with a good CRC: a module need not wait for the pause after it.
    static bool isWholeRequest(const Bytes &frame);
    // Length, CRC and station address of a received frame.
    Inspection inspect(const Bytes &frame) const;

    struct Reply {
        Bytes bytes;
        bool restart = false; // the module restarts once the reply is out
        std::string note;
    };
    // The module's answer to a frame that inspect() let through, carried out on the module.
    Reply answer(const Bytes &frame);
    // An exception reply with the given code, the request left undone.
    Reply exception(const Bytes &frame, int code);

private:
    Bytes capture(const Bytes &frame, int exceptionCode);

    Module &module;
    modbus_t *ctx = nullptr;
    modbus_mapping_t *mapping = nullptr;
    int captureFds[2] = {-1, -1};
};
