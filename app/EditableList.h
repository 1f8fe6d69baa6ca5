#pragma once

class QComboBox;

// An editable list takes typed text as text only: typing leaves it without a chosen entry
// (position -1), and neither Enter nor leaving the field chooses a matching entry or adds the
// text as a new one. Entries are chosen from the list itself.
void keepTypedTextUnchosen(QComboBox &list);
