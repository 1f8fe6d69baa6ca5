#pragma once

#include <QString>

// Modal message boxes with an OK button.
class MessageBox
{
public:
    enum class Icon { None, Information, Warning };
    virtual ~MessageBox() = default;
    virtual void show(const QString &text, const QString &title, Icon icon) = 0;
};
