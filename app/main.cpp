#include "app/AppSetup.h"
#include "app/Module1.h"
#include "platform/QtPlatform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installLookAndFeel();
    QtPlatform qtPlatform(QStringLiteral("kt40tool"));
    Platform platform = qtPlatform.platform();
    Module1::Main(platform);
    return app.exec();
}
