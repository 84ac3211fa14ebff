// Drawing operations with any coordinates, origins and clip rectangles: no
// fault, no write outside the surface, and exclusive-or drawing of each
// shape twice leaves the surface as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/painter.h"

namespace {

// Turns the fuzz input into int arguments; p and n move together, so n is what is left to read.
struct Reader {
    const uint8_t* p;
    size_t n;
    int32_t next() {
        // A tail shorter than four bytes is dropped, and every later call gives 0 too, so short
        // inputs still fill all arguments.
        if (n < 4) {
            n = 0;
            return 0;
        }
        int32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        n -= 4;
        // Mostly screen-sized numbers, sometimes anything, and sometimes
        // the very ends of the int range.
        if (v & 0x30000000) return v % 700;
        // For example v = 5 gives INT32_MAX - 5; the offset of 0 to 7 cannot overflow at either
        // end.
        if ((v & 0x0C000000) == 0) return v < 0 ? INT32_MIN + (v & 7) : INT32_MAX - (v & 7);
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestra;
    static Surface s = [] {
        Surface x;
        init_surface(x, 64, 48, 16);
        return x;
    }();
    // The surface outlives one input, so its contents are set again before the copy is taken.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>(i % 16);
    const std::vector<uint8_t> before = s.pixels;
    Painter p(s);
    Reader r{data, size};
    p.set_viewport(r.next(), r.next(), r.next(), r.next());
    p.set_view_origin(r.next(), r.next());
    p.set_line_style(static_cast<uint16_t>(r.next()));
    // The colour is odd, 1 to 15: drawing with 0 would change nothing under exclusive-or and prove
    // nothing.
    p.set_colour((r.next() & 15) | 1);
    p.set_write_mode(WriteMode::exclusive_or);
    const int shape = r.next() & 7;
    const int a = r.next(), b = r.next(), c = r.next(), d = r.next();
    std::vector<Point> pts;
    while (r.n >= 8 && pts.size() < 64) pts.push_back({r.next(), r.next()});
    // Exclusive-or is its own inverse: pixel 5 drawn in colour 3 becomes 6, then 5 again.
    for (int pass = 0; pass < 2; ++pass) {
        const uint16_t style = p.line_style();
        p.set_line_style(style);  // both passes start the pattern alike
        switch (shape) {
            case 0:
                p.ellipse(Fill::filled, a, b, c, d);
                break;
            case 1:
                p.ellipse(Fill::outline, a, b, c, d);
                break;
            case 2:
                p.rectangle(Fill::filled, a, b, c, d);
                break;
            case 3:
                p.rectangle(Fill::outline, a, b, c, d);
                break;
            case 4:
                p.polygon(Fill::filled, pts);
                break;
            case 5:
                p.polygon(Fill::outline, pts);
                break;
            case 6:
                p.polygon_two_colour(pts, true, 3, 12);
                break;
            default:
                p.ellipse_two_colour(a, b, c, d, true, 3, 12);
                break;
        }
    }
    // This must come before the calls below, whose single drawing is not undone.
    if (s.pixels != before) std::abort();
    p.line(a, b, c, d);
    p.polyline(pts);
    // The remainders lie in -99 to 99, so the image stays small but may cross the surface's edges.
    const Image img = p.get_image(a % 100, b % 100, c % 100, d % 100);
    p.put_image(c, d, img);
    return 0;
}
