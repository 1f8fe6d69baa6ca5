#pragma once

// Process-wide set-up that the tool and the tests share.

// Maps "宋体" to CJK fonts that Linux systems have, so every Chinese caption renders.
void installFontSubstitutions();

// The platform's style, with drop-down buttons narrow enough for the window's short lists.
constexpr int DropDownButtonWidth = 14;
void installAppStyle();

// Registers the picture and icon resources compiled into the static library.
void initAppResources();

class QWidget;

// Moves a window so that its frame is centred on the screen it is on.
void centreOnScreen(QWidget &window);
