#pragma once

#include <functional>

// Runs the Qt event loop (real timers) until done() holds or timeoutMs have passed. Returns
// done() at the end.
bool runUntil(const std::function<bool()> &done, int timeoutMs);
// Runs the Qt event loop for ms milliseconds.
void runFor(int ms);
