// Loaded into the real kt40tool with LD_PRELOAD by kt40_bench_idle. When the main window is
// shown it does what a user does before leaving the tool alone: chooses COM1 at 9600 and,
// unless KT40_IDLE_PORT is "closed", clicks "打开" with the focus on it, as a mouse click gives
// it. Then it puts the focus where KT40_IDLE_FOCUS says: "text" the caret in the station
// address box, "button" the close button, "fell" where the click left it. It prints
// "ready <focused widget>" and takes its filter off the event path, so that the tool runs
// alone.

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace
{

constexpr int SettleMs = 300;

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

QWidget *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qstrcmp(w->metaObject()->className(), "frmMain") == 0 && w->isVisible())
            return w;
    }
    return nullptr;
}

void prepare()
{
    QWidget *window = mainWindow();
    auto *port = window ? window->findChild<QComboBox *>(QStringLiteral("ComboPort")) : nullptr;
    auto *rate = window ? window->findChild<QComboBox *>(QStringLiteral("Combt")) : nullptr;
    auto *open = window ? window->findChild<QPushButton *>(QStringLiteral("cmdOpenPort")) : nullptr;
    auto *close = window ? window->findChild<QPushButton *>(QStringLiteral("cmdClosePort")) : nullptr;
    auto *text = window ? window->findChild<QWidget *>(QStringLiteral("Slaveaddr")) : nullptr;
    if (!port || !rate || !open || !close || !text) {
        say("failed: controls not found");
        QApplication::exit(3);
        return;
    }
    window->activateWindow();
    port->setCurrentIndex(port->findText(QStringLiteral("COM1")));
    rate->setCurrentIndex(rate->findText(QStringLiteral("9600")));
    const QByteArray where = qgetenv("KT40_IDLE_FOCUS");
    if (qgetenv("KT40_IDLE_PORT") != "closed") {
        open->setFocus(Qt::MouseFocusReason);
        open->click();
        if (open->isEnabled()) {
            say("failed: COM1 did not open");
            QApplication::exit(3);
            return;
        }
    }
    if (where == "text")
        text->setFocus(Qt::MouseFocusReason);
    else if (where == "button")
        (close->isEnabled() ? close : open)->setFocus(Qt::MouseFocusReason);
    QTimer::singleShot(SettleMs, qApp, [] {
        QWidget *focus = QApplication::focusWidget();
        say("ready " + (focus ? focus->objectName().toLatin1() : QByteArray("none")) +
            (QApplication::activeWindow() ? " active" : " inactive"));
    });
}

class IdleDriver : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            qstrcmp(watched->metaObject()->className(), "frmMain") == 0) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(SettleMs, qApp, prepare);
            deleteLater();
        }
        return false;
    }
};

void installIdleDriver()
{
    qApp->installEventFilter(new IdleDriver);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installIdleDriver)
