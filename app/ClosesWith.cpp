#include "app/ClosesWith.h"

#include <QEvent>
#include <QWidget>

namespace
{
// Lives with the window it closes, so that a closed owner never reaches a deleted window.
class CloseWatch : public QObject
{
public:
    CloseWatch(QWidget *window, QWidget *owner) : QObject(window), window(window), owner(owner)
    {
        owner->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == owner && event->type() == QEvent::Close)
            window->close();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *window;
    QObject *owner;
};
} // namespace

void closeWith(QWidget *window, QWidget *owner)
{
    if (owner)
        new CloseWatch(window, owner);
}
