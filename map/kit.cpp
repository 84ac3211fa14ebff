/*
 * Draws text and shapes on the screen surface from one set of kept settings. Text needs a loaded
 * font: load_map_font asks kit_ready, which looks the screen's mode up in a table, and until it
 * succeeds the text calls do nothing or report false or zero. Shapes take another path: each call
 * builds a fresh Painter from the current origin, clip, colours and line style. Text bypasses that
 * Painter and writes glyph pixels itself, with its own colour and clip region, so changing the
 * shape settings leaves text alone and the reverse.
 */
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

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;

// Matches the plain function pointer an exit step takes; the void pointer is the Kit that
// load_map_font registered.
void free_fonts_at_exit(void* kit) {
    static_cast<Kit*>(kit)->free_map_fonts();
}

}  // namespace

// A painter for kit drawing: the kit's origin and clip, its colours.
Painter Kit::painter() const {
    Painter p(screen_surface());
    p.set_view_origin(s_.origin.x, s_.origin.y);
    if (s_.clip_set) p.set_clip_region(s_.clip.left, s_.clip.top, s_.clip.right, s_.clip.bottom);
    p.set_colour(s_.colour);
    p.set_line_style(s_.line_style);
    // A solid fill needs no mask, so the painter's own default stays in place.
    if (!s_.solid) p.set_fill_mask(s_.mask);
    return p;
}

int Kit::advance() const {
    return kGlyphWidth + s_.spacing;
}

Kit::~Kit() {
    // The registered step holds a raw pointer to this kit, so it must be withdrawn before the
    // object goes away.
    if (exit_step_registered_) forget_exit_steps(this);
}

int kit_display_type(int mode) {
    for (const DisplayType& d : kDisplayTypes)
        if (d.mode == mode) return d.type;
    return -1;
}

// The answer is kept, a refusal included, so a later mode change goes unnoticed until
// forget_screen clears the state. The screen is tested for being open before its mode is read.
bool Kit::kit_ready() {
    if (!s_.asked) {
        s_.asked = true;
        s_.ready = screen_is_open() && kit_display_type(screen_mode()) >= 0;
    }
    return s_.ready;
}

int Kit::load_map_font() {
    if (s_.font_count > 0 || !kit_ready()) return s_.font_count;
    // The font travels inside the program (embedded at build time), so the
    // first source always has it; the upright font is made current.
    if (kit_font().rows == nullptr) return 0;
    s_.font_count = 1;
    s_.angle = 0;
    // This flag lives outside the resettable state, so loading again after free_map_fonts or
    // forget_screen does not register a second step.
    if (!exit_step_registered_) {
        register_exit_step("free_map_fonts", free_fonts_at_exit, this);
        exit_step_registered_ = true;
    }
    // The copies rotated by 90 and 270 degrees are had by turning each
    // glyph as it is written.
    s_.font_count = 3;
    return s_.font_count;
}

void Kit::free_map_fonts() {
    s_.font_count = 0;
    s_.angle = 0;
}

bool Kit::select_font(int angle) {
    // Each angle needs the count at which its font becomes available. The 99 is above any count
    // the kit reaches, so other angles are refused, and with no font loaded even 0 is.
    const int need = angle == 0 ? 1 : angle == 90 ? 2 : angle == 270 ? 3 : 99;
    if (need > s_.font_count) return false;
    s_.angle = angle;
    return true;
}

void Kit::text_clip(int left, int top, int right, int bottom) {
    if (s_.font_count == 0) return;
    // Corners may come in either order; they are sorted here because the clipping in draw_text
    // relies on left <= right and top <= bottom.
    s_.text_clip = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                    std::max(top, bottom)};
    s_.text_clip_set = true;
}

void Kit::text_colour(int colour, int spacing) {
    s_.text_colour = colour;
    s_.text_mode = colour == 0 ? 3 : 0;
    s_.spacing = std::max(spacing, 0);
}

int Kit::text_width(std::string_view text) const {
    if (s_.font_count == 0 || text.empty()) return 0;
    // The gap after the last character is not counted: three characters with spacing 1 give 3 * 6
    // - 1 = 17 pixels.
    return static_cast<int>(text.size()) * advance() - s_.spacing;
}

bool Kit::draw_text(std::string_view text, std::string_view alignment, int x, int y) const {
    if (s_.font_count == 0) return false;
    int horizontal = 0;  // 0 left, 1 centre, 2 right
    int vertical = 0;    // offset of the reference row from the top
    // Later letters override earlier ones on the same axis, and unknown letters are ignored.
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
    // Offset of the text's first column from x. For a width of 15, centring starts at -7, and
    // right alignment at -14, which puts the last column exactly on x.
    const int u0 = horizontal == 0 ? 0 : horizontal == 1 ? -(width / 2) : -(width - 1);
    const int v0 = -vertical;
    Surface& s = screen_surface();
    // The clip starts as the whole surface and can only shrink, so a text clip reaching off the
    // screen never allows a write outside it.
    PixelRect clip = surface_rect(s);
    if (s_.text_clip_set) {
        clip.left = std::max(clip.left, s_.text_clip.left);
        clip.top = std::max(clip.top, s_.text_clip.top);
        clip.right = std::min(clip.right, s_.text_clip.right);
        clip.bottom = std::min(clip.bottom, s_.text_clip.bottom);
    }
    const SpanStyle style{static_cast<uint8_t>(s_.text_colour), WriteMode::replace, nullptr};
    const BitmapFont& font = kit_font();
    const int angle = s_.angle;
    for (size_t i = 0; i < text.size(); ++i) {
        // Going through an unsigned byte keeps codes above 127 from turning into negative glyph
        // indexes.
        const uint8_t ch = static_cast<uint8_t>(text[i]);
        const int gu = u0 + static_cast<int>(i) * advance();
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                if (!font.pixel(ch, gx, gy)) continue;
                const int u = gu + gx, v = v0 + gy;
                // Here u runs along the text and v down the glyph, and the angle decides which
                // screen axis each follows. At 90 degrees the second character, at u = 5 without
                // spacing, starts at y - 5. The sums are 64-bit so that an extreme x or y cannot
                // overflow; the casts back to int are made only after the clip test has passed.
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

std::vector<std::string> break_text_lines(std::string_view text, int width, int spacing) {
    std::vector<std::string> lines;
    const int advance = kGlyphWidth + std::max(spacing, 0);
    // Adding one spacing makes up for the missing gap after the last character: width 29 with
    // spacing 1 gives 30 / 6 = 5 characters, which take exactly 29 pixels. At least one character
    // always fits, otherwise the cutting loop below would never shorten the word.
    const size_t fit = static_cast<size_t>(std::max(1, (width + spacing) / std::max(advance, 1)));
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
            // A moved-from string has unspecified contents, so it is emptied before it is used
            // again.
            line.clear();
            lines.emplace_back(word.substr(0, fit));
            word.remove_prefix(fit);
        }
        // Nothing is left when the word's length was an exact multiple of the line length. A
        // shorter remainder goes on as an ordinary word and may share its line with the next one.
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

bool Kit::draw_text_block(std::string_view text) {
    if (s_.font_count == 0) return false;
    const PixelRect r = s_.text_clip_set ? s_.text_clip : surface_rect(screen_surface());
    // draw_text follows the selected angle, so upright is forced for the block and the caller's
    // choice is put back afterwards.
    const int keep = s_.angle;
    s_.angle = 0;
    int y = r.top;
    for (const std::string& line : break_text_lines(text, r.right - r.left + 1, s_.spacing)) {
        draw_text(line, "LT", r.left, y);
        y += kGlyphHeight;
    }
    s_.angle = keep;
    return true;
}

void Kit::clip_region(int left, int top, int right, int bottom) {
    s_.clip = {std::min(left, right), std::min(top, bottom), std::max(left, right),
               std::max(top, bottom)};
    s_.clip_set = true;
}

void Kit::reset_clip() {
    s_.clip_set = false;
}
void Kit::set_origin(int x, int y) {
    s_.origin = {x, y};
}
void Kit::set_colour(int colour) {
    s_.colour = colour;
}
void Kit::set_fill_colour(int colour) {
    s_.fill_colour = colour;
}

void Kit::set_fill_pattern(const FillMask& mask) {
    s_.mask = mask;
    // A mask with every bit set counts as solid, which is how set_solid_fill works and what
    // painter() tests.
    s_.solid = std::all_of(mask.begin(), mask.end(), [](uint8_t b) { return b == 0xFF; });
}

void Kit::set_solid_fill() {
    set_fill_pattern({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}
void Kit::set_line_style(uint16_t mask) {
    s_.line_style = mask;
}

void Kit::polygon(std::span<const Point> points, int mode) const {
    Painter p = painter();
    p.polygon_two_colour(points, mode == kKitFillAndOutline, s_.colour, s_.fill_colour);
}

void Kit::polyline(std::span<const Point> points) const {
    Painter p = painter();
    if (s_.line_style == 0xFFFF && !points.empty()) {
        // Solid and in replace mode, a pixel written twice looks the same:
        // segment by segment is the same picture without sorting the spans.
        p.move_to(points[0].x, points[0].y);
        // The first pass draws from the first point to itself, so a list of one point still
        // reaches line_to.
        for (const Point& q : points) p.line_to(q.x, q.y);
        return;
    }
    p.polyline(points);
}

void Kit::ellipse(int cx, int cy, int rx, int ry, int mode) const {
    Painter p = painter();
    auto edge = [](int64_t v) {
        // Limiting each edge to half the int range keeps the difference between opposite edges
        // within an int.
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    // Negative radii count as positive. Widening before abs matters because the lowest int has no
    // positive counterpart in 32 bits.
    const int64_t ax = std::abs(int64_t{rx}), ay = std::abs(int64_t{ry});
    p.ellipse_two_colour(edge(cx - ax), edge(cy - ay), edge(cx + ax), edge(cy + ay),
                         mode == kKitFillAndOutline, s_.colour, s_.fill_colour);
}

}  // namespace kestra
