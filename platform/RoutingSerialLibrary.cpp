/*
 * Passes each port call to the device or the network library and hands back its result unchanged.
 * routeOf makes the choice: a port recorded in opened keeps its route, and one not recorded goes
 * by its present port-map value. sio_open records the route once the open has succeeded, and
 * sio_close drops it.
 */
#include "platform/RoutingSerialLibrary.h"

#include "platform/NetworkAddress.h"
#include "platform/PortMap.h"

#include <utility>

RoutingSerialLibrary::RoutingSerialLibrary(const PortMap &portMap)
    : portMap(portMap), devices(portMap), network(portMap)
{
}

RoutingSerialLibrary::Route RoutingSerialLibrary::routeOf(int port) const
{
    // The record comes before the map: a port opened as a device and then mapped to a network
    // address still reaches devices until it is closed.
    if (const auto it = opened.find(port); it != opened.end())
        return it->second;
    return NetworkAddress::isNetwork(portMap.devicePath(port)) ? Route::Network : Route::Device;
}

SerialLibrary &RoutingSerialLibrary::libraryOf(int port)
{
    // as_const selects the const overload; without it this would call itself without end. Casting
    // const away is valid because devices and network are not const members.
    return const_cast<SerialLibrary &>(std::as_const(*this).libraryOf(port));
}

const SerialLibrary &RoutingSerialLibrary::libraryOf(int port) const
{
    if (routeOf(port) == Route::Network)
        return network;
    return devices;
}

// SerialLibrary and InputWait are unrelated bases, so the reference from libraryOf cannot serve
// here and the choice is made again.
InputWait &RoutingSerialLibrary::waitOf(int port)
{
    if (routeOf(port) == Route::Network)
        return network;
    return devices;
}

int RoutingSerialLibrary::sio_open(int port)
{
    const Route route = routeOf(port);
    const int result = libraryOf(port).sio_open(port);
    // A failed open adds no entry, so for a port not already open openFailure picks its library by
    // the map's value at that moment.
    if (result == 0)
        opened[port] = route;
    return result;
}

int RoutingSerialLibrary::sio_close(int port)
{
    const int result = libraryOf(port).sio_close(port);
    // Erased even when the close fails: the port's next call is routed by the map again.
    opened.erase(port);
    return result;
}

int RoutingSerialLibrary::sio_ioctl(int port, int baud, int mode)
{
    return libraryOf(port).sio_ioctl(port, baud, mode);
}

int RoutingSerialLibrary::sio_flowctrl(int port, int mode)
{
    return libraryOf(port).sio_flowctrl(port, mode);
}

int RoutingSerialLibrary::sio_DTR(int port, int mode)
{
    return libraryOf(port).sio_DTR(port, mode);
}

int RoutingSerialLibrary::sio_RTS(int port, int mode)
{
    return libraryOf(port).sio_RTS(port, mode);
}

int RoutingSerialLibrary::sio_getbaud(int port)
{
    return libraryOf(port).sio_getbaud(port);
}

int RoutingSerialLibrary::sio_read(int port, std::uint8_t *buf, int len)
{
    return libraryOf(port).sio_read(port, buf, len);
}

int RoutingSerialLibrary::sio_write(int port, const std::uint8_t *buf, int len)
{
    return libraryOf(port).sio_write(port, buf, len);
}

int RoutingSerialLibrary::sio_SetWriteTimeouts(int port, int totalTimeoutMs)
{
    return libraryOf(port).sio_SetWriteTimeouts(port, totalTimeoutMs);
}

int RoutingSerialLibrary::sio_GetWriteTimeouts(int port, int &totalTimeoutMs)
{
    return libraryOf(port).sio_GetWriteTimeouts(port, totalTimeoutMs);
}

bool RoutingSerialLibrary::watchReadable(int port, std::function<void()> wake)
{
    return libraryOf(port).watchReadable(port, std::move(wake));
}

bool RoutingSerialLibrary::portLost(int port)
{
    return libraryOf(port).portLost(port);
}

bool RoutingSerialLibrary::ratesMatter(int port)
{
    return libraryOf(port).ratesMatter(port);
}

PortOpenFailure RoutingSerialLibrary::openFailure(int port) const
{
    return libraryOf(port).openFailure(port);
}

void RoutingSerialLibrary::waitForInput(int port, int ms)
{
    waitOf(port).waitForInput(port, ms);
}

void RoutingSerialLibrary::sleepFor(int ms)
{
    // There is no port to route by, so the device library does the sleeping.
    devices.sleepFor(ms);
}
