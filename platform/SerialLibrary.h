#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// Why a port did not open, as far as the library can tell.
struct PortOpenFailure {
    enum class Reason {
        Unknown,
        NotMapped,
        NoDevice,
        Permission,
        InUse,
        Other,
        Refused,  // a gateway: nothing accepts connections at its address
        NoHost,   // a gateway: its host name is not known
        NoAnswer, // a gateway: no answer within the connect wait
    };
    Reason reason = Reason::Unknown;
    QString device; // the device path tried
    QString group;  // Permission: the group that owns the device
    QString detail; // the system's own words
};

// The serial library: the eleven calls the serial port object makes. Ports are numbered from 1.
// Results follow the library's convention: 0 means done, anything else means not done, except
// where a call says otherwise.
class SerialLibrary
{
public:
    virtual ~SerialLibrary() = default;

    virtual int sio_open(int port) = 0;
    virtual int sio_close(int port) = 0;
    // baud is a code of the baud table; mode = parity | data bits | stop bits codes.
    virtual int sio_ioctl(int port, int baud, int mode) = 0;
    // mode: 3 hardware handshake, 12 software handshake, 0 none.
    virtual int sio_flowctrl(int port, int mode) = 0;
    virtual int sio_DTR(int port, int mode) = 0;
    virtual int sio_RTS(int port, int mode) = 0;
    // The port's baud rate in bits per second, or a negative error value.
    virtual int sio_getbaud(int port) = 0;
    // Never blocks. The number of bytes placed in buf; 0 or negative means no data.
    virtual int sio_read(int port, std::uint8_t *buf, int len) = 0;
    // Waits at most the port's total write time-out for the bytes to go out.
    virtual int sio_write(int port, const std::uint8_t *buf, int len) = 0;
    virtual int sio_SetWriteTimeouts(int port, int totalTimeoutMs) = 0;
    virtual int sio_GetWriteTimeouts(int port, int &totalTimeoutMs) = 0;

    // Not one of the library's calls: lets a poller sleep while the line is quiet. True when
    // nothing can be read now and wake will be called once when bytes arrive (a port that is
    // not open brings none until it is opened again); false when bytes are waiting or the
    // library cannot tell. A later call replaces the earlier wake.
    virtual bool watchReadable(int port, std::function<void()> wake)
    {
        (void)port;
        (void)wake;
        return false;
    }

    // Not one of the library's calls: whether an open port has gone since it was opened (the
    // gateway closed its connection, the USB adapter was pulled): nothing more comes or goes
    // until it is closed and opened again.
    virtual bool portLost(int port)
    {
        (void)port;
        return false;
    }

    // Not one of the library's calls: why the last sio_open of port failed (Unknown when it did
    // not, or when the library cannot tell).
    virtual PortOpenFailure openFailure(int port) const
    {
        (void)port;
        return {};
    }

    // Not one of the library's calls: whether the rate given to sio_ioctl decides anything on
    // this port. False where the line's rate is set elsewhere (a gateway's line side): a search
    // tries such a port at one rate.
    virtual bool ratesMatter(int port)
    {
        (void)port;
        return true;
    }
};
