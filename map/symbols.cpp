#include "map/symbols.h"

#include <algorithm>
#include <cmath>

#include "core/quake_list.h"
#include "map/kit.h"
#include "map/map.h"
#include "map/view.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace kestra {

namespace {

constexpr int kSizeBias = 1;
constexpr int kBlack = 3;
constexpr int kWhite = 15;

// A five-pointed star of outer radius 1, y downward, first point repeated.
constexpr std::array<double, 22> kUnitStar = {
    0.0,           -1.0,          0.2245139883, -0.3090169944, 0.9510565163,  -0.3090169944,
    0.363271264,   0.1180339887,  0.5877852523, 0.8090169944,  0.0,           0.3819660113,
    -0.5877852523, 0.8090169944,  -0.363271264, 0.1180339887,  -0.9510565163, -0.3090169944,
    -0.2245139883, -0.3090169944, 0.0,          -1.0};

// The pointer at the selected quake: an arrow with its tip on the quake.
constexpr Point kPointer[] = {{0, 0},  {0, 13}, {3, 10}, {3, 11}, {5, 15}, {7, 15},
                              {7, 14}, {5, 10}, {5, 9},  {9, 9},  {0, 0}};

struct SymbolState {
    std::array<double, 22> star = kUnitStar;
    // What lay under the last pointer.
    bool saved = false;
    Point corner;
    Image background;
};
SymbolState g;

int round_away(double v) {
    return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

void draw_record(const QuakeRecord& r, Point p) {
    draw_quake_symbol(p.x, p.y, r.magnitude, r.colour, r.kind);
}

}  // namespace

SymbolSize quake_symbol_size(char kind, int tenths) {
    if (tenths < -9) tenths = 20;
    const int m = tenths / 10;
    const double aspect = map_view().pixel_aspect;
    SymbolSize s;
    switch (kind) {
        case 'C': {
            int side = 2 * m + 1;
            if (side == 13) side = 12;
            s = {static_cast<int>(side * aspect + 0.5), side};
            break;
        }
        case 'E': {
            const int r = m + kSizeBias;
            s = {r, r < 4 ? r : static_cast<int>(r / aspect + 0.5)};
            break;
        }
        case 'G':
            s = {m + kSizeBias, m + kSizeBias};
            break;
        default:
            s = {3, 3};
            break;
    }
    s.h = std::max(s.h, 1);
    return s;
}

bool draw_quake_symbol(int x, int y, int tenths, int colour, char kind) {
    if (!point_on_map({x, y})) return false;
    if (kind != 'E' && kind != 'C' && kind != 'G') return false;
    const bool hollow = colour < 0 || colour > 127;
    const SymbolSize sz = quake_symbol_size(kind, tenths);
    const int mode = hollow ? kKitOutline : kKitFillAndOutline;
    kit_colour(kBlack);
    kit_fill_colour(colour & 0xFF);
    kit_line_style(0xFFFF);
    if (kind == 'E') {
        kit_ellipse(x, y, sz.w, sz.h, mode);
    } else if (kind == 'C') {
        Point pts[11];
        for (int i = 0; i < 11; ++i)
            pts[i] = {x + round_away(g.star[2 * i] * sz.h),
                      y + round_away(g.star[2 * i + 1] * sz.h)};
        kit_polygon(pts, mode);
        kit_polygon(pts, kKitOutline);
    } else {
        Painter& p = screen_painter();
        PainterStateSaver keep(p);
        p.set_line_style(0xFFFF);
        p.set_write_mode(WriteMode::replace);
        const int h = sz.h;
        if (!hollow) {
            p.set_colour(colour);
            for (int row = y - h; row <= y + h; ++row) {
                const int half = h - std::abs(row - y);
                p.span(row, x - half, x + half);
            }
        }
        p.set_colour(kBlack);
        const Point outline[] = {{x, y + h}, {x + h, y}, {x, y - h}, {x - h, y}, {x, y + h}};
        p.polyline(outline);
    }
    return true;
}

void scale_star_table(double pixel_aspect) {
    g.star = kUnitStar;
    for (size_t i = 0; i < g.star.size(); i += 2) g.star[i] *= pixel_aspect;
}

const std::array<double, 22>& star_table() {
    return g.star;
}

void plot_all_quakes() {
    const int n = list_count();
    for (int i = 0; i < n; ++i) {
        const QuakeRecord& r = list_record(i);
        draw_record(r, to_screen(r.latitude, r.longitude));
    }
    const MapView& v = map_view();
    if (v.west < -180.0)
        for (int i = 0; i < n; ++i) {
            const QuakeRecord& r = list_record(i);
            draw_record(r, to_screen(r.latitude, r.longitude - 360.0));
        }
    if (v.east > 180.0)
        for (int i = 0; i < n; ++i) {
            const QuakeRecord& r = list_record(i);
            draw_record(r, to_screen(r.latitude, r.longitude + 360.0));
        }
}

void plot_quake(int index) {
    const MapHooks& hooks = map_hooks();
    if (hooks.screen_blanked && hooks.screen_blanked(hooks.user)) return;
    if (index < 0 || index >= list_count() || !map_view().valid) return;
    clip_to_map();
    const QuakeRecord& r = list_record(index);
    draw_record(r, to_screen_wrapped(r.latitude, r.longitude));
    clip_to_screen();
}

void forget_highlight_background() {
    g.saved = false;
    g.background = Image{};
}

bool highlight_background_saved() {
    return g.saved;
}

void highlight_selected(bool show) {
    if (!map_view().valid) return;
    Painter& p = screen_painter();
    clip_to_map();
    if (g.saved) {
        p.put_image(g.corner.x, g.corner.y, g.background);
        forget_highlight_background();
    }
    const QuakeList& list = quake_list();
    if (!show || list.count <= 0 || list.selection < 0 || list.selection >= list.count) {
        clip_to_screen();
        return;
    }
    const QuakeRecord& r = list_record(list.selection);
    const Point q = to_screen_wrapped(r.latitude, r.longitude);
    const SymbolSize sz = quake_symbol_size(r.kind, r.magnitude);
    const MapRect& m = map_rect();
    int x1 = q.x - sz.w, y1 = q.y - sz.h;
    int x2 = q.x + std::max(sz.w, 12), y2 = q.y + std::max(sz.h, 16);
    if (x1 < 0 && x2 >= 0) x1 = 0;
    if (y1 < 0 && y2 >= 0) y1 = 0;
    if (x2 > m.width && x1 <= m.width) x2 = m.width;
    if (y2 > m.height && y1 <= m.height) y2 = m.height;
    g.background = p.get_image(x1, y1, x2, y2);
    g.corner = {x1, y1};
    g.saved = true;

    const bool drawn = draw_quake_symbol(q.x, q.y, r.magnitude,
                                         map_screen_colour(kMapColourSelectedQuake), r.kind);
    const int rows = text_metrics().rows;
    const TextWindowRect window = text_window();
    const TextPosition position = text_position();
    const int colour = text_colour();
    set_text_window(rows - 3, 61, rows - 2, 63);
    if (drawn) {
        clear_text_window();
        PainterStateSaver keep(p);
        p.set_line_style(0xFFFF);
        p.set_write_mode(WriteMode::replace);
        Point arrow[11];
        for (int i = 0; i < 11; ++i) arrow[i] = {q.x + kPointer[i].x, q.y + kPointer[i].y};
        p.polygon_two_colour(arrow, true, kBlack, kWhite);
    } else {
        set_text_colour(kBlack);
        set_text_position(1, 1);
        out_text("off\nmap");
        forget_highlight_background();
    }
    set_text_window(window.top, window.left, window.bottom, window.right);
    set_text_position(position.row, position.column);
    set_text_colour(colour);
    clip_to_screen();
}

int draw_map_symbol(int kind, int s, int x, int y) {
    if (kind <= 0 || kind > kMapSymbolCount || s < 0) return 0;
    Painter& p = screen_painter();
    // Every element lies inside the square of half-side s: a symbol wholly
    // off the clip region is done (a large one would cost its size in lines).
    const PixelRect clip = p.clip_region();
    const int64_t cx = int64_t{x} + p.view_origin().x, cy = int64_t{y} + p.view_origin().y;
    if (cx + s < clip.left || cx - s > clip.right || cy + s < clip.top || cy - s > clip.bottom)
        return kind;
    auto dot = [&] { p.set_pixel(x, y); };
    auto plus = [&] {
        p.line(x, y + s, x, y - s);
        p.line(x + s, y, x - s, y);
    };
    auto cross = [&] {
        p.line(x + s, y - s, x - s, y + s);
        p.line(x + s, y + s, x - s, y - s);
    };
    auto square = [&](Fill f) { p.rectangle(f, x - s, y - s, x + s, y + s); };
    auto chain = [&](std::initializer_list<Point> pts) {
        const Point* it = pts.begin();
        p.move_to(it->x, it->y);
        for (++it; it != pts.end(); ++it) p.line_to(it->x, it->y);
    };
    auto diamond = [&] { chain({{x, y + s}, {x + s, y}, {x, y - s}, {x - s, y}, {x, y + s}}); };
    auto triangle = [&] { chain({{x, y - s}, {x + s, y + s}, {x - s, y + s}, {x, y - s}}); };
    auto solid_triangle = [&] {
        for (int i = s; i >= -s; --i) p.line(x, y - s, x + i, y + s);
    };
    auto equilateral = [&] {
        const int d = static_cast<int>(s * 0.866025403 + 0.5);
        const int e = y + static_cast<int>((s + 1) * 0.5);
        chain({{x, y - s}, {x + d, e}, {x - d, e}, {x, y - s}});
    };
    auto circle = [&] { p.ellipse(Fill::outline, x - s, y - s, x + s, y + s); };
    auto thick_slash = [&] {
        for (int i = 0; i < s; ++i)
            chain({{x - s + i, y + i},
                   {x + i, y - s + i},
                   {x + i, y - s + 1 + i},
                   {x - s + 1 + i, y + i}});
        p.line(x, y + s, x + s, y);
    };
    auto bow_tie = [&] {
        chain({{x + s, y - s}, {x - s, y + s}, {x - s, y - s}, {x + s, y + s}, {x + s, y - s}});
    };
    auto hourglass = [&] {
        chain({{x + s, y - s}, {x - s, y + s}, {x + s, y + s}, {x - s, y - s}, {x + s, y - s}});
    };
    switch (kind) {
        case 1:
            dot();
            break;
        case 2:
            plus();
            break;
        case 3:
            cross();
            break;
        case 4:
            square(Fill::outline);
            break;
        case 5:
            dot();
            square(Fill::outline);
            break;
        case 6:
            plus();
            square(Fill::outline);
            break;
        case 7:
            cross();
            square(Fill::outline);
            break;
        case 8:
            square(Fill::filled);
            break;
        case 9:
            diamond();
            break;
        case 10:
            dot();
            diamond();
            break;
        case 11:
            plus();
            diamond();
            break;
        case 12:
            thick_slash();
            break;
        case 13:
            square(Fill::outline);
            diamond();
            break;
        case 14:
            triangle();
            break;
        case 15:
            solid_triangle();
            break;
        case 16:
            equilateral();
            break;
        case 17:
            dot();
            equilateral();
            break;
        case 18:
            circle();
            break;
        case 19:
            dot();
            circle();
            break;
        case 20:
            plus();
            circle();
            break;
        case 21:
            dot();
            equilateral();
            circle();
            break;
        case 22:
            bow_tie();
            break;
        case 23:
            hourglass();
            break;
        default:
            break;
    }
    return kind;
}

void reset_symbols() {
    g = SymbolState{};
}

}  // namespace kestra
