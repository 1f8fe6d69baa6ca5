#pragma once

#include "platform/Platform.h"

class frmSplash;

namespace Module1
{

// True from Main until the splash's 15th tick; each activation of the splash enables its
// timer exactly when this holds.
extern bool AllowSplashTimer;

// The program's start: shows the splash without waiting and returns it.
frmSplash *Main(Platform &platform);

} // namespace Module1
