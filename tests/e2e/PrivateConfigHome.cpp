#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// The tool's settings (the port map) go to a folder of the build tree, never to the user's own
// ~/.config. QSettings reads XDG_CONFIG_HOME once per process, so it is set before main() and
// before the application object exists. Each process has a folder of its own (removed at exit):
// ctest runs the tests of one program side by side, and each maps its own simulators. The
// programs a test starts (kt40ctl) inherit it.
namespace
{
const bool configHomeSet = [] {
    QDir().mkpath(QStringLiteral(KT40_E2E_CONFIG_HOME));
    static QTemporaryDir home(QStringLiteral(KT40_E2E_CONFIG_HOME "/run-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "no settings folder in %s: %s\n", KT40_E2E_CONFIG_HOME,
                     qPrintable(home.errorString()));
        std::abort();
    }
    return qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
}();
} // namespace
