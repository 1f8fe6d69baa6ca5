/*
 * Drives cComm and QtSerialLibrary through a pseudo-terminal, so opening, line settings, traffic,
 * a lost device and poll timing run on real descriptors without hardware. The fixture maps COM1 to
 * a link in a temporary directory, and a Pty must have been created at that path before the port
 * is opened. Bytes written to the master arrive at the port under test, and what the port sends is
 * read back from the master. Ticks and callbacks are awaited by pumping the Qt event loop, not by
 * sleeping.
 */
#include "FakePlatform.h"

#include "platform/MonotonicClock.h"
#include "platform/PortMap.h"
#include "platform/QtSerialLibrary.h"
#include "platform/QtTimer.h"
#include "serial/cComm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The far end of a pseudo-terminal, with the near end linked at a path of our choice.
class Pty
{
public:
    explicit Pty(const QString &link) : link(link)
    {
        // O_NONBLOCK lets read() return at once when nothing has been sent, so it can be polled
        // from a waitFor condition.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        const char *name = ::ptsname(master);
        if (!name)
            return;
        slavePath = QString::fromLocal8Bit(name);
        ::unlink(link.toLocal8Bit().constData());
        // symlink() fails on an existing path, hence the unlink before it. close() leaves the link
        // in place, so a second Pty at the same path relies on that unlink to take it over.
        ok = ::symlink(name, link.toLocal8Bit().constData()) == 0;
    }
    ~Pty() { close(); }

    void close()
    {
        if (master >= 0)
            ::close(master);
        // Resetting to -1 lets the destructor run after an explicit close() without closing a
        // descriptor number that may have been reused.
        master = -1;
    }

    bool write(const ByteArray &bytes)
    {
        // A short write counts as failure, so a test never goes on with half a frame sent.
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    ByteArray read()
    {
        ByteArray out(4096);
        const ssize_t n = ::read(master, out.data(), out.size());
        // A result of -1, as when no bytes are waiting, becomes an empty array, so callers can
        // append it unconditionally.
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }

    // The line speed the near end's user set, read from a second descriptor of the device.
    speed_t nearSpeed() const
    {
        const int fd = ::open(slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        const bool got = fd >= 0 && ::tcgetattr(fd, &t) == 0;
        if (fd >= 0)
            ::close(fd);
        // B0 stands for a failed query and matches none of the speeds the tests expect.
        return got ? ::cfgetospeed(&t) : B0;
    }

    QString link;
    QString slavePath;
    int master = -1;
    bool ok = false;
};

// Pumps events until the condition holds or ms run out. The condition is evaluated once more for
// the result, even after it has just been true, so one with side effects must tolerate the extra
// call.
bool waitFor(const std::function<bool()> &condition, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

class SerialOnPty : public ::testing::Test
{
protected:
    // comm gets only a raw pointer to the poll timer, while the fixture keeps ownership.
    SerialOnPty()
        : portMap(settings), library(portMap), poll(new QtTimer), comm(library, clock)
    {
        settings.values["Ports/COM1"] = dir.filePath("com1");
        // Nothing is ever created at this path, which makes COM2 a port that is mapped but has no
        // device.
        settings.values["Ports/COM2"] = dir.filePath("missing");
        comm.InitObject(poll.get());
        QObject::connect(&comm, &cComm::OnComm, [this] { ++onComm; });
    }

    // Declaration order matters: members are destroyed in reverse, so comm goes before the poll,
    // clock and library it was given, and portMap before its settings.
    QTemporaryDir dir;
    MemorySettingsStore settings;
    PortMap portMap;
    QtSerialLibrary library;
    MonotonicClock clock;
    std::unique_ptr<QtTimer> poll;
    cComm comm;
    int onComm = 0;
};

TEST_F(SerialOnPty, OpensAt9600WritesAndReceives)
{
    Pty pty(dir.filePath("com1"));
    ASSERT_TRUE(pty.ok);
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    EXPECT_EQ(pty.nearSpeed(), static_cast<speed_t>(B9600));

    const ByteArray request{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    comm.SendData(request);
    ByteArray got;
    // The request may come out of the master in pieces, so they are collected until all 8 bytes
    // are there. The extra call waitFor makes at the end only appends whatever else has come.
    ASSERT_TRUE(waitFor([&] {
        const ByteArray more = pty.read();
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= request.size();
    }));
    EXPECT_EQ(got, request);

    const ByteArray reply{0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5};
    ASSERT_TRUE(pty.write(reply));
    // The 7 bytes written together must raise OnComm exactly once, with the whole reply ready for
    // GetData.
    ASSERT_TRUE(waitFor([&] { return onComm == 1; }));
    EXPECT_EQ(comm.GetData(), reply);
    comm.CloseComm();
}

TEST_F(SerialOnPty, LineSettingsReachTheDevice)
{
    Pty pty(dir.filePath("com1"));
    ASSERT_TRUE(pty.ok);
    ASSERT_EQ(comm.OpenComm(1, 300, 1, 2), 0);
    EXPECT_EQ(pty.nearSpeed(), static_cast<speed_t>(B300));
    // Terminal settings belong to the device, not to a descriptor, so a second open sees what
    // OpenComm set. The port must still be open here.
    const int fd = ::open(pty.slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

TEST_F(SerialOnPty, PortsThatCannotBeOpenedAreRefused)
{
    Pty pty(dir.filePath("com1"));
    ASSERT_TRUE(pty.ok);
    EXPECT_EQ(comm.OpenComm(2, 9600, 0, 0), 1);  // mapped to nothing that exists
    EXPECT_EQ(comm.OpenComm(99, 9600, 0, 0), 1); // not mapped at all
    EXPECT_FALSE(comm.PortOpen());

    // Another program holding the device.
    QtSerialLibrary other(portMap);
    // A second library instance plays the other program; the refusal must end as soon as it lets
    // go of the port.
    ASSERT_EQ(other.sio_open(1), 0);
    EXPECT_EQ(comm.OpenComm(1, 9600, 0, 0), 1);
    other.sio_close(1);
    EXPECT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);

    std::vector<std::int32_t> list;
    comm.CloseComm();
    // COM2 is in the settings but its device is missing, so only port 1 is listed.
    EXPECT_EQ(comm.GetComPortList(list), 1);
    EXPECT_EQ(list[0], 1);
}

TEST_F(SerialOnPty, VanishedDeviceReadsAsNoDataAndCanBeOpenedAgain)
{
    auto pty = std::make_unique<Pty>(dir.filePath("com1"));
    ASSERT_TRUE(pty->ok);
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    // Closing the master hangs up the near end while comm still has it open.
    pty.reset(); // the adapter is pulled
    QDeadlineTimer quiet(400);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A hang-up can make a descriptor look readable; it must not be reported as received data.
    EXPECT_EQ(onComm, 0);
    EXPECT_EQ(comm.DataLen(), 0);
    comm.SendData({0x01}); // goes nowhere, harmlessly
    comm.CloseComm();

    Pty again(dir.filePath("com1"));
    ASSERT_TRUE(again.ok);
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    ASSERT_TRUE(again.write({0x42, 0x43}));
    ASSERT_TRUE(waitFor([&] { return onComm == 1; }));
    EXPECT_EQ(comm.GetData(), (ByteArray{0x42, 0x43}));
}

TEST_F(SerialOnPty, QuietLineSleepsThePollUntilBytesArriveThenReadsOnItsPeriod)
{
    Pty pty(dir.filePath("com1"));
    ASSERT_TRUE(pty.ok);
    std::vector<qint64> ticks;
    QElapsedTimer sinceOpen;
    QObject::connect(poll.get(), &Timer::tick, [&] { ticks.push_back(sinceOpen.elapsed()); });
    sinceOpen.start();
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    QDeadlineTimer quiet(500);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks.size(), 1u); // the first tick found the line quiet; then none
    // A sleeping poll still counts as enabled; it has not been stopped.
    EXPECT_TRUE(poll->isEnabled());

    // The second round shows that the poll can be woken again after going back to sleep.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ticks.clear();
        const qint64 sentAt = sinceOpen.elapsed();
        const ByteArray reply{0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5};
        ASSERT_TRUE(pty.write(reply));
        ASSERT_TRUE(waitFor([&] { return onComm == round + 1; }));
        EXPECT_EQ(comm.GetData(), reply);
        // The tick that read came when the poll's period gave it, not at the bytes' arrival.
        ASSERT_FALSE(ticks.empty());
        // The next multiple of the period after sending, counted from just before the open. With a
        // period of 50, bytes sent at 520 are due at (10 + 1) * 50 = 550. The check below allows 1
        // ms for rounding.
        const qint64 due = (sentAt / cComm::PollIntervalMs + 1) * cComm::PollIntervalMs;
        EXPECT_GE(ticks.front(), due - 1) << "bytes sent at " << sentAt;
        // Then the quiet time, and the poll sleeps again.
        EXPECT_LE(ticks.size(), 5u);
        // Counted once OnComm has been raised; another 300 ms of events must not add a tick.
        const std::size_t after = ticks.size();
        QDeadlineTimer again(300);
        while (!again.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(ticks.size(), after);
    }
}

TEST_F(SerialOnPty, WatchIsRefusedWhileBytesWaitAndNeededNotOnAClosedPort)
{
    Pty pty(dir.filePath("com1"));
    ASSERT_TRUE(pty.ok);
    int wakes = 0;
    // The watch is accepted, yet its callback must not run later: wakes reaches only 1 in the
    // whole test.
    EXPECT_TRUE(library.watchReadable(1, [&] { ++wakes; })); // not open: nothing can arrive
    ASSERT_EQ(library.sio_open(1), 0);
    ASSERT_TRUE(library.watchReadable(1, [&] { ++wakes; }));
    ASSERT_TRUE(pty.write({0x10, 0x20}));
    ASSERT_TRUE(waitFor([&] { return wakes == 1; }));
    // The bytes wait in the port: there is something to read, so no sleep.
    EXPECT_FALSE(library.watchReadable(1, [&] { ++wakes; }));
    std::uint8_t buf[8];
    EXPECT_EQ(library.sio_read(1, buf, 8), 2);
    // Reading both bytes empties the port, so a watch is accepted again. Closing the port must
    // cancel it, which the write after the close checks.
    EXPECT_TRUE(library.watchReadable(1, [&] { ++wakes; }));
    library.sio_close(1);
    ASSERT_TRUE(pty.write({0x30}));
    QDeadlineTimer settle(200);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(wakes, 1);
}

} // namespace
