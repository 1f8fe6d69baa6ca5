// A port's network address and the Modbus TCP framing between the tool's RTU frames and a
// gateway.

#include "FakePlatform.h"
#include "ReplyFrames.h"
#include "frames/FrameCodec.h"
#include "platform/ModbusTcpFraming.h"
#include "platform/NetworkAddress.h"
#include "platform/NetworkSerialLibrary.h"
#include "serial/Global.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <optional>
#include <string>

using ReplyFrames::withCrc;

namespace
{

// The result is dereferenced unchecked, so the text must be well-formed hex bytes with one space
// between them.
ByteArray hex(const char *text)
{
    return *GetByteArrForHexString(QString::fromLatin1(text), QStringLiteral(" "));
}

} // namespace

// The two questions are kept apart: a value can be a network address by its scheme and still be
// refused by the parser. A mistyped address is then reported as such and not tried as a device
// path.
TEST(NetworkAddress, PortMapValues)
{
    using Kind = NetworkAddress::Kind;
    struct Case {
        const char *value;
        bool network; // never taken for a device path
        std::optional<Kind> kind; // nullopt: refused
        const char *host;
        quint16 port;
    };
    // The scheme picks the kind, in upper or lower case and with blanks around the value ignored.
    // Only modbus-tcp falls back to port 502. Brackets around an IPv6 host are taken off, and
    // ports outside 1 to 65535, an empty host, a user name or a path are refused.
    const Case cases[] = {
        {"tcp://192.168.1.50:4001", true, Kind::RtuOverTcp, "192.168.1.50", 4001},
        {"modbus-tcp://192.168.1.60", true, Kind::ModbusTcp, "192.168.1.60", 502},
        {"modbus-tcp://gateway.local:1502", true, Kind::ModbusTcp, "gateway.local", 1502},
        {" TCP://127.0.0.1:5020 ", true, Kind::RtuOverTcp, "127.0.0.1", 5020},
        {"modbus-tcp://[::1]:502", true, Kind::ModbusTcp, "::1", 502},
        {"tcp://192.168.1.50", true, std::nullopt, "", 0}, // a raw port has no default
        {"tcp://192.168.1.50:0", true, std::nullopt, "", 0},
        {"tcp://192.168.1.50:65536", true, std::nullopt, "", 0},
        {"tcp://:4001", true, std::nullopt, "", 0},
        {"tcp://user@host:4001", true, std::nullopt, "", 0},
        {"tcp://host:4001/x", true, std::nullopt, "", 0},
        {"/dev/ttyUSB0", false, std::nullopt, "", 0},
        {"udp://host:502", false, std::nullopt, "", 0},
        {"", false, std::nullopt, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromLatin1(c.value);
        EXPECT_EQ(NetworkAddress::isNetwork(value), c.network);
        const std::optional<NetworkAddress> address = NetworkAddress::parse(value);
        // Both optionals are dereferenced further down, so their presence has to agree first.
        // Refused rows stop after this, and their host and port columns are not looked at.
        ASSERT_EQ(address.has_value(), c.kind.has_value());
        if (!address)
            continue;
        EXPECT_EQ(address->kind, *c.kind);
        EXPECT_EQ(address->host, QString::fromLatin1(c.host));
        EXPECT_EQ(address->port, c.port);
    }
}

// The name lookup is asked for the gateway's host and port; a name it rejects is no such host,
// with its reason. A resolver that cannot be reached now knows nothing of the name either way.
TEST(NetworkSerialLibrary, AHostNameTheResolverRejectsIsNoSuchHost)
{
    using Reason = PortOpenFailure::Reason;
    const struct {
        int error;
        Reason reason;
    } cases[] = {
        {EAI_NONAME, Reason::NoHost},
        {EAI_NODATA, Reason::NoHost},
        {EAI_FAIL, Reason::NoHost},
        {EAI_AGAIN, Reason::Other},
    };
    // This number and the "COM5" key below belong together: it is how the opened port is led to
    // its address.
    constexpr int Port = 5;
    MemorySettingsStore settings;
    // The address names no port, so the 502 expected below comes from the scheme's default.
    settings.write(QStringLiteral("Ports"), QStringLiteral("COM5"),
                   QStringLiteral("modbus-tcp://gw7.plant.example"));
    const PortMap portMap(settings);
    for (const auto &c : cases) {
        SCOPED_TRACE(gai_strerror(c.error));
        std::string asked;
        // The lambda stands in for getaddrinfo: it notes what was asked and returns the row's
        // error, so the test needs no network. It leaves the result list unset, which is right for
        // a lookup that failed.
        NetworkSerialLibrary library(
            portMap, [&](const char *host, const char *service, const addrinfo *, addrinfo **) {
                asked = std::string(host) + ":" + service;
                return c.error;
            });
        // As the master link opens a port: taken, set up, closed when the set-up fails.
        ASSERT_EQ(library.sio_open(Port), 0);
        // Opening succeeds although the name cannot be resolved; the caller learns of the failure
        // from this call.
        EXPECT_NE(library.sio_ioctl(Port, Global::GetBaudCode(9600), 0), 0);
        library.sio_close(Port);
        EXPECT_EQ(asked, "gw7.plant.example:502");
        // The failure is asked for after the port was closed, so closing must not wipe it.
        const PortOpenFailure failure = library.openFailure(Port);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.device.toStdString(), "gw7.plant.example:502");
        EXPECT_EQ(failure.detail.toStdString(), gai_strerror(c.error));
    }
}

// The CRC is taken off and a six-byte header put in front: transaction, protocol 0 and the count
// of bytes that follow. The first request has 6 bytes left without its CRC, so its length is 00
// 06; the second has 11, so 00 0B.
TEST(ModbusTcpFraming, RequestsGoOutInMbapFormWithANewTransactionEach)
{
    ModbusTcpFraming framing;
    EXPECT_EQ(framing.request(withCrc(hex("01 03 00 28 00 04"))),
              hex("00 01 00 00 00 06 01 03 00 28 00 04"));
    EXPECT_EQ(framing.request(withCrc(hex("07 10 00 3C 00 02 04 03 E8 00 00"))),
              hex("00 02 00 00 00 0B 07 10 00 3C 00 02 04 03 E8 00 00"));
    ByteArray badCrc = withCrc(hex("01 03 00 28 00 04"));
    // One flipped bit makes the CRC wrong while the length and the content stay valid.
    badCrc.back() ^= 0x01;
    EXPECT_EQ(framing.request(badCrc), std::nullopt);
    EXPECT_EQ(framing.request(hex("01 03")), std::nullopt);
    EXPECT_EQ(framing.lastTransaction(), 2); // refused frames take no transaction id
}

// What comes back for the request waiting (station 1, or 0 for a broadcast), transaction 1.
TEST(ModbusTcpFraming, OnlyTheReplyToTheRequestWaitingPasses)
{
    // Each row runs on a fresh framing, so its request has transaction 1 and a fitting reply
    // starts with 00 01.
    struct Case {
        const char *name;
        const char *request;
        ByteArray stream;
        ByteArray rtu; // what the caller reads
        std::uint64_t dropped;
    };
    // The length of 5 covers the unit, the function, the byte count and two data bytes. A reply
    // has no CRC on the network; the framing adds one, so that the caller reads an ordinary RTU
    // frame.
    const ByteArray reply = hex("00 01 00 00 00 05 01 03 02 00 F6");
    const ByteArray rtu = withCrc(hex("01 03 02 00 F6"));
    // The late reply carries transaction 0. It is skipped by its own length, so the right reply
    // behind it in the same stream is still found.
    ByteArray staleThenReply = hex("00 00 00 00 00 05 01 03 02 01 11");
    staleThenReply.insert(staleThenReply.end(), reply.begin(), reply.end());
    // The first copy uses up the waiting request, so the second has nothing to answer and is
    // counted as dropped.
    ByteArray twice = reply;
    twice.insert(twice.end(), reply.begin(), reply.end());
    // The last row claims 0x01FF = 511 bytes to follow. It is dropped at once; waiting for that
    // many bytes would hold up the replies after it.
    const Case cases[] = {
        {"fits", "01 03 00 28 00 01", reply, rtu, 0},
        {"exceptionFits", "01 03 00 28 00 01", hex("00 01 00 00 00 03 01 83 02"),
         withCrc(hex("01 83 02")), 0},
        {"wrongTransaction", "01 03 00 28 00 01", hex("00 02 00 00 00 05 01 03 02 00 F6"), {}, 1},
        {"wrongUnit", "01 03 00 28 00 01", hex("00 01 00 00 00 05 02 03 02 00 F6"), {}, 1},
        {"wrongProtocol", "01 03 00 28 00 01", hex("00 01 00 01 00 05 01 03 02 00 F6"), {}, 1},
        {"broadcastTakesAnyUnit", "00 03 00 28 00 01", hex("00 01 00 00 00 05 05 03 02 00 F6"),
         withCrc(hex("05 03 02 00 F6")), 0},
        {"staleReplyBeforeIt", "01 03 00 28 00 01", staleThenReply, rtu, 1},
        {"onlyOnce", "01 03 00 28 00 01", twice, rtu, 1},
        {"lengthOutOfStep", "01 03 00 28 00 01", hex("00 01 00 00 01 FF 01 03 02 00 F6"), {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModbusTcpFraming framing;
        ASSERT_TRUE(framing.request(withCrc(hex(c.request))));
        ByteArray out;
        framing.receive(c.stream.data(), c.stream.size(), out);
        EXPECT_EQ(out, c.rtu);
        EXPECT_EQ(framing.droppedReplies(), c.dropped);
    }
}

TEST(ModbusTcpFraming, AReplyInPiecesPassesWhenItsLastByteComes)
{
    ModbusTcpFraming framing;
    ASSERT_TRUE(framing.request(withCrc(hex("01 03 00 28 00 04"))));
    const ByteArray reply = hex("00 01 00 00 00 0B 01 03 08 00 F6 01 6F 01 A2 26 B0");
    ByteArray out;
    // The loop stops one byte short: 16 of the 17 bytes go in singly and none may reach the caller
    // yet.
    for (std::size_t i = 0; i + 1 < reply.size(); ++i) {
        framing.receive(&reply[i], 1, out);
        ASSERT_TRUE(out.empty()) << "after byte " << i;
    }
    framing.receive(&reply.back(), 1, out);
    EXPECT_EQ(out, withCrc(hex("01 03 08 00 F6 01 6F 01 A2 26 B0")));
    EXPECT_TRUE(CheckCRC(out, static_cast<std::int16_t>(out.size())));

    // After a reset (a new connection) half a reply left over is gone.
    ASSERT_TRUE(framing.request(withCrc(hex("01 03 00 28 00 04"))));
    // Five bytes do not even complete the header. Left in place, they would be read as the start
    // of the next reply and shift all of its fields.
    framing.receive(reply.data(), 5, out);
    framing.reset();
    ASSERT_TRUE(framing.request(withCrc(hex("01 03 00 28 00 04"))));
    // This is transaction 3, as the reset does not start the count again. The reply has one
    // register where four were asked for and still passes: the framing does not compare the amount
    // of data with the request.
    ByteArray next = hex("00 03 00 00 00 05 01 03 02 00 F6");
    out.clear();
    framing.receive(next.data(), next.size(), out);
    EXPECT_EQ(out, withCrc(hex("01 03 02 00 F6")));
}

// A header whose length is below 2 (unit id and function) is dropped; the request still waits,
// and its reply passes when it comes.
TEST(ModbusTcpFraming, AHeaderTooShortForAnyReplyIsDroppedAndTheRequestStillWaits)
{
    // One framing serves both rounds, so transaction ids and the count of dropped replies run on
    // from the first to the second.
    ModbusTcpFraming framing;
    const ByteArray reply = hex("00 01 00 00 00 0B 01 03 08 00 F6 01 6F 01 A2 26 B0");
    ByteArray out;
    for (const char *length : {"00 00", "00 01"}) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(framing.request(withCrc(hex("01 03 00 28 00 04"))));
        const std::uint16_t id = framing.lastTransaction();
        ByteArray bad = hex("00 00 00 00");
        // The id goes out high byte first, so 2 becomes 00 02. With the right id, only the length
        // can be the reason for dropping the header.
        bad[0] = static_cast<std::uint8_t>(id >> 8);
        bad[1] = static_cast<std::uint8_t>(id & 0xFF);
        const ByteArray lengthBytes = hex(length);
        bad.insert(bad.end(), lengthBytes.begin(), lengthBytes.end());
        // The unit id brings the piece to seven bytes.
        bad.push_back(0x01);
        out.clear();
        // The count is compared as a difference, since the second round starts with the first
        // one's drop.
        const std::uint64_t droppedBefore = framing.droppedReplies();
        framing.receive(bad.data(), bad.size(), out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(framing.droppedReplies(), droppedBefore + 1);
        ByteArray good = reply;
        // The reply has the same id as the dropped header, which shows that the drop did not use
        // up the request.
        good[0] = bad[0];
        good[1] = bad[1];
        framing.receive(good.data(), good.size(), out);
        EXPECT_EQ(out, withCrc(hex("01 03 08 00 F6 01 6F 01 A2 26 B0")));
    }
}
