#pragma once

class QWidget;

// Closes window when owner closes (nothing for no owner). The windows opened from the main window
// have no parent, so that they do not stay above it: this is what ends them with it.
void closeWith(QWidget *window, QWidget *owner);
