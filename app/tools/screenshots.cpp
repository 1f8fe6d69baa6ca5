// Shows every window of ours on the current display and saves what each draws, for the
// documentation: <name>.png, or <name>-en.png with LANGUAGE=en (the English window).
// Usage (on a virtual display): kt40_screenshots <folder>
#include "AppWindows.h"
#include "DocTool.h"
#include "FakePlatform.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    startAsTheTool();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString suffix = AppLanguage::installed() == Language::English ? QStringLiteral("-en.png")
                                                                         : QStringLiteral(".png");

    FakePlatform fake;
    fake.serial.setOpenable({1, 3});
    Platform platform = fake.platform();

    frmMain main(platform);
    bool saved = true;
    for (const AppWindow &window : appWindows()) {
        QWidget *shown = window.open(main, platform);
        QApplication::processEvents();
        const QString path = dir + QLatin1Char('/') + window.name + suffix;
        if (!shown->grab().save(path)) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
            saved = false;
        }
        if (shown != &main)
            shown->hide();
    }
    return saved ? 0 : 1;
}
