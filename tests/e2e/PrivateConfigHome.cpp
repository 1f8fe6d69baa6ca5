#include <QByteArray>
#include <QDir>

// The tool's settings (the port map) go to a folder of the build tree, never to the user's own
// ~/.config. QSettings reads XDG_CONFIG_HOME once per process, so it is set before main() and
// before the application object exists.
namespace
{
const bool configHomeSet = [] {
    QDir().mkpath(QStringLiteral(KT40_E2E_CONFIG_HOME));
    return qputenv("XDG_CONFIG_HOME", QByteArrayLiteral(KT40_E2E_CONFIG_HOME));
}();
} // namespace
