#include "app/AppSetup.h"

#include <QFont>
#include <QScreen>
#include <QWidget>
#include <QStringList>

void installFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("WenQuanYi Zen Hei")});
}

static void registerResources()
{
    // The resource object lives in a static library; nothing else would pull it into the link.
    Q_INIT_RESOURCE(kt40app);
}

void initAppResources()
{
    static const bool registered = [] {
        registerResources();
        return true;
    }();
    Q_UNUSED(registered);
}

void centreOnScreen(QWidget &window)
{
    if (const QScreen *s = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}
