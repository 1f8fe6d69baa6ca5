#pragma once

#include "platform/MessageBox.h"

class QWidget;

// Modal QMessageBox over the active window.
class QtMessageBox : public MessageBox
{
public:
    void show(const QString &text, const QString &title, Icon icon) override;
    bool ask(const QString &question, const QString &title) override;
};
