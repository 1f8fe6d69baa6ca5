// Grabs the configuration window after "写入模块配置..." of a file to a running simulator's
// station 1, for the documentation. Usage: kt40_config_screenshot <device of kt40sim> <out.png>
// <file.ini>. The backup it keeps before writing goes where the tool keeps it: run it with a
// private HOME.
#include "DocTool.h"
#include "SimLinkPlatform.h"
#include "app/ConfigDialog.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QPushButton>
#include <cstdio>

namespace
{
// Runs the event loop until the dialog's step ends; false when it does not within 60 s.
bool untilDone(ConfigDialog &dialog)
{
    bool done = false;
    const QMetaObject::Connection c =
        QObject::connect(&dialog, &ConfigDialog::stepDone, [&done] { done = true; });
    runUntilDone(done, 60000);
    QObject::disconnect(c);
    return done;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <device> <out.png> <file.ini>\n", argv[0]);
        return 2;
    }
    startAsTheTool();

    SimLinkPlatform tool(QString::fromLocal8Bit(argv[1]));
    frmMain window(tool.platform);
    showAndOpenCom1(window);
    ConfigDialog &dialog = *window.configDialog();
    if (!dialog.prepareWrite(1, QString::fromLocal8Bit(argv[3])) || !untilDone(dialog)) {
        std::fprintf(stderr, "the check of the file did not end\n");
        return 1;
    }
    QPushButton *send = dialog.findChild<QPushButton *>(QStringLiteral("send"));
    if (!send || !send->isEnabled()) {
        std::fprintf(stderr, "nothing to write: the module holds the file's settings\n");
        return 1;
    }
    send->click();
    if (!untilDone(dialog)) {
        std::fprintf(stderr, "the write did not end\n");
        return 1;
    }
    QApplication::processEvents();
    return dialog.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
