#include "map/kit.h"

#include <algorithm>

#include "core/exit_steps.h"
#include "platform/fonts.h"
#include "platform/screen.h"

namespace kestra {

namespace {

struct DisplayType {
    int mode;
    int type;
};

constexpr DisplayType kDisplayTypes[] = {
    {4, 0},  {6, 1},  {8, 9},      {13, 2},     {14, 3},     {15, 4},     {16, 5},     {17, 6},
    {18, 7}, {19, 8}, {0x100, 36}, {0x101, 37}, {0x102, 38}, {0x103, 39}, {0x105, 40},
};

struct KitState {
    bool asked = false;
    bool ready = false;
    int font_count = 0;
    int angle = 0;
    PixelRect text_clip{0, 0, -1, -1};
    bool text_clip_set = false;
    int text_colour = 15;
    int text_mode = 0;
    int spacing = 0;
    bool clip_set = false;
    PixelRect clip{0, 0, -1, -1};
    Point origin;
    int colour = 15;
    int fill_colour = 15;
    bool solid = true;
    FillMask mask{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint16_t line_style = 0xFFFF;
    int lent = 0;
};

KitState g_kit;

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;

// A painter for kit drawing: the kit's origin and clip, its colours.
Painter kit_painter() {
    Painter p(screen_surface());
    p.set_view_origin(g_kit.origin.x, g_kit.origin.y);
    if (g_kit.clip_set)
        p.set_clip_region(g_kit.clip.left, g_kit.clip.top, g_kit.clip.right, g_kit.clip.bottom);
    p.set_colour(g_kit.colour);
    p.set_line_style(g_kit.line_style);
    if (!g_kit.solid) p.set_fill_mask(g_kit.mask);
    return p;
}

int advance() {
    return kGlyphWidth + g_kit.spacing;
}

}  // namespace

int kit_display_type(int mode) {
    for (const DisplayType& d : kDisplayTypes)
        if (d.mode == mode) return d.type;
    return -1;
}

bool kit_ready() {
    if (!g_kit.asked) {
        g_kit.asked = true;
        g_kit.ready = screen_is_open() && kit_display_type(screen_mode()) >= 0;
    }
    return g_kit.ready;
}

int load_map_font() {
    if (g_kit.font_count > 0 || !kit_ready()) return g_kit.font_count;
    // The font travels inside the program (embedded at build time), so the
    // first source always has it; the upright font is made current.
    if (kit_font().rows == nullptr) return 0;
    g_kit.font_count = 1;
    g_kit.angle = 0;
    register_exit_step("free_map_fonts", free_map_fonts);
    // The copies rotated by 90 and 270 degrees are had by turning each
    // glyph as it is written.
    g_kit.font_count = 3;
    return g_kit.font_count;
}

void free_map_fonts() {
    g_kit.font_count = 0;
    g_kit.angle = 0;
}

int font_count() {
    return g_kit.font_count;
}

bool select_font(int angle) {
    const int need = angle == 0 ? 1 : angle == 90 ? 2 : angle == 270 ? 3 : 99;
    if (need > g_kit.font_count) return false;
    g_kit.angle = angle;
    return true;
}

int selected_angle() {
    return g_kit.angle;
}

void text_clip(int left, int top, int right, int bottom) {
    if (g_kit.font_count == 0) return;
    g_kit.text_clip = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                       std::max(top, bottom)};
    g_kit.text_clip_set = true;
}

void text_colour(int colour, int spacing) {
    g_kit.text_colour = colour;
    g_kit.text_mode = colour == 0 ? 3 : 0;
    g_kit.spacing = std::max(spacing, 0);
}

int text_width(std::string_view text) {
    if (g_kit.font_count == 0 || text.empty()) return 0;
    return static_cast<int>(text.size()) * advance() - g_kit.spacing;
}

bool draw_text(std::string_view text, std::string_view alignment, int x, int y) {
    if (g_kit.font_count == 0) return false;
    int horizontal = 0;  // 0 left, 1 centre, 2 right
    int vertical = 0;    // offset of the reference row from the top
    for (char c : alignment) {
        switch (c) {
            case 'L':
                horizontal = 0;
                break;
            case 'C':
                horizontal = 1;
                break;
            case 'R':
                horizontal = 2;
                break;
            case 'T':
                vertical = 0;
                break;
            case 'M':
                vertical = kGlyphHeight / 2;
                break;
            case 'U':
                vertical = kGlyphHeight - 2;
                break;  // the baseline
            case 'B':
                vertical = kGlyphHeight - 1;
                break;
            default:
                break;
        }
    }
    const int width = text_width(text);
    const int u0 = horizontal == 0 ? 0 : horizontal == 1 ? -(width / 2) : -(width - 1);
    const int v0 = -vertical;
    Surface& s = screen_surface();
    PixelRect clip = surface_rect(s);
    if (g_kit.text_clip_set) {
        clip.left = std::max(clip.left, g_kit.text_clip.left);
        clip.top = std::max(clip.top, g_kit.text_clip.top);
        clip.right = std::min(clip.right, g_kit.text_clip.right);
        clip.bottom = std::min(clip.bottom, g_kit.text_clip.bottom);
    }
    const SpanStyle style{static_cast<uint8_t>(g_kit.text_colour), WriteMode::replace, nullptr};
    const BitmapFont& font = kit_font();
    const int angle = g_kit.angle;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t ch = static_cast<uint8_t>(text[i]);
        const int gu = u0 + static_cast<int>(i) * advance();
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                if (!font.pixel(ch, gx, gy)) continue;
                const int u = gu + gx, v = v0 + gy;
                int64_t sx, sy;
                if (angle == 90) {  // running upward
                    sx = int64_t{x} + v;
                    sy = int64_t{y} - u;
                } else if (angle == 270) {  // running downward
                    sx = int64_t{x} - v;
                    sy = int64_t{y} + u;
                } else {
                    sx = int64_t{x} + u;
                    sy = int64_t{y} + v;
                }
                if (!clip.contains64(sx, sy)) continue;
                write_span(s, clip, static_cast<int>(sy), static_cast<int>(sx),
                           static_cast<int>(sx), style);
            }
        }
    }
    return true;
}

std::vector<std::string> break_text_lines(std::string_view text, int width) {
    std::vector<std::string> lines;
    const size_t fit =
        static_cast<size_t>(std::max(1, (width + g_kit.spacing) / std::max(advance(), 1)));
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(i, end - i);
        i = end;
        while (word.size() > fit) {  // too long for any line: cut it
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
            lines.emplace_back(word.substr(0, fit));
            word.remove_prefix(fit);
        }
        if (word.empty()) continue;
        if (line.empty()) {
            line = word;
        } else if (line.size() + 1 + word.size() <= fit) {
            (line += ' ') += word;
        } else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool draw_text_block(std::string_view text) {
    if (g_kit.font_count == 0) return false;
    const PixelRect r = g_kit.text_clip_set ? g_kit.text_clip : surface_rect(screen_surface());
    const int keep = g_kit.angle;
    g_kit.angle = 0;
    int y = r.top;
    for (const std::string& line : break_text_lines(text, r.right - r.left + 1)) {
        draw_text(line, "LT", r.left, y);
        y += kGlyphHeight;
    }
    g_kit.angle = keep;
    return true;
}

void kit_clip_region(int left, int top, int right, int bottom) {
    g_kit.clip = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                  std::max(top, bottom)};
    g_kit.clip_set = true;
}

void kit_reset_clip() {
    g_kit.clip_set = false;
}
void kit_origin(int x, int y) {
    g_kit.origin = {x, y};
}
void kit_colour(int colour) {
    g_kit.colour = colour;
}
void kit_fill_colour(int colour) {
    g_kit.fill_colour = colour;
}

void kit_fill_pattern(const FillMask& mask) {
    g_kit.mask = mask;
    g_kit.solid = std::all_of(mask.begin(), mask.end(), [](uint8_t b) { return b == 0xFF; });
}

void kit_solid_fill() {
    kit_fill_pattern({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}
void kit_line_style(uint16_t mask) {
    g_kit.line_style = mask;
}

void kit_polygon(std::span<const Point> points, int mode) {
    Painter p = kit_painter();
    p.polygon_two_colour(points, mode == kKitFillAndOutline, g_kit.colour, g_kit.fill_colour);
}

void kit_polyline(std::span<const Point> points) {
    Painter p = kit_painter();
    if (g_kit.line_style == 0xFFFF && !points.empty()) {
        // Solid and in replace mode, a pixel written twice looks the same:
        // segment by segment is the same picture without sorting the spans.
        p.move_to(points[0].x, points[0].y);
        for (const Point& q : points) p.line_to(q.x, q.y);
        return;
    }
    p.polyline(points);
}

void kit_ellipse(int cx, int cy, int rx, int ry, int mode) {
    Painter p = kit_painter();
    auto edge = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    const int64_t ax = std::abs(int64_t{rx}), ay = std::abs(int64_t{ry});
    p.ellipse_two_colour(edge(cx - ax), edge(cy - ay), edge(cx + ax), edge(cy + ay),
                         mode == kKitFillAndOutline, g_kit.colour, g_kit.fill_colour);
}

void kit_lend_work_buffer() {
    ++g_kit.lent;
}
void kit_take_back_work_buffer() {
    if (g_kit.lent > 0) --g_kit.lent;
}

void reset_kit() {
    g_kit = KitState{};
}

}  // namespace kestra
