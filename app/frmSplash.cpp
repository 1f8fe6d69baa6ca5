#include "app/frmSplash.h"

#include "app/AppSetup.h"
#include "app/Language.h"
#include "app/Module1.h"
#include "app/frmMain.h"
#include "buildconfig.h"
#include "platform/ShellOpen.h"
#include "platform/Timer.h"
#include "ui_frmSplash.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{
const QColor LinkHover(0, 0, 255);
const QColor LinkIdle(0, 0, 0);

// "V" and the major and minor parts of the build's version.
QString shortVersion()
{
    const QStringList parts = QString::fromLatin1(BuildConfig::Version).split(QLatin1Char('.'));
    return QStringLiteral("V") + parts.mid(0, 2).join(QLatin1Char('.'));
}
} // namespace

frmSplash::frmSplash(Platform &platform, QWidget *parent)
    : QWidget(parent), platform(platform), form(std::make_unique<Ui::frmSplash>()),
      tickTimer(platform.timers.createTimer(this))
{
    initAppResources();
    form->setupUi(this);
    // A splash window has no border and no taskbar entry; it still counts as one of the
    // program's windows, so closing it as the last one ends the program.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose, true);
    setFixedSize(size());
    // The picture has words of its own, painted in both languages.
    picture.load(AppLanguage::installed() == Language::English
                     ? QStringLiteral(":/kt40/splash-en.png")
                     : QStringLiteral(":/kt40/splash.png"));

    tickTimer->setEnabled(false);
    tickTimer->setInterval(TickMs);
    connect(tickTimer, &Timer::tick, this, &frmSplash::Timer1_Timer);

    for (QWidget *w : {static_cast<QWidget *>(form->Frame1), static_cast<QWidget *>(form->Label1),
                       static_cast<QWidget *>(form->labURL)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    Form_Load();
}

frmSplash::~frmSplash() = default;

frmMain *frmSplash::mainWindow() const
{
    return shownMain;
}

void frmSplash::Form_Load()
{
    form->Label1->setText(tr("KT40 温度变送模块调试软件 Velmora") + QLatin1Char(' ') +
                          shortVersion());
    form->labURL->setText(QString::fromUtf8(BuildConfig::MakerUrl));
    form->labURL->adjustSize();
}

bool frmSplash::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(event);
}

void frmSplash::showEvent(QShowEvent *event)
{
    if (!centred) {
        centred = true;
        centreOnScreen(*this);
        // The first activation comes with the first show; a desktop without a window manager
        // never sends it.
        Form_Activate();
    }
    QWidget::showEvent(event);
}

void frmSplash::Form_Activate()
{
    if (!unloaded)
        tickTimer->setEnabled(Module1::AllowSplashTimer);
}

void frmSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), picture);
}

void frmSplash::mousePressEvent(QMouseEvent *event)
{
    pressedOnSurface = event->button() == Qt::LeftButton;
}

void frmSplash::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressedOnSurface && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressedOnSurface = false;
    if (click)
        Form_Click();
}

void frmSplash::Form_Click()
{
    tickTimer->setEnabled(false);
    unload();
}

bool frmSplash::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                       type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
    if (!mouse)
        return QWidget::eventFilter(watched, event);

    auto *me = static_cast<QMouseEvent *>(event);
    if (watched == form->labURL) {
        if (type == QEvent::MouseMove) {
            QPalette palette = form->labURL->palette();
            palette.setColor(QPalette::WindowText, LinkHover);
            form->labURL->setPalette(palette);
        } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton &&
                   form->labURL->rect().contains(me->position().toPoint())) {
            platform.shell.open(form->labURL->text(), QString(), true);
        }
    } else if (watched == form->Frame1 && type == QEvent::MouseMove) {
        QPalette palette = form->labURL->palette();
        palette.setColor(QPalette::WindowText, LinkIdle);
        form->labURL->setPalette(palette);
    }
    // The frame and its labels keep their mouse events: a click there is no click on the picture.
    return true;
}

void frmSplash::Timer1_Timer()
{
    ++tickDepth;
    ++SplashTicks;
    if (SplashTicks == MainWindowTick) {
        Module1::AllowSplashTimer = false;
        showMainWindow();
    } else if (SplashTicks == UnloadTick) {
        tickTimer->setEnabled(false);
        SplashTicks = 0;
        unload();
    }
    --tickDepth;
    if (tickDepth == 0 && unloadPending) {
        unloadPending = false;
        close();
        deleteLater();
    }
}

void frmSplash::showMainWindow()
{
    // The main window's start-up may wait in a message box, during which further ticks arrive.
    auto *window = new frmMain(platform);
    window->setAttribute(Qt::WA_DeleteOnClose);
    shownMain = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void frmSplash::unload()
{
    if (unloaded)
        return;
    unloaded = true;
    tickTimer->setEnabled(false);
    // Inside a tick the main window may still be loading (its start-up can wait in a message
    // box); closing now could leave no window shown and end the program, and releasing now
    // would pull the splash from under its own tick handler.
    if (tickDepth > 0) {
        unloadPending = true;
        return;
    }
    close();
    deleteLater();
}
