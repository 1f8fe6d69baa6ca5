#pragma once

// Lets pending user-interface events run from inside a handler.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void processEvents() = 0;
};
