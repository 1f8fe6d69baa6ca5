// Where a request frame ends: after 3.5 characters of silence at the peer's rate (1.75 ms above
// 19200 baud), as a module times it. On a clock of the test's own to the microsecond, then on a
// pseudo-terminal at a few rates.

#include "RequestFrame.h"
#include "RunUntil.h"
#include "SimTestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

const Bytes Request = withCrc(hex("01 03 00 1E 00 01"));

// The frames a module takes from the request sent in two parts, pauseMs between them.
std::vector<Bytes> framesOf(double pauseMs, const RequestFrame::Timing &timing)
{
    RequestFrame frame;
    std::vector<Bytes> frames;
    frame.add(Request.data(), 3, 0.0, timing);
    if (frame.endsAt() <= pauseMs) {
        frames.push_back(frame.bytes());
        frame.clear();
    }
    frame.add(Request.data() + 3, Request.size() - 3, pauseMs, timing);
    frames.push_back(frame.bytes());
    return frames;
}

TEST(SimFrameEndTest, APauseLongerThanThreeAndAHalfCharactersEndsTheFrame)
{
    const struct {
        unsigned rate;
        bool twoStopBits;
        double silenceMs; // 3.5 characters, 1.75 ms above 19200
    } rates[] = {{1200, false, 29.167}, {9600, false, 3.646},  {9600, true, 4.010},
                 {19200, false, 1.823}, {38400, false, 1.750}, {115200, false, 1.750}};
    for (const auto &r : rates) {
        const double bits = r.twoStopBits ? 11 : 10;
        const RequestFrame::Timing timing{RequestFrame::charMs(r.rate, bits),
                                          RequestFrame::silenceMs(r.rate, bits), false};
        for (const auto &[pauseMs, frames] :
             {std::pair{r.silenceMs - 0.01, 1u}, {r.silenceMs + 0.01, 2u}, {0.0, 1u}}) {
            SCOPED_TRACE(testing::Message() << r.rate << (r.twoStopBits ? " 2 stop bits" : "")
                                            << ", pause " << pauseMs << " ms");
            const std::vector<Bytes> taken = framesOf(pauseMs, timing);
            ASSERT_EQ(taken.size(), frames);
            if (frames == 1) {
                EXPECT_EQ(hex(taken.front()), hex(Request));
            }
        }
    }
}

// The request has crossed the wire a character's time per byte after its bytes came, however
// they came; a whole one ends as soon as it came when the frame end takes whole requests. A
// module of a turnaround of 2 ms answers 2 ms after the crossing, but not before it has seen the
// silence that ends the frame (3.6 ms at 9600).
TEST(SimFrameEndTest, WhenTheRequestHasCrossedTheWireAndWhenItIsAnswered)
{
    const double charMs = RequestFrame::charMs(9600, 10);
    const double silenceMs = RequestFrame::silenceMs(9600, 10);
    const struct {
        bool endsWhenWhole;
        std::size_t first; // bytes in the first part, the rest 2 ms later
        double crossedMs;
        double endsMs;
        double answerMs;
    } cases[] = {
        {false, 8, 8 * charMs, silenceMs, 8 * charMs + silenceMs},
        // The rest comes while the first part crosses.
        {false, 3, 8 * charMs, 2 + silenceMs, 8 * charMs + silenceMs},
        // The first byte had crossed before the rest came.
        {false, 1, 2 + 7 * charMs, 2 + silenceMs, 2 + 7 * charMs + silenceMs},
        {true, 8, 8 * charMs, 0, 8 * charMs + 2},
        {true, 3, 8 * charMs, 2, 8 * charMs + 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.endsWhenWhole << " " << c.first);
        const RequestFrame::Timing timing{charMs, silenceMs, c.endsWhenWhole};
        RequestFrame frame;
        frame.add(Request.data(), c.first, 0.0, timing);
        if (c.first < Request.size())
            frame.add(Request.data() + c.first, Request.size() - c.first, 2.0, timing);
        EXPECT_NEAR(frame.crossedAt(), c.crossedMs, 1e-9);
        EXPECT_NEAR(frame.endsAt(), c.endsMs, 1e-9);
        EXPECT_NEAR(frame.answerFrom(2), c.answerMs, 1e-9);
        EXPECT_NEAR(frame.answerFrom(20), c.crossedMs + 20, 1e-9);
    }
}

class SimFrameEndLineTest : public SimTest
{
};

// On the pseudo-terminal: the request in two parts, a pause between them. One frame is answered;
// two are dropped, each too short or of a bad CRC. The former timing (--frame-end gap) still ends
// a frame at 20 ms.
TEST_F(SimFrameEndLineTest, TwoPartsWithAPauseAreOneFrameOrTwo)
{
    const struct {
        unsigned rate;
        const char *frameEnd; // empty: the default
        int pauseMs;          // -1: the parts back to back
        bool oneFrame;
    } cases[] = {
        {1200, "", 8, true},                         // 3.5 characters: 29 ms
        {1200, "", 90, false}, {9600, "", -1, true}, // 3.6 ms
        {9600, "", 12, false}, {9600, "gap", 12, true}, {115200, "", 6, false}, // 1.75 ms
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.frameEnd << " pause " << c.pauseMs);
        QStringList arguments{"--baud", QString::number(c.rate)};
        if (*c.frameEnd)
            arguments += {"--frame-end", c.frameEnd};
        const qsizetype frames = sim.log().count("rx "); // of the cases before
        start(arguments);
        RawLine line(link(), c.rate);
        ASSERT_TRUE(line.send(Bytes(Request.begin(), Request.begin() + 3)));
        if (c.pauseMs >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        ASSERT_TRUE(line.send(Bytes(Request.begin() + 3, Request.end())));
        const Bytes reply = line.receive(150, c.oneFrame ? 1500 : 400);
        EXPECT_EQ(hex(reply), c.oneFrame ? hex(withCrc(hex("01 03 02 00 01"))) : "");
        if (!c.oneFrame) {
            EXPECT_TRUE(runUntil([&] { return sim.log().count("rx ") == frames + 2; }, 2000))
                << sim.log().toStdString();
        }
        sim.stop();
    }
}

// A gateway's bytes come in segments: on RTU over TCP a request in two segments a few ms apart
// is still one frame, and two whole requests in two segments are two.
TEST_F(SimFrameEndLineTest, AGatewaysSegmentsKeepARequestWhole)
{
    ASSERT_TRUE(sim.startServer("--tcp", {"--baud", "115200"})) << sim.errorText().toStdString();
    const int port = sim.address().section(':', -1).toInt();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto segments = [fd](const std::vector<Bytes> &parts, std::size_t replyBytes) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(6));
            if (::send(fd, parts[i].data(), parts[i].size(), 0) != ssize_t(parts[i].size()))
                return Bytes{};
        }
        Bytes reply;
        std::uint8_t buffer[64];
        pollfd p{fd, POLLIN, 0};
        while (reply.size() < replyBytes && ::poll(&p, 1, 1500) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.insert(reply.end(), buffer, buffer + n);
        }
        return reply;
    };
    const Bytes answer = withCrc(hex("01 03 02 00 01"));
    EXPECT_EQ(hex(segments({Bytes(Request.begin(), Request.begin() + 3),
                            Bytes(Request.begin() + 3, Request.end())},
                           7)),
              hex(answer));
    EXPECT_EQ(hex(segments({Request, Request}, 14)), hex(answer) + " " + hex(answer));
    ::close(fd);
}

} // namespace
