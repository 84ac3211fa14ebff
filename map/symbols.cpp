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

int round_away(double v) {
    return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

void draw_record(MapContext& map, const QuakeRecord& r, Point p) {
    draw_quake_symbol(map, p.x, p.y, r.magnitude, r.colour, r.kind);
}

// The drawing of one symbol, on the map or (for the legend) anywhere in
// `bounds`.
bool draw_symbol_in(MapContext& map, const MapRect& bounds, int x, int y, int tenths, int colour,
                    char kind);

}  // namespace

StarTable SymbolState::unit_star() {
    return kUnitStar;
}

SymbolSize quake_symbol_size(double aspect, char kind, int tenths) {
    if (tenths < -9) tenths = 20;
    const int m = tenths / 10;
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

bool draw_quake_symbol(MapContext& map, int x, int y, int tenths, int colour, char kind) {
    return draw_symbol_in(map, map.rect, x, y, tenths, colour, kind);
}

bool draw_legend_symbol(MapContext& map, int x, int y, int tenths, int colour, char kind) {
    const TextMetrics& t = text_metrics();
    return draw_symbol_in(map, map_rect_from_corners(0, 0, t.width - 1, t.height - 1), x, y, tenths,
                          colour, kind);
}

namespace {

bool draw_symbol_in(MapContext& map, const MapRect& bounds, int x, int y, int tenths, int colour,
                    char kind) {
    if (!point_on_map(bounds, {x, y})) return false;
    if (kind != 'E' && kind != 'C' && kind != 'G') return false;
    const bool hollow = colour < 0 || colour > 127;
    const SymbolSize sz = quake_symbol_size(map.view.pixel_aspect, kind, tenths);
    const int mode = hollow ? kKitOutline : kKitFillAndOutline;
    Kit& kit = map.kit;
    kit.set_colour(kBlack);
    kit.set_fill_colour(colour & 0xFF);
    kit.set_line_style(0xFFFF);
    if (kind == 'E') {
        kit.ellipse(x, y, sz.w, sz.h, mode);
    } else if (kind == 'C') {
        const StarTable& star = map.symbols.star;
        Point pts[11];
        for (int i = 0; i < 11; ++i)
            pts[i] = {x + round_away(star[2 * i] * sz.h), y + round_away(star[2 * i + 1] * sz.h)};
        kit.polygon(pts, mode);
        kit.polygon(pts, kKitOutline);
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

}  // namespace

void scale_star_table(SymbolState& s, double pixel_aspect) {
    s.star = kUnitStar;
    for (size_t i = 0; i < s.star.size(); i += 2) s.star[i] *= pixel_aspect;
}

void plot_all_quakes(MapContext& map) {
    if (!map.quakes) return;
    const QuakeRecords& list = *map.quakes;
    const int n = list.count();
    const MapView& v = map.view;
    for (int i = 0; i < n; ++i) {
        const QuakeRecord& r = list.record(i);
        draw_record(map, r, to_screen(v, r.latitude, r.longitude));
    }
    if (v.west < -180.0)
        for (int i = 0; i < n; ++i) {
            const QuakeRecord& r = list.record(i);
            draw_record(map, r, to_screen(v, r.latitude, r.longitude - 360.0));
        }
    if (v.east > 180.0)
        for (int i = 0; i < n; ++i) {
            const QuakeRecord& r = list.record(i);
            draw_record(map, r, to_screen(v, r.latitude, r.longitude + 360.0));
        }
}

void plot_quake(MapContext& map, int index) {
    if (!map.quakes || index < 0 || index >= map.quakes->count() || !map.view.valid) return;
    clip_to_map(map);
    const QuakeRecord& r = map.quakes->record(index);
    draw_record(map, r, to_screen_wrapped(map.view, r.latitude, r.longitude));
    clip_to_screen(map);
}

void forget_highlight_background(MapContext& map) {
    map.symbols.saved = false;
    map.symbols.background = Image{};
}

void highlight_selected(MapContext& map, const QuakeRecord* selected, bool show) {
    if (!map.view.valid) return;
    Painter& p = screen_painter();
    SymbolState& g = map.symbols;
    clip_to_map(map);
    if (g.saved) {
        p.put_image(g.corner.x, g.corner.y, g.background);
        forget_highlight_background(map);
    }
    if (!show || selected == nullptr) {
        clip_to_screen(map);
        return;
    }
    const QuakeRecord& r = *selected;
    const Point q = to_screen_wrapped(map.view, r.latitude, r.longitude);
    const SymbolSize sz = quake_symbol_size(map.view.pixel_aspect, r.kind, r.magnitude);
    const MapRect& m = map.rect;
    int x1 = q.x - sz.w, y1 = q.y - sz.h;
    int x2 = q.x + std::max(sz.w, 12), y2 = q.y + std::max(sz.h, 16);
    if (x1 < 0 && x2 >= 0) x1 = 0;
    if (y1 < 0 && y2 >= 0) y1 = 0;
    if (x2 > m.width && x1 <= m.width) x2 = m.width;
    if (y2 > m.height && y1 <= m.height) y2 = m.height;
    g.background = p.get_image(x1, y1, x2, y2);
    g.corner = {x1, y1};
    g.saved = true;

    const bool drawn = draw_quake_symbol(map, q.x, q.y, r.magnitude,
                                         map_screen_colour(map, kMapColourSelectedQuake), r.kind);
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
        forget_highlight_background(map);
    }
    set_text_window(window.top, window.left, window.bottom, window.right);
    set_text_position(position.row, position.column);
    set_text_colour(colour);
    clip_to_screen(map);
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

}  // namespace kestra
