/*
 * Takes the benchmarks' time, CPU and memory readings and turns them into printed lines. Serial
 * writes and event deliveries are both timed as the difference of two nowMs() readings, so only
 * differences of that clock carry meaning. Collected samples pass through summarize() and
 * describe() to say(), which failWith() also uses for its last line before the process ends.
 */
#include "BenchSupport.h"

#include "SimProcess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

QString usePrivateConfigHome()
{
    // Static, so the folder outlives this call; QTemporaryDir deletes it when destroyed.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kt40bench-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    return dir.path();
}

int TimedSerialLibrary::sio_write(int port, const std::uint8_t *buf, int len)
{
    const double start = nowMs();
    const int result = library.sio_write(port, buf, len);
    lastWriteMs = nowMs() - start;
    return result;
}

double nowMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

bool Waiter::run(int timeoutMs)
{
    timedOut = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    // A quit() made before exec() starts is not remembered, so the awaited event must come while
    // the loop runs.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [this] {
        timedOut = true;
        loop.quit();
    });
    timeout.start(timeoutMs);
    loop.exec();
    return !timedOut;
}

bool BenchApplication::notify(QObject *receiver, QEvent *event)
{
    // Only the outermost delivery is timed: events sent from within a handler raise depth and
    // count towards the stretch already running.
    const double start = depth == 0 ? nowMs() : 0;
    ++depth;
    const bool result = QApplication::notify(receiver, event);
    --depth;
    if (depth == 0)
        longest = std::max(longest, nowMs() - start);
    return result;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmRSS:   5120 kB" is cut to "5120 kB", and its first word gives 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

Summary summarize(std::vector<double> values)
{
    Summary s;
    s.count = values.size();
    // Returning here leaves the figures at 0 and keeps size() - 1 below from wrapping round.
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    // Interpolates between neighbours in the sorted values: for 10, 20, 30, 40 and q = 0.9, pos is
    // 2.7, giving 30 + 10 * 0.7 = 37.
    const auto at = [&](double q) {
        const double pos = q * static_cast<double>(values.size() - 1);
        const auto lo = static_cast<std::size_t>(std::floor(pos));
        const auto hi = static_cast<std::size_t>(std::ceil(pos));
        return values[lo] + (values[hi] - values[lo]) * (pos - static_cast<double>(lo));
    };
    s.median = at(0.5);
    s.p90 = at(0.9);
    s.min = values.front();
    s.max = values.back();
    return s;
}

QString describe(const Summary &s, int decimals)
{
    return QStringLiteral("median %1 (p90 %2, min %3, max %4, n=%5)")
        .arg(s.median, 0, 'f', decimals)
        .arg(s.p90, 0, 'f', decimals)
        .arg(s.min, 0, 'f', decimals)
        .arg(s.max, 0, 'f', decimals)
        .arg(s.count);
}

void say(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void failWith(const QString &why, SimProcess *simulator)
{
    say(QStringLiteral("FAILED: ") + why);
    if (simulator)
        simulator->stop();
    std::exit(1);
}
