// Drawing speed: the primitives the screens use most, and one present of
// the frame to a window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/painter.h"
#include "platform/screen.h"
#include "platform/sdl_screen.h"
#include "platform/text.h"

namespace kestra {
namespace {

void BM_FullScreenFill(benchmark::State& state) {
    Surface s;
    init_surface(s, 640, 480, 16);
    Painter p(s);
    int c = 0;
    for (auto _ : state) {
        // The colour changes on each pass (1 to 15, then 0), so a fill never repeats the one
        // before it.
        p.set_colour(++c & 15);
        p.rectangle(Fill::filled, 0, 0, 639, 479);
        benchmark::DoNotOptimize(s.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FullScreenFill);

void BM_StyledLines100k(benchmark::State& state) {
    Surface s;
    init_surface(s, 640, 480, 16);
    Painter p(s);
    p.set_line_style(0xF0F0);
    for (auto _ : state) {
        // Seeding inside the timed loop makes every iteration draw the same 100,000 lines; the
        // unsigned arithmetic wraps by definition.
        uint32_t r = 12345;
        for (int i = 0; i < 100000; ++i) {
            r = r * 1103515245u + 12345u;
            // The shifts drop the generator's weak low bits and leave values that fit a
            // non-negative int, so the remainders stay within 0 to 639 and 0 to 479.
            const int x1 = static_cast<int>(r >> 8) % 640, y1 = static_cast<int>(r >> 20) % 480;
            r = r * 1103515245u + 12345u;
            const int x2 = static_cast<int>(r >> 8) % 640, y2 = static_cast<int>(r >> 20) % 480;
            p.set_colour(i & 15);
            // The far end stays on the surface too, at most (478, 358): x1 = 400 and x2 = 200 give
            // 75 + 200 = 275.
            p.line(x1, y1, (x1 + x2) / 8 + x1 / 2, (y1 + y2) / 8 + y1 / 2);
        }
        benchmark::DoNotOptimize(s.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_StyledLines100k)->Unit(benchmark::kMillisecond);

void BM_FilledEllipses10k(benchmark::State& state) {
    Surface s;
    init_surface(s, 640, 480, 16);
    Painter p(s);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            // With these ranges the largest box ends at x 599 + 37 = 636 and y 439 + 25 = 464,
            // inside the surface, so no ellipse needs clipping.
            const int x = (i * 37) % 600, y = (i * 53) % 440;
            p.set_colour(i & 15);
            p.ellipse(Fill::filled, x, y, x + 8 + i % 30, y + 6 + i % 20);
        }
        benchmark::DoNotOptimize(s.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FilledEllipses10k)->Unit(benchmark::kMillisecond);

void BM_FilledPolygon100kPoints(benchmark::State& state) {
    Surface s;
    init_surface(s, 640, 480, 16);
    Painter p(s);
    // A wobbly ring of 100,000 points around the screen's centre, as a large
    // coastline polygon.
    std::vector<Point> pts;
    // The radius swings between 180 and 220 in 97 waves, which keeps the ring on the 480 rows; the
    // points are built before the timed loop, so only the fill is measured.
    for (int i = 0; i < 100000; ++i) {
        const double a = i * 6.283185307179586 / 100000;
        const double r = 200 + 20 * std::sin(a * 97);
        pts.push_back(
            {320 + static_cast<int>(r * std::cos(a)), 240 + static_cast<int>(r * std::sin(a))});
    }
    for (auto _ : state) {
        p.polygon(Fill::filled, pts);
        benchmark::DoNotOptimize(s.pixels.data());
    }
}
BENCHMARK(BM_FilledPolygon100kPoints)->Unit(benchmark::kMillisecond);

void BM_CellTextLines1000(benchmark::State& state) {
    open_screen(0x12, nullptr);
    // The literal is split after \xf2 because a hex escape takes every hex digit that follows and
    // would swallow the 3.
    const char* line =
        "1999-12-31 23:59 5.1 Mag\xf2"
        "3.0 Pager: OK    Clock: 12:00:00 PM PST";
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const int row = i % 30;
            // The attribute's low four bits run through all 16 values with the top bit set: i = 0
            // gives 0x87, and i = 30, back on row 0, gives 0x89.
            for (int c = 0; line[c]; ++c)
                draw_cell(row, c, static_cast<uint8_t>(line[c]),
                          static_cast<uint8_t>(((i & 15) ^ 7) | 0x80));
        }
        benchmark::DoNotOptimize(screen_surface().pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    close_screen();
}
BENCHMARK(BM_CellTextLines1000)->Unit(benchmark::kMillisecond);

void BM_PresentToWindow(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    // The screen is given only a raw pointer, so the window has to outlive its use; close_screen()
    // runs before this owner is destroyed.
    std::unique_ptr<ScreenBackend> window = make_sdl_screen();
    if (!open_screen(0x12, window.get(), "KESTRA benchmark")) {
        state.SkipWithError("the window cannot open");
        return;
    }
    // Nothing is drawn between presents, so the time is that of handing over an unchanged frame.
    for (auto _ : state) screen_present(true);
    close_screen();
}
BENCHMARK(BM_PresentToWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestra
