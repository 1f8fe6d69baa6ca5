#pragma once

#include "FakePlatform.h"

#include "serial/cComm.h"

#include <memory>

// The serial object alone on fakes and its poll timer; port 3 can be opened. With wakes, the
// fake port wakes a sleeping poll as a real port does.
struct PollRig
{
    explicit PollRig(bool wakes)
    {
        fp.serial.setOpenable({3});
        fp.serial.setWakes(wakes);
        poll.reset(fp.clock.createTimer(nullptr));
        comm = std::make_unique<cComm>(fp.serial, fp.clock);
        comm->InitObject(poll.get());
    }

    FakePlatform fp;
    std::unique_ptr<Timer> poll;
    std::unique_ptr<cComm> comm;
};
