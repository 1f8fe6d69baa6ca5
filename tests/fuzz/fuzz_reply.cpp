// Arbitrary bytes as a received reply, under every code a request can leave pending, through
// the serial object, the reply cycle and the decoders. A request goes out first, shaped after
// the bytes (station, function, register, quantity), so that many of them fit it and reach a
// decoder. The reply vector is exactly as long as
// the bytes received, so AddressSanitizer stops at any read past its end.
#include "ExchangeRig.h"

#include "device/Decoders.h"
#include "frames/FrameCodec.h"
#include "frames/RequestCycle.h"
#include "serial/cComm.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::array<int, 29> Codes = {-1, 0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                       15, 20, 21, 31, 50, 51, 54, 55, 56, 57, 60, 61, 62, 99};

struct Rig : ExchangeRig
{
    Rig()
    {
        cycle->appendMonitor = [](const QString &) {};
        cycle->decode = [this](std::int32_t code, const ByteArray &frame) {
            const ByteArray exact(frame.begin(), frame.end());
            const std::vector<Device::Action> actions = Device::decodeActions(code, exact, state);
            for (const Device::Action &a : actions)
                if (a.kind == Device::Action::Kind::Send || a.kind == Device::Action::Kind::SetPendingCmd)
                    std::abort(); // decoding never sends or changes the pending code
        };
        fp.serial.setOpenable({1});
        comm->OpenComm(1, 9600, 0, 0);
    }

    Device::DecodeState state;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Rig rig;
    if (size < 3)
        return 0;
    // First byte: the pending code. Second: the input type position, and whether to append a
    // correct CRC, so that the decoders see far more than the one reply in 65536 whose CRC
    // happens to check.
    rig.cycle->PendingCmd = Codes[data[0] % Codes.size()];
    rig.state.Analog_type1 = (data[1] & 0x07) - 1;
    ByteArray reply(data + 2, data + size);
    if ((data[1] & 0x80) && reply.size() < 20000) {
        const auto n = static_cast<std::int16_t>(reply.size());
        reply.resize(reply.size() + 2);
        GetCRC(reply, n, reply[reply.size() - 2], reply[reply.size() - 1]);
    }
    if (rig.cycle->PendingCmd != RequestCycle::SearchRunning) {
        const auto byte = [&](std::size_t i, std::uint8_t otherwise) {
            return i < reply.size() ? reply[i] : otherwise;
        };
        const std::uint8_t function = byte(1, 0x03) & 0x7F;
        const std::size_t quantity = reply.size() >= 5 ? std::min<std::size_t>((reply.size() - 5) / 2, 125) : 1;
        const bool read = function != 0x06 && function != 0x10;
        const std::uint8_t request[] = {
            byte(0, 1), function,
            read ? std::uint8_t{0x00} : byte(2, 0), read ? std::uint8_t{0x28} : byte(3, 0),
            read ? static_cast<std::uint8_t>(quantity >> 8) : byte(4, 0),
            read ? static_cast<std::uint8_t>(quantity & 0xFF) : byte(5, 0)};
        rig.cycle->SendCommand(GetHEXString(ByteArray(std::begin(request), std::end(request))));
        rig.fp.serial.port(1).written.clear();
        rig.fp.serial.clearCalls();
    }
    rig.fp.serial.feed(1, reply);
    rig.fp.clock.advance(1000);
    if (rig.cycle->PendingCmd == RequestCycle::SearchRunning)
        rig.comm->GetData(); // nobody else takes them during a search
    if (rig.comm->DataLen() != 0)
        std::abort();
    return 0;
}
