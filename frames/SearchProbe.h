#pragma once

#include "platform/ByteArray.h"

#include <cstdint>

// What a search for the module sends and how long it waits, shared by the window's search and
// kt40ctl's, so that both find a module the same way.
namespace Search
{

// Ports tried, 1 to LastPort, each at every rate of rateList() in ascending order.
inline constexpr int LastPort = 16;

// "300,600,...,115200": the rates a search tries, as the engine's list text.
const char *rateList();

// The one rate at which a search tries a port whose rate is set elsewhere (a gateway's line).
// There the rate only sets the waits, and the slowest one gives a gateway the most time.
inline constexpr std::int32_t OneRate = 300;

// A broadcast read of five registers from 0000, with its CRC.
ByteArray probeFrame();

// How long an attempt at `rate` waits for a reply after sending the probe: four and a half
// times the probe's wire time, at least 100 ms.
int replyWaitMs(std::int32_t rate, std::size_t probeBytes);

} // namespace Search
