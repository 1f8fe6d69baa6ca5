#pragma once

#include <QString>

// The desktop's default action for a document path or web address.
class ShellOpen
{
public:
    virtual ~ShellOpen() = default;
    // directory may be empty; withoutFocus asks that the opened window not take the focus.
    virtual void open(const QString &target, const QString &directory, bool withoutFocus) = 0;
};
