#include "app/EditableList.h"

#include <QComboBox>
#include <QLineEdit>

void keepTypedTextUnchosen(QComboBox &list)
{
    QLineEdit *edit = list.lineEdit();
    if (!edit)
        return;
    list.setInsertPolicy(QComboBox::NoInsert);
    // The completer would finish a typed prefix into an entry's text.
    list.setCompleter(nullptr);
    // QComboBox looks the typed text up among its entries (case-insensitively) when Enter is
    // pressed or the field loses focus, and chooses the match.
    QObject::disconnect(edit, &QLineEdit::returnPressed, &list, nullptr);
    QObject::disconnect(edit, &QLineEdit::editingFinished, &list, nullptr);
    // Typing over a chosen entry leaves nothing chosen; the typed text and the caret stay.
    QObject::connect(edit, &QLineEdit::textEdited, &list, [&list, edit](const QString &text) {
        if (list.currentIndex() < 0)
            return;
        const int caret = edit->cursorPosition();
        list.setCurrentIndex(-1);
        edit->setText(text);
        edit->setCursorPosition(caret);
    });
}
