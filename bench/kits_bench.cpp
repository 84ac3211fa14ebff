// A full map redraw of a shipped kit (filled land and lakes, shores,
// borders, the marked towns), as the monitor draws it after a view change:
// the world kit (the 180-degree passes draw its overlays three times) and
// the contiguous United States, each also zoomed in four times (on Tokyo and
// on Los Angeles), where the tiles outside the view are skipped by their
// boxes.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/kits/kit_scene.h"

namespace kestra::kittest {
namespace {

void run_kit_redraw(benchmark::State& state, const char* kit, int zooms, double lat, double lon) {
    KitScene scene;
    if (!scene.open(fs::path(KESTRA_SOURCE_DIR) / "kits" / kit)) {
        state.SkipWithError("the kit does not open");
        return;
    }
    MapContext& map = scene.m.map;
    for (int i = 0; i < zooms; ++i) zoom_in(map, nullptr, lat, lon);
    for (auto _ : state) {
        redraw_map(map);
        benchmark::ClobberMemory();
    }
}

void BM_KitRedrawWorld(benchmark::State& state) {
    run_kit_redraw(state, "world", 0, 0, 0);
}
BENCHMARK(BM_KitRedrawWorld)->Unit(benchmark::kMillisecond);

void BM_KitRedrawWorldZoomed(benchmark::State& state) {
    run_kit_redraw(state, "world", 4, 35.69, 139.69);
}
BENCHMARK(BM_KitRedrawWorldZoomed)->Unit(benchmark::kMillisecond);

void BM_KitRedrawConus(benchmark::State& state) {
    run_kit_redraw(state, "conus", 0, 0, 0);
}
BENCHMARK(BM_KitRedrawConus)->Unit(benchmark::kMillisecond);

void BM_KitRedrawConusZoomed(benchmark::State& state) {
    run_kit_redraw(state, "conus", 4, 34.05, -118.24);
}
BENCHMARK(BM_KitRedrawConusZoomed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestra::kittest
