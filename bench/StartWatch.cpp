// Loaded into the real kt40tool with LD_PRELOAD by kt40_bench_startup: when the application
// object exists it watches the application's events and prints, on the monotonic clock, when
// the splash (frmSplash) and the main window (frmMain) are first shown and first painted, and
// the resident size then; after the main window's first paint it ends the program.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace
{

double nowMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

void say(const char *what, double value)
{
    std::printf("%s %.3f\n", what, value);
    std::fflush(stdout);
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

class StartWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Paint) || !watched->isWidgetType())
            return false;
        const QByteArray name = watched->metaObject()->className();
        const bool splash = name == "frmSplash";
        const bool main = name == "frmMain";
        if (!splash && !main)
            return false;
        const int bit = (main ? 2 : 0) + (type == QEvent::Paint ? 1 : 0);
        if (seen & (1 << bit))
            return false;
        seen |= 1 << bit;
        static const char *const names[] = {"splash-shown", "splash-painted", "main-shown",
                                            "main-painted"};
        say(names[bit], nowMs());
        if (main && type == QEvent::Paint) {
            say("rss-kib", static_cast<double>(residentKiB()));
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    int seen = 0;
};

void installStartWatch()
{
    say("application", nowMs());
    qApp->installEventFilter(new StartWatch);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installStartWatch)
