#pragma once

#include "FakePlatform.h"

#include "frames/RequestCycle.h"
#include "serial/cComm.h"

#include <memory>

// The main window's side of an exchange on fakes: the serial object on its poll timer and the
// reply cycle on Timer1 (300 ms, connected first, as the window does).
struct ExchangeRig
{
    ExchangeRig()
    {
        poll.reset(fp.clock.createTimer(nullptr));
        timer1.reset(fp.clock.createTimer(nullptr));
        timer1->setInterval(300);
        comm = std::make_unique<cComm>(fp.serial, fp.clock);
        comm->InitObject(poll.get());
        cycle = std::make_unique<RequestCycle>(*comm, *timer1, fp.messages);
    }

    FakePlatform fp;
    std::unique_ptr<Timer> poll;
    std::unique_ptr<Timer> timer1;
    std::unique_ptr<cComm> comm;
    std::unique_ptr<RequestCycle> cycle;
};
