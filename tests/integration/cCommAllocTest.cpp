#include "PollRig.h"

#include "serial/cComm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

void *operator new(std::size_t size)
{
    ++allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

TEST(cCommAllocations, PollTicksAllocateNothing)
{
    // Also where a quiet line lets the poll sleep and the port wakes it.
    for (const bool wakes : {false, true}) {
        SCOPED_TRACE(wakes ? "sleeping poll" : "poll on every tick");
        PollRig rig(wakes);
        FakePlatform &fp = rig.fp;
        cComm &comm = *rig.comm;
        int onComm = 0;
        QObject::connect(&comm, &cComm::OnComm, [&onComm] { ++onComm; });
        ASSERT_EQ(comm.OpenComm(3, 9600, 0, 0), 0);
        fp.serial.port(3).incoming.reserve(8192);
        const ByteArray reply(3000, 0x11); // three ticks' worth of reads

        const long before = allocations.load();
        fp.clock.advance(50 * 4); // quiet ticks
        fp.serial.feed(3, reply);
        fp.clock.advance(50 * 10); // reads, quiet time and OnComm
        const long during = allocations.load() - before;

        EXPECT_EQ(during, 0);
        EXPECT_EQ(onComm, 1);
        EXPECT_EQ(comm.DataLen(), 3000);
    }
}
