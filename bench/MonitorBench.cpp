// Appending to the monitor box must cost the same at the 100,000th entry as at the first.
// Each run appends 100,000 entries to a shown main window and times the first and the last
// 10,000 of them.
#include "FakePlatform.h"
#include "app/AppSetup.h"
#include "app/frmMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace
{

constexpr int Total = 100000;
constexpr int Slice = 10000;

const QString Entry = QStringLiteral("接收: 01 03 08 00 7B 00 C8 FF 38 01 F4 8C 1D");

void appendSlice(frmMain &window, int from)
{
    for (int i = from; i < from + Slice; ++i)
        window.AppendMonitor(Entry);
}

void MonitorAppends(benchmark::State &state)
{
    const bool lastSlice = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        FakePlatform fake;
        fake.serial.setOpenable({1});
        Platform platform = fake.platform();
        frmMain window(platform);
        window.show();
        QApplication::processEvents();
        int done = 0;
        if (lastSlice) {
            for (; done < Total - Slice; done += Slice)
                appendSlice(window, done);
        }
        state.ResumeTiming();
        appendSlice(window, done);
        state.PauseTiming();
        benchmark::DoNotOptimize(window.monitorText().size());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Slice);
}

} // namespace

// last=0: entries 1 to 10,000; last=1: entries 90,001 to 100,000.
BENCHMARK(MonitorAppends)
    ->ArgName("last")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installLookAndFeel();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
