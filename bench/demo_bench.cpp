// The demo's map: a full redraw of the Southern California kit (GSHHG coast
// and lakes, borders, the marked towns and the reference places overlay)
// with the Ridgecrest sequence in the list.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "tests/demo/demo_scene.h"

namespace kestra::demotest {
namespace {

void run_redraw(benchmark::State& state, bool overlay) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kestra-demo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        DemoScene scene;
        std::string error;
        if (!scene.open(dir, error)) {
            state.SkipWithError(error.c_str());
        } else {
            scene.m.map.overlay_shown = overlay;
            for (auto _ : state) {
                redraw_map(scene.m.map);
                benchmark::ClobberMemory();
            }
        }
    }
    std::filesystem::remove_all(dir);
}

void BM_DemoMapRedraw(benchmark::State& state) {
    run_redraw(state, false);
}
BENCHMARK(BM_DemoMapRedraw)->Unit(benchmark::kMillisecond);

// With View > Map overlay on: the 1,165 reference places as dots as well.
void BM_DemoMapRedrawWithOverlay(benchmark::State& state) {
    run_redraw(state, true);
}
BENCHMARK(BM_DemoMapRedrawWithOverlay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestra::demotest
