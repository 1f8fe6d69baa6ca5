// The live view's chart drawn with Qt Charts and with QCustomPlot, side by side on the same day
// of samples, offscreen at the live view's size.
//
//   kt40_bench_chart [updates]   a day at 1 s in the store (86,400 samples; CH1-CH3 within 0-80,
//                                CH4 within 300-1300 and missing every 500th sample, a pause of
//                                ten minutes); then, per chart and span, that many more samples
//                                (600), each followed by the chart's update and its paint. Per
//                                update the CPU time of the thread; the points and CH4's pieces
//                                drawn; resident growth from making the chart to the end.

#include "BenchSupport.h"
#include "QtChartsTrend.h"
#include "app/AppSetup.h"
#include "app/TrendChart.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

namespace
{

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr std::int64_t Start = 1'797'000'000'000; // a Monday morning in 2026, in ms
constexpr std::int64_t PauseFrom = 40'000;
constexpr std::int64_t PauseTo = 40'600;

void addSample(Live::TrendStore &store, std::int64_t s)
{
    if (s >= PauseFrom && s < PauseTo)
        return;
    if (s == PauseTo)
        store.addBreak(Start + s * 1000 - 1);
    const double t = static_cast<double>(s);
    store.add(
        Start + s * 1000,
        {40 + 35 * std::sin(t / 300), 20 + 8 * std::sin(t / 1100), 60 + 15 * std::cos(t / 4000),
         s % 500 == 250 ? std::nullopt : std::optional<double>(800 + 480 * std::sin(t / 60))});
}

struct Chart {
    QString name;
    std::function<QWidget *()> make;
    std::function<void(QWidget *, const Live::TrendStore &, std::int64_t span)> show;
    std::function<int(QWidget *)> points;
    std::function<int(QWidget *)> ch4Pieces;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    installLookAndFeel();
    const int updates = argc > 1 ? std::atoi(argv[1]) : 600;
    constexpr std::int64_t Day = 86'400;

    const std::vector<Chart> charts{
        {QStringLiteral("Qt Charts, every piece a series, newest at the right edge"),
         [] { return new QtChartsTrend(SIZE_MAX); },
         [](QWidget *w, const Live::TrendStore &store, std::int64_t span) {
             auto *c = static_cast<QtChartsTrend *>(w);
             c->setView(store.view(span, c->plotColumns()));
         },
         [](QWidget *w) { return static_cast<QtChartsTrend *>(w)->pointCount(); }, nullptr},
        {QStringLiteral("Qt Charts as the live view had it (48 pieces, end in steps)"),
         [] { return new QtChartsTrend(48); },
         [](QWidget *w, const Live::TrendStore &store, std::int64_t span) {
             auto *c = static_cast<QtChartsTrend *>(w);
             c->setView(store.view(span, c->plotColumns(), true));
         },
         [](QWidget *w) { return static_cast<QtChartsTrend *>(w)->pointCount(); }, nullptr},
        {QStringLiteral("QCustomPlot, axis per channel"), [] { return new TrendChart; },
         [](QWidget *w, const Live::TrendStore &store, std::int64_t span) {
             auto *c = static_cast<TrendChart *>(w);
             c->setView(store.view(span, c->plotColumns()));
         },
         [](QWidget *w) { return static_cast<TrendChart *>(w)->pointCount(); },
         [](QWidget *w) { return static_cast<TrendChart *>(w)->pieceCount(3); }},
        {QStringLiteral("QCustomPlot, stacked"),
         [] {
             auto *c = new TrendChart;
             c->setArrangement(TrendChart::Arrangement::Stacked);
             return c;
         },
         [](QWidget *w, const Live::TrendStore &store, std::int64_t span) {
             auto *c = static_cast<TrendChart *>(w);
             c->setView(store.view(span, c->plotColumns()));
         },
         [](QWidget *w) { return static_cast<TrendChart *>(w)->pointCount(); },
         [](QWidget *w) { return static_cast<TrendChart *>(w)->pieceCount(3); }},
    };
    const std::pair<std::int64_t, const char *> spans[] = {
        {60'000, "1 min"}, {600'000, "10 min"}, {3'600'000, "1 h"}, {0, "everything"}};

    for (const Chart &chart : charts) {
        say(QStringLiteral("== ") + chart.name);
        for (const auto &[span, spanName] : spans) {
            Live::TrendStore store;
            for (std::int64_t s = 0; s < Day; ++s)
                addSample(store, s);
            const long before = residentKiB();
            std::unique_ptr<QWidget> widget(chart.make());
            widget->resize(896, 430); // the live view's chart at its first size
            widget->show();
            chart.show(widget.get(), store, span);
            QCoreApplication::processEvents();
            std::vector<double> cpu;
            int points = 0;
            for (int i = 0; i < updates; ++i) {
                const double t0 = threadCpuMs();
                addSample(store, Day + i);
                chart.show(widget.get(), store, span);
                QCoreApplication::processEvents(); // the paint
                cpu.push_back(threadCpuMs() - t0);
                points = std::max(points, chart.points(widget.get()));
            }
            const long after = residentKiB();
            QString line = QStringLiteral("  %1: CPU ms per update %2; points %3")
                               .arg(QLatin1String(spanName), -10)
                               .arg(describe(summarize(cpu), 3))
                               .arg(points);
            if (chart.ch4Pieces)
                line += QStringLiteral("; CH4 pieces %1").arg(chart.ch4Pieces(widget.get()));
            line += QStringLiteral("; resident +%1 MiB")
                        .arg(static_cast<double>(after - before) / 1024.0, 0, 'f', 1);
            say(line);
        }
    }
    return 0;
}
