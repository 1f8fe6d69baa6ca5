#pragma once

// Process-wide set-up that the tool and the tests share.

// The tool's look, for the tool and for everything that shows its windows: "宋体" mapped to CJK
// fonts that Linux systems have, so every Chinese caption renders and digits keep the width the
// window was drawn for; the platform's style with drop-down buttons no wider than
// DropDownButtonWidth, so the short lists stay legible; Qt's own texts (context menus, dialog
// buttons, the file dialog) in the language installed (Chinese unless AppLanguage::install chose
// another). Call it once the application exists.
constexpr int DropDownButtonWidth = 14;
void installLookAndFeel();

// Registers the picture and icon resources compiled into the static library.
void initAppResources();

class QWidget;

// Moves a window so that its frame is centred on the screen it is on.
void centreOnScreen(QWidget &window);

// Texts laid out anew with every sample (values, counts, the monitor box's entries, the chart's
// labels) in a widget and its children: laid out from the font's character map and advances
// without shaping. Their scripts (Chinese, digits, hex) need none, and look the same; a script
// that needs shaping still gets it.
void layOutWithoutShaping(QWidget &widget);
