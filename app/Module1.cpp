/*
 * Sets the timer flag before show(), as the splash reads it on activation.
 */
#include "app/Module1.h"

#include "app/frmSplash.h"

namespace Module1
{

bool AllowSplashTimer = false;

frmSplash *Main(Platform &platform)
{
    AllowSplashTimer = true;
    auto *splash = new frmSplash(platform);
    splash->show();
    return splash;
}

} // namespace Module1
