#pragma once

#include "Line.h"

#include <cstdint>
#include <string>

class HexLog;
typedef struct _modbus modbus_t;

// The module behind a simulated gateway on the network, listening on a TCP port (libmodbus's
// TCP server): one client at a time, the next once the first has left. RTU over TCP passes
// the bytes unchanged. Modbus TCP turns each request from its MBAP form into the RTU frame the
// gateway would put on its line, and each reply back, with the request's transaction and
// unit id. The gateway's line side runs at the module's own settings.
class NetworkLine : public Line
{
public:
    enum class Kind { RtuOverTcp, ModbusTcp };

    NetworkLine(Kind kind, HexLog &log);
    ~NetworkLine() override;
    NetworkLine(const NetworkLine &) = delete;
    NetworkLine &operator=(const NetworkLine &) = delete;

    // Listens on host:port (port 0: a free port). On failure returns false and says why.
    bool listen(const std::string &host, int port, std::string &error);
    // "tcp://127.0.0.1:5020" or "modbus-tcp://127.0.0.1:5020": what a master maps its port to.
    std::string address() const;

    int inputFd() const override;
    ssize_t read(std::uint8_t *buffer, std::size_t size) override;
    int outputFd() const override { return client; }
    bool carriesLineSettings() const override { return false; }
    bool dropsGarbledReplies() const override { return kind == Kind::ModbusTcp; }
    std::optional<PeerLine> peerLine() const override { return std::nullopt; }
    Bytes encodeReply(const Bytes &rtuReply, bool wrongTransaction) const override;
    void hangUp() override;

private:
    void accept();
    ssize_t decodeRequests(std::uint8_t *buffer, std::size_t size);

    Kind kind;
    HexLog &log;
    modbus_t *ctx = nullptr;
    int server = -1;
    int client = -1;
    std::string host;
    int port = 0;
    Bytes stream;                  // Modbus TCP bytes of a request not yet complete
    Bytes frames;                  // RTU frames not yet read
    std::uint16_t transaction = 0; // of the last request
    std::uint8_t unit = 0;
};
