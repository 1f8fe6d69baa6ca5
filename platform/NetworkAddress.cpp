/*
 * Decides in two stages whether a port's configured text is a gateway address: the scheme alone
 * tells network from device path, then QUrl strictly checks the rest.
 */
#include "platform/NetworkAddress.h"

#include <QUrl>

namespace
{
const QLatin1String RtuOverTcpScheme("tcp");
const QLatin1String ModbusTcpScheme("modbus-tcp");

QString schemeOf(const QString &value)
{
    // The index must be above 0: "://host" has no scheme and counts as no network address.
    const qsizetype end = value.indexOf(QLatin1String("://"));
    return end > 0 ? value.left(end).trimmed().toLower() : QString();
}
} // namespace

bool NetworkAddress::isNetwork(const QString &value)
{
    const QString scheme = schemeOf(value);
    return scheme == RtuOverTcpScheme || scheme == ModbusTcpScheme;
}

std::optional<NetworkAddress> NetworkAddress::parse(const QString &value)
{
    if (!isNetwork(value))
        return std::nullopt;
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    NetworkAddress address;
    address.kind = schemeOf(value) == ModbusTcpScheme ? Kind::ModbusTcp : Kind::RtuOverTcp;
    address.host = url.host();
    const int port = url.port(address.kind == Kind::ModbusTcp ? ModbusTcpPort : 0);
    if (port < 1 || port > 65535)
        return std::nullopt;
    address.port = static_cast<quint16>(port);
    return address;
}
