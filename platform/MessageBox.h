#pragma once

#include <QString>

// Modal message boxes: with an OK button, or a question answered yes or no.
class MessageBox
{
public:
    enum class Icon { None, Information, Warning };
    virtual ~MessageBox() = default;
    virtual void show(const QString &text, const QString &title, Icon icon) = 0;
    // True when the user answers yes; no is the default answer.
    virtual bool ask(const QString &question, const QString &title) = 0;
};
