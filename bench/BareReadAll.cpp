// The floor the line test is measured against: read-all requests written with termios and each
// reply read to its length, nothing else. Usage: kt40_bench_bare_readall DEVICE BAUD COUNT
// [STATION]. Prints the elapsed milliseconds and the replies that came whole; exit 1 when one
// did not come within a second.

#include "live/ChannelSample.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace
{

constexpr std::size_t ReplyBytes = 13; // station, function, count, 4 registers, CRC
constexpr int GiveUpMs = 1000;

speed_t speedOf(int baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    default:
        return B115200;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DEVICE BAUD COUNT [STATION]\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, speedOf(std::atoi(argv[2])));
    ::cfsetospeed(&tio, speedOf(std::atoi(argv[2])));
    ::tcsetattr(fd, TCSANOW, &tio);
    const int count = std::atoi(argv[3]);
    const ByteArray request = Live::readAllRequest(argc > 4 ? std::atoi(argv[4]) : 1);
    const auto start = std::chrono::steady_clock::now();
    int whole = 0;
    for (int k = 0; k < count; ++k) {
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return 1;
        ::tcdrain(fd);
        std::size_t got = 0;
        std::uint8_t reply[ReplyBytes];
        while (got < ReplyBytes) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, GiveUpMs) <= 0)
                break;
            const ssize_t n = ::read(fd, reply + got, ReplyBytes - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got < ReplyBytes)
            break;
        ++whole;
    }
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start)
                        .count();
    std::printf("%.1f %d\n", ms, whole);
    ::close(fd);
    return whole == count ? 0 : 1;
}
