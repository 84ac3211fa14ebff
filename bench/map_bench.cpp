// The map redraw (frame, background, overlays, graticule, quakes, scale bar)
// of the configured view with a large coastline overlay.
//
// The coastline comes from the files named by KESTRA_MAP_COAST_BIN and
// KESTRA_MAP_COAST_TXT (bench/map_vs_gmt.sh makes them from GSHHG, 1.7
// million points); without them a synthetic coastline of 1,000,000 points
// (random walks in records of 1,000, over the western half of North
// America) is written to a temporary folder and converted here.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/le_bytes.h"
#include "core/overlay_format.h"
#include "map/graticule.h"
#include "map/kit.h"
#include "map/map.h"
#include "map/view.h"
#include "platform/screen.h"

namespace kestra {
namespace {

struct CoastFiles {
    std::string binary, text, ini;
    std::filesystem::path scratch;
};

CoastFiles make_synthetic(const std::filesystem::path& dir) {
    CoastFiles c;
    c.binary = (dir / "coast.bin").string();
    c.text = (dir / "coast.txt").string();
    std::ofstream text(c.text);
    std::ofstream bin(c.binary, std::ios::binary);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> start_lon(-140, -60), start_lat(10, 60),
        step(-0.01, 0.01);
    char line[64];
    for (int r = 0; r < 1000; ++r) {
        double lon = start_lon(random), lat = start_lat(random);
        std::string points;
        OverlayHeader h;
        h.count = 1000;
        for (int i = 0; i < 1000; ++i) {
            lon += step(random);
            lat += step(random);
            const float flon = static_cast<float>(lon), flat = static_cast<float>(lat);
            h.min_longitude = std::min<double>(h.min_longitude, flon);
            h.max_longitude = std::max<double>(h.max_longitude, flon);
            h.min_latitude = std::min<double>(h.min_latitude, flat);
            h.max_latitude = std::max<double>(h.max_latitude, flat);
            uint8_t p[8];
            put_le_float(p, flon);
            put_le_float(p + 4, flat);
            points.append(reinterpret_cast<char*>(p), 8);
            std::snprintf(line, sizeof line, "%.5f %.5f\n", lon, lat);
            text << line;
        }
        text << "$\n";
        uint8_t head[kOverlayHeaderSize];
        encode_overlay_header(h, head);
        bin.write(reinterpret_cast<char*>(head), sizeof head);
        bin.write(points.data(), static_cast<std::streamsize>(points.size()));
    }
    return c;
}

CoastFiles& coast() {
    static CoastFiles c = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("kestra_map_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        CoastFiles f;
        const char* bin = std::getenv("KESTRA_MAP_COAST_BIN");
        const char* txt = std::getenv("KESTRA_MAP_COAST_TXT");
        if (bin && txt) {
            f.binary = bin;
            f.text = txt;
        } else {
            f = make_synthetic(dir);
        }
        f.scratch = dir;
        f.ini = (dir / "KESTRA.INI").string();
        std::atexit([] { std::filesystem::remove_all(coast().scratch); });
        return f;
    }();
    return c;
}

// The benchmarks' map, on the screen opened for the first of them.
MapContext& bench_map() {
    static MapContext map;
    return map;
}

void set_up(const std::string& mapfiles_line) {
    static bool open = false;
    MapContext& map_ = bench_map();
    if (!open) {
        open = open_screen(0x12, nullptr);
        map_.configuration_file = &coast().ini;
        layout_map(map_, true);
    }
    std::ofstream(coast().ini) << "[mapfiles]\n" << mapfiles_line << "\n";
    const MapViewSettings& s = map_.view_settings;
    set_view(map_.view, map_.rect, s.configured_top, s.configured_bottom,
             s.configured_central_meridian);
    set_graticule_shown(map_.graticule, true);
    set_graticule_interval(map_.graticule, 0.5);
}

void redraw_loop(benchmark::State& state) {
    MapContext& map_ = bench_map();
    for (auto _ : state) {
        redraw_map(map_);
        benchmark::DoNotOptimize(screen_surface().pixels.data());
    }
}

// The configured view: most records are skipped by their boxes.
void BM_MapRedrawBinaryCoast(benchmark::State& state) {
    set_up(coast().binary + " polylinebin color 1");
    redraw_loop(state);
}
BENCHMARK(BM_MapRedrawBinaryCoast)->Unit(benchmark::kMillisecond);

// The same from the text file: every point line is read and projected.
void BM_MapRedrawTextCoast(benchmark::State& state) {
    set_up(coast().text + " polyline color 1");
    redraw_loop(state);
}
BENCHMARK(BM_MapRedrawTextCoast)->Unit(benchmark::kMillisecond);

// Zoomed in four times around Los Angeles.
void BM_MapRedrawBinaryCoastZoomed(benchmark::State& state) {
    MapContext& map_ = bench_map();
    set_up(coast().binary + " polylinebin color 1");
    const double d = (map_.view.top - map_.view.bottom) / 32;
    set_view(map_.view, map_.rect, 34.0 + d, 34.0 - d, -118.3);
    redraw_loop(state);
}
BENCHMARK(BM_MapRedrawBinaryCoastZoomed)->Unit(benchmark::kMillisecond);

// A view over the whole file: every point is read, projected and drawn.
void BM_MapRedrawBinaryCoastAllInView(benchmark::State& state) {
    MapContext& map_ = bench_map();
    set_up(coast().binary + " polylinebin color 1");
    set_view(map_.view, map_.rect, 62, 8, -100);
    redraw_loop(state);
}
BENCHMARK(BM_MapRedrawBinaryCoastAllInView)->Unit(benchmark::kMillisecond);

// One text polygon of 1,000,000 points, a ring reaching far outside the map
// on every side: the clipper and the filled polygon stay linear.
void BM_MapRedrawTextPolygonMillion(benchmark::State& state) {
    static const std::string ring = [] {
        const std::string path = (coast().scratch / "ring.txt").string();
        std::ofstream f(path);
        char line[64];
        for (int i = 0; i < 1000000; ++i) {
            const double a = i * 6.283185307179586 / 1000000;
            const double wobble = 1 + 0.3 * std::sin(a * 997);
            std::snprintf(line, sizeof line, "%.6f %.6f\n", -118.5 + 12 * wobble * std::cos(a),
                          34.5 + 9 * wobble * std::sin(a));
            f << line;
        }
        return path;
    }();
    set_up(ring + " polygon color 2");
    redraw_loop(state);
}
BENCHMARK(BM_MapRedrawTextPolygonMillion)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestra
