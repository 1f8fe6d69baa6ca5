// Shows the main window and the splash on the current display and saves what they draw.
// Usage (on a virtual display): kt40_screenshots <folder>; with LANGUAGE=en the English window,
// saved as main-en.png and splash-en.png.
#include "FakePlatform.h"
#include "app/AppSetup.h"
#include "app/Language.h"
#include "app/Module1.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"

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
    AppLanguage::install(AppLanguage::chooseFromEnvironment());
    installLookAndFeel();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString suffix = AppLanguage::installed() == Language::English ? QStringLiteral("-en.png")
                                                                         : QStringLiteral(".png");

    FakePlatform fake;
    fake.serial.setOpenable({1, 3});
    Platform platform = fake.platform();

    frmMain window(platform);
    window.show();
    QApplication::processEvents();
    const bool mainSaved = window.grab().save(dir + QStringLiteral("/main") + suffix);
    window.hide();

    frmSplash *splash = Module1::Main(platform);
    QApplication::processEvents();
    const bool splashSaved = splash->grab().save(dir + QStringLiteral("/splash") + suffix);
    delete splash;
    return mainSaved && splashSaved ? 0 : 1;
}
