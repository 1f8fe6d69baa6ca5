/*
 * Starts the tool, or prints its help or version text and ends with exit code 0. A normal start
 * creates the Qt application first, then the platform services, then the language, which is chosen
 * with the help of the platform's settings, and then the look. Only then does control pass to
 * Module1::Main and the event loop, whose result becomes the exit code.
 */
#include "app/AppSetup.h"
#include "app/Language.h"
#include "app/Module1.h"
#include "buildconfig.h"
#include "platform/QtPlatform.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace
{

const char HelpText[] =
    "Usage: kt40tool [--help] [--version] [Qt options]\n"
    "\n"
    "The commissioning tool for the KT40 four-channel analog input module, which speaks\n"
    "Modbus RTU on a serial line: a window in which the engineer picks the PC's serial\n"
    "port (or a network gateway) and line settings, opens it, enters the module's\n"
    "station address and reads and writes its settings, searches for a module, scans\n"
    "the line, watches the channels live and saves, writes and compares configuration\n"
    "files. Every frame sent and received is shown in hexadecimal in the monitor box.\n"
    "\n"
    "Options:\n"
    "  --help             show this text\n"
    "  --version          print the version and exit\n"
    "\n"
    "Qt's own options work as in any Qt program, for example -platform offscreen.\n"
    "\n"
    "Language:\n"
    "  The window is in English when the first of LANGUAGE, LC_ALL, LC_MESSAGES and\n"
    "  LANG that is set begins with \"en\", in Chinese otherwise. The entry Language\n"
    "  of the monitor box's context menu chooses for the next start, and wins.\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/kt40tool/kt40tool.ini  settings and the port map ([Ports] COMn =)\n"
    "  $XDG_DATA_HOME/kt40tool/backups/  what a module held before each write of a file\n"
    "\n"
    "The port map names a device path, tcp://HOST:PORT (RTU over TCP) or\n"
    "modbus-tcp://HOST[:PORT] (Modbus TCP) for a port COMn.\n"
    "\n"
    "kt40ctl(1) does the same from the command line; kt40sim(1) simulates a module.\n";

// Answered before any window or display is set up, so that they work anywhere.
bool answeredInfoOption(int argc, char *argv[])
{
    // The count includes the program name, so "kt40tool --help" gives 2 and is answered here,
    // while "kt40tool --help -platform offscreen" gives 4 and starts normally.
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(HelpText, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("kt40tool %s\n", BuildConfig::Version);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answeredInfoOption(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QtPlatform qtPlatform(QStringLiteral("kt40tool"));
    // The windows keep a reference to this object instead of a copy, so it has to stay alive in
    // main until the event loop has returned.
    Platform platform = qtPlatform.platform();
    // Has to come before the first window is built: the splash picks its picture and sets its
    // translated title in its constructor.
    AppLanguage::install(AppLanguage::choose(platform.settings));
    installLookAndFeel();
    Module1::Main(platform);
    return app.exec();
}
