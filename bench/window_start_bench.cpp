// Window start to first paint: the program's window (which also loads the settings file and
// makes its TCP client) beside a bare Qt window with the same controls.
#include "app/window/qt/application_setup.h"
#include "app/window/qt/unit1.h"
#include "bench/bare_window.h"
#include "bench/first_paint.h"
#include "bench/ratio_report.h"
#include "bench/temp_folder.h"
#include "serverlist/server_list_file.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace quellary::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kPaintLimit = 10s;

// Destroys a window outside the timed part and lets Qt finish what the destruction queued.
template <typename Window> void destroyUntimed(benchmark::State& state, std::unique_ptr<Window>& window)
{
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void BM_BareWindowFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        auto window = std::make_unique<BareWindow>();
        if (!showAndWaitForFirstPaint(*window, kPaintLimit)) {
            state.SkipWithError("the bare window was never painted");
            break;
        }
        destroyUntimed(state, window);
    }
}

void BM_ProgramWindowFirstPaint(benchmark::State& state)
{
    TempFolder folder;
    WindowSettings settings;
    settings.settingsFile = folder.path() / "quellary.ini";
    saveServerList(settings.settingsFile, {"10.0.0.5", "10.0.0.9", "l2.example.net"});
    for (auto _ : state) {
        auto window = std::make_unique<TForm1>(settings);
        if (!showAndWaitForFirstPaint(*window, kPaintLimit)) {
            state.SkipWithError("the window was never painted");
            break;
        }
        destroyUntimed(state, window);
    }
}

BENCHMARK(BM_BareWindowFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramWindowFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quellary::bench

int main(int argc, char** argv)
{
    // Without a display the windows are drawn off screen, which still paints every control.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quellary::setUpApplication();

    using quellary::bench::Ratio;
    return quellary::bench::runBenchmarks(
        argc, argv,
        {Ratio{"window start to first paint / bare Qt window", "BM_ProgramWindowFirstPaint",
               "BM_BareWindowFirstPaint", 1.3}});
}
