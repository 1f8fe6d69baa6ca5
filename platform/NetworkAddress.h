#pragma once

#include <QString>
#include <optional>

// A port mapped to a gateway on the network instead of a device. "tcp://HOST:PORT" passes the
// line's bytes through unchanged (RTU over TCP, a serial device server's raw port);
// "modbus-tcp://HOST[:PORT]" speaks Modbus TCP to a gateway that puts the requests on its line
// (port 502 when none is given).
struct NetworkAddress {
    enum class Kind { RtuOverTcp, ModbusTcp };
    static constexpr quint16 ModbusTcpPort = 502;

    Kind kind = Kind::RtuOverTcp;
    QString host;
    quint16 port = 0;

    // True for a value that names a network address, well formed or not: such a port is never
    // taken for a device path.
    static bool isNetwork(const QString &value);
    // nullopt for a device path or a malformed address.
    static std::optional<NetworkAddress> parse(const QString &value);
};
