/*
 * Event pump that works through the Qt application's event queue.
 */
#pragma once

#include "platform/EventPump.h"

class QtEventPump : public EventPump
{
public:
    void processEvents() override;
};
