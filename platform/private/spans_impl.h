#pragma once

#include <algorithm>
#include <cstdint>

namespace kestra {

__extension__ typedef __int128 SpanWide;

// Pixel i of the line (0 .. n along the major axis) lies at
// major = a1 + i * s_major, minor = b1 + s_minor * round(i * d_minor / d_major),
// with halves rounded up; computed directly, so a clipped line can start
// anywhere without stepping from its first end.
template <class Plot>
int64_t rasterise_line(int x1, int y1, int x2, int y2, int xmin, int ymin, int xmax, int ymax,
                       Plot plot) {
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    const bool x_major = adx >= ady;
    const int64_t n = x_major ? adx : ady;  // steps; n + 1 pixels
    const int64_t dmaj = n;
    const int64_t dmin = x_major ? ady : adx;
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    // Range of i whose major coordinate is inside the box.
    int64_t lo = 0, hi = n;
    auto limit = [&](int64_t start, int step, int64_t mn, int64_t mx) {
        // start + i * step within [mn, mx]
        if (step > 0) {
            lo = std::max(lo, mn - start);
            hi = std::min(hi, mx - start);
        } else {
            lo = std::max(lo, start - mx);
            hi = std::min(hi, start - mn);
        }
    };
    if (x_major)
        limit(x1, sx, xmin, xmax);
    else
        limit(y1, sy, ymin, ymax);
    for (int64_t i = lo; i <= hi; ++i) {
        const int64_t m = dmaj == 0
                              ? 0
                              : static_cast<int64_t>((2 * static_cast<SpanWide>(i) * dmin + dmaj) /
                                                     (2 * static_cast<SpanWide>(dmaj)));
        int64_t x, y;
        if (x_major) {
            x = x1 + i * sx;
            y = y1 + m * sy;
        } else {
            y = y1 + i * sy;
            x = x1 + m * sx;
        }
        if (x < xmin || x > xmax || y < ymin || y > ymax) continue;
        plot(static_cast<int>(x), static_cast<int>(y), i);
    }
    return n + 1;
}

}  // namespace kestra
