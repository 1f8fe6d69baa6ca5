#pragma once

#include "platform/ShellOpen.h"

// Opens documents and web addresses with the desktop's default application.
class DesktopShellOpen : public ShellOpen
{
public:
    void open(const QString &target, const QString &directory, bool withoutFocus) override;
};
