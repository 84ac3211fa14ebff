#include "platform/painter.h"

#include <algorithm>
#include <cmath>

#include "platform/private/spans.h"

namespace kestra {

namespace {

// Row extents of the ellipse inscribed in the box: pixel (x, y) belongs when
// ((x - cx) / (a + 1/2))^2 + ((y - cy) / (b + 1/2))^2 <= 1, so the shape
// touches all four sides of its box.  ext[i] is row y1 + i.
struct RowExtent {
    int left, right;
};

// The extent of row y (y1 <= y <= y2) of the ellipse in the box.
RowExtent ellipse_row(int x1, int y1, int x2, int y2, int y) {
    const double cx = (static_cast<double>(x1) + x2) / 2.0;
    const double cy = (static_cast<double>(y1) + y2) / 2.0;
    const double ra = (static_cast<double>(x2) - x1) / 2.0 + 0.5;
    const double rb = (static_cast<double>(y2) - y1) / 2.0 + 0.5;
    const double dy = (y - cy) / rb;
    const double t = std::max(0.0, 1.0 - dy * dy);
    const double hw = ra * std::sqrt(t);
    double l = std::ceil(cx - hw);
    double r = std::floor(cx + hw);
    if (l > r) {  // a thin end row: keep the centre pixel(s)
        l = std::floor(cx);
        r = std::ceil(cx);
    }
    return {static_cast<int>(std::max(l, static_cast<double>(x1))),
            static_cast<int>(std::min(r, static_cast<double>(x2)))};
}

// Splits the rows ylo..yhi of the ellipse into its boundary (pixels with a
// 4-neighbour outside) and its inside; only those rows are computed, so a
// huge ellipse costs no more than the visible part.
void ellipse_spans(int x1, int y1, int x2, int y2, int ylo, int yhi, SpanSet& boundary,
                   SpanSet& inside) {
    ylo = std::max(ylo, y1);
    yhi = std::min(yhi, y2);
    // The row counter is 64-bit: the last row may be the largest int.
    for (int64_t row = ylo; row <= yhi; ++row) {
        const int y = static_cast<int>(row);
        const RowExtent e = ellipse_row(x1, y1, x2, y2, y);
        if (y == y1 || y == y2) {
            boundary.add(y, e.left, e.right);
            continue;
        }
        const RowExtent up = ellipse_row(x1, y1, x2, y2, y - 1);
        const RowExtent down = ellipse_row(x1, y1, x2, y2, y + 1);
        // In 64 bits: a row may end at either end of the int range.
        const int64_t in_l =
            std::max<int64_t>({up.left, down.left, static_cast<int64_t>(e.left) + 1});
        const int64_t in_r =
            std::min<int64_t>({up.right, down.right, static_cast<int64_t>(e.right) - 1});
        if (in_l > in_r) {
            boundary.add(y, e.left, e.right);
        } else {  // then e.left < in_l <= in_r < e.right, all within int
            boundary.add(y, e.left, static_cast<int>(in_l - 1));
            boundary.add(y, static_cast<int>(in_r + 1), e.right);
            inside.add(y, static_cast<int>(in_l), static_cast<int>(in_r));
        }
    }
}

void line_spans(SpanSet& set, Point a, Point b, const PixelRect& box) {
    rasterise_line(a.x, a.y, b.x, b.y, box.left, box.top, box.right, box.bottom,
                   [&](int x, int y, int64_t) { set.add(y, x, x); });
}

// Pixels of the closed outline, merged.
void polygon_outline_spans(std::span<const Point> pts, const PixelRect& box, SpanSet& set) {
    const size_t n = pts.size();
    if (n == 1) {
        if (box.contains(pts[0].x, pts[0].y)) set.add(pts[0].y, pts[0].x, pts[0].x);
        return;
    }
    for (size_t i = 0; i < n; ++i) line_spans(set, pts[i], pts[(i + 1) % n], box);
}

// The inside by the even-odd rule, sampled at pixel centres (integer
// coordinates) with half-open edges in y: an edge from y lo to y hi counts
// on rows lo .. hi - 1.  Edges enter an active list at their first row, so
// a polygon of many points costs little per row.
void polygon_inside_spans(std::span<const Point> pts, const PixelRect& box, SpanSet& set) {
    const size_t n = pts.size();
    if (n < 3) return;
    struct Edge {
        int lo, hi;     // rows lo .. hi - 1
        double x0, y0;  // the end at the top
        double dx, dy;  // to the end at the bottom
    };
    std::vector<Edge> edges;
    edges.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Point a = pts[i];
        const Point b = pts[(i + 1) % n];
        if (a.y == b.y) continue;
        const Point top = a.y < b.y ? a : b;
        const Point bottom = a.y < b.y ? b : a;
        if (bottom.y <= box.top || top.y > box.bottom) continue;
        edges.push_back({top.y, bottom.y, static_cast<double>(top.x), static_cast<double>(top.y),
                         static_cast<double>(bottom.x) - top.x,
                         static_cast<double>(bottom.y) - top.y});
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.lo < r.lo; });
    int ymin = std::max(edges.front().lo, box.top);
    int ymax = box.top;
    for (const Edge& e : edges) ymax = std::max(ymax, e.hi - 1);
    ymax = std::min(ymax, box.bottom);
    std::vector<const Edge*> active;
    std::vector<double> xs;
    size_t next = 0;
    for (int64_t row = ymin; row <= ymax; ++row) {  // 64-bit: ymax may be the largest int
        const int y = static_cast<int>(row);
        while (next < edges.size() && edges[next].lo <= y) active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return e->hi <= y; });
        xs.clear();
        // Multiplied before dividing, so a crossing at a whole pixel is exact.
        for (const Edge* e : active) xs.push_back(e->x0 + (y - e->y0) * e->dx / e->dy);
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            const double l = std::max(std::ceil(xs[k]), static_cast<double>(box.left));
            const double r = std::min(std::floor(xs[k + 1]), static_cast<double>(box.right));
            if (l <= r) set.add(y, static_cast<int>(l), static_cast<int>(r));
        }
    }
}

// The largest rectangle get_image copies (far more than any screen).
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

PixelRect ordered(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

Painter::Painter(Surface& surface) : surface_(&surface) {
    reset();
}

void Painter::reset() {
    st_ = PaintState{};
    st_.clip = surface_rect(*surface_);
}

void Painter::set_viewport(int x1, int y1, int x2, int y2) {
    const PixelRect r = ordered(x1, y1, x2, y2);
    st_.origin = {r.left, r.top};
    set_clip_region(r.left, r.top, r.right, r.bottom);
}

void Painter::reset_viewport() {
    st_.origin = {0, 0};
    st_.clip = surface_rect(*surface_);
}

void Painter::set_clip_region(int x1, int y1, int x2, int y2) {
    const PixelRect r = ordered(x1, y1, x2, y2);
    const PixelRect all = surface_rect(*surface_);
    st_.clip = {std::max(r.left, all.left), std::max(r.top, all.top), std::min(r.right, all.right),
                std::min(r.bottom, all.bottom)};
}

Point Painter::set_view_origin(int x, int y) {
    const Point old = st_.origin;
    st_.origin = {x, y};
    return old;
}

int Painter::set_colour(int colour) {
    const int old = st_.colour;
    st_.colour = static_cast<uint8_t>(colour);
    return old;
}

uint16_t Painter::set_line_style(uint16_t mask) {
    const uint16_t old = st_.line_style;
    st_.line_style = mask;
    st_.style_bit = 15;
    return old;
}

WriteMode Painter::set_write_mode(WriteMode mode) {
    const WriteMode old = st_.mode;
    st_.mode = mode;
    return old;
}

void Painter::set_fill_mask(const FillMask& mask) {
    st_.fill_mask = mask;
    st_.solid_fill = std::all_of(mask.begin(), mask.end(), [](uint8_t b) { return b == 0xFF; });
}

void Painter::set_solid_fill() {
    set_fill_mask({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

SpanStyle Painter::style(bool masked) const {
    return {st_.colour, st_.mode, masked && !st_.solid_fill ? &st_.fill_mask : nullptr};
}

PixelRect Painter::view_box() const {
    auto shift = [](int v, int by) {
        return static_cast<int>(
            std::clamp<int64_t>(static_cast<int64_t>(v) - by, INT32_MIN, INT32_MAX));
    };
    return {shift(st_.clip.left, st_.origin.x), shift(st_.clip.top, st_.origin.y),
            shift(st_.clip.right, st_.origin.x), shift(st_.clip.bottom, st_.origin.y)};
}

void Painter::span(int y, int x0, int x1, bool masked) {
    if (x0 > x1) std::swap(x0, x1);
    // In 64 bits, so no coordinate and origin can overflow; the clip
    // rectangle is inside the surface, so anything outside int is dropped.
    const int64_t sy = static_cast<int64_t>(y) + st_.origin.y;
    const int64_t sx0 = std::max<int64_t>(static_cast<int64_t>(x0) + st_.origin.x, st_.clip.left);
    const int64_t sx1 = std::min<int64_t>(static_cast<int64_t>(x1) + st_.origin.x, st_.clip.right);
    if (sy < st_.clip.top || sy > st_.clip.bottom || sx0 > sx1) return;
    write_span(*surface_, st_.clip, static_cast<int>(sy), static_cast<int>(sx0),
               static_cast<int>(sx1), style(masked));
}

Point Painter::move_to(int x, int y) {
    const Point old = st_.position;
    st_.position = {x, y};
    return old;
}

void Painter::styled_line(int x1, int y1, int x2, int y2, bool with_last) {
    // Clipped to the view box; the style still advances over the pixels
    // that fall outside, so the pattern does not depend on the clip.
    const uint16_t pattern = st_.line_style;
    if (pattern == 0xFFFF && y1 == y2 && with_last) {  // a solid horizontal line is one span
        span(y1, x1, x2);
        return;
    }
    const PixelRect box = view_box();
    const int64_t len =
        std::max(std::abs(static_cast<int64_t>(x2) - x1), std::abs(static_cast<int64_t>(y2) - y1)) +
        1;
    const int64_t drawn = with_last ? len : len - 1;
    const int start_bit = st_.style_bit;
    rasterise_line(x1, y1, x2, y2, box.left, box.top, box.right, box.bottom,
                   [&](int x, int y, int64_t k) {
                       if (k >= drawn) return;
                       const int bit = static_cast<int>(((start_bit - k) % 16 + 16) % 16);
                       if ((pattern >> bit) & 1) span(y, x, x);
                   });
    st_.style_bit = static_cast<int>(((start_bit - drawn) % 16 + 16) % 16);
}

void Painter::line_to(int x, int y) {
    styled_line(st_.position.x, st_.position.y, x, y);
    st_.position = {x, y};
}

void Painter::line(int x1, int y1, int x2, int y2) {
    move_to(x1, y1);
    line_to(x2, y2);
}

void Painter::set_pixel(int x, int y) {
    span(y, x, x);
}

int Painter::get_pixel(int x, int y) const {
    const int64_t sx = static_cast<int64_t>(x) + st_.origin.x;
    const int64_t sy = static_cast<int64_t>(y) + st_.origin.y;
    if (sx < st_.clip.left || sx > st_.clip.right || sy < st_.clip.top || sy > st_.clip.bottom)
        return -1;
    return surface_->at(static_cast<int>(sx), static_cast<int>(sy));
}

void Painter::rectangle(Fill fill, int x1, int y1, int x2, int y2) {
    const PixelRect r = ordered(x1, y1, x2, y2);
    if (fill == Fill::filled) {
        const PixelRect box = view_box();
        // 64-bit row counter: the last row may be the largest int.
        for (int64_t y = std::max(r.top, box.top); y <= std::min(r.bottom, box.bottom); ++y)
            span(static_cast<int>(y), r.left, r.right, true);
        return;
    }
    // Clockwise from the top-left corner, each corner once.
    if (r.top == r.bottom) {
        styled_line(r.left, r.top, r.right, r.top);
        return;
    }
    if (r.left == r.right) {
        styled_line(r.left, r.top, r.left, r.bottom);
        return;
    }
    styled_line(r.left, r.top, r.right, r.top);
    styled_line(r.right, r.top + 1, r.right, r.bottom);
    styled_line(r.right - 1, r.bottom, r.left, r.bottom);
    if (r.bottom - 1 >= r.top + 1) styled_line(r.left, r.bottom - 1, r.left, r.top + 1);
}

void Painter::ellipse(Fill fill, int x1, int y1, int x2, int y2) {
    const PixelRect r = ordered(x1, y1, x2, y2);
    SpanSet boundary, inside;
    const PixelRect box = view_box();
    ellipse_spans(r.left, r.top, r.right, r.bottom, box.top, box.bottom, boundary, inside);
    if (fill == Fill::filled) {
        for (const Span& s : boundary.spans()) span(s.y, s.x0, s.x1, true);
        for (const Span& s : inside.spans()) span(s.y, s.x0, s.x1, true);
    } else {
        for (const Span& s : boundary.spans()) span(s.y, s.x0, s.x1);
    }
}

void Painter::polygon(Fill fill, std::span<const Point> points) {
    if (points.empty()) return;
    const PixelRect box = view_box();
    if (fill == Fill::filled) {
        SpanSet set;
        polygon_outline_spans(points, box, set);
        polygon_inside_spans(points, box, set);
        for (const Span& s : set.spans()) span(s.y, s.x0, s.x1, true);
        return;
    }
    if (points.size() == 1) {
        styled_line(points[0].x, points[0].y, points[0].x, points[0].y);
        return;
    }
    if (st_.line_style == 0xFFFF) {
        SpanSet set;
        polygon_outline_spans(points, box, set);
        for (const Span& s : set.spans()) span(s.y, s.x0, s.x1);
        return;
    }
    // Styled: each edge without its last pixel, so vertices are drawn once.
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % n];
        styled_line(a.x, a.y, b.x, b.y, false);
    }
}

void Painter::polyline(std::span<const Point> points) {
    if (points.empty()) return;
    const PixelRect box = view_box();
    if (st_.line_style == 0xFFFF) {
        SpanSet set;
        if (points.size() == 1 && box.contains(points[0].x, points[0].y))
            set.add(points[0].y, points[0].x, points[0].x);
        for (size_t i = 0; i + 1 < points.size(); ++i)
            line_spans(set, points[i], points[i + 1], box);
        for (const Span& s : set.spans()) span(s.y, s.x0, s.x1);
        return;
    }
    // Styled: each segment without its last pixel (the next one starts
    // there), the last segment whole; the pattern runs on along the line.
    if (points.size() == 1) styled_line(points[0].x, points[0].y, points[0].x, points[0].y);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[i + 1];
        styled_line(a.x, a.y, b.x, b.y, i + 2 == points.size());
    }
}

void Painter::ellipse_two_colour(int x1, int y1, int x2, int y2, bool fill_inside,
                                 int outline_colour, int fill_colour) {
    const PixelRect r = ordered(x1, y1, x2, y2);
    SpanSet boundary, inside;
    const PixelRect box = view_box();
    ellipse_spans(r.left, r.top, r.right, r.bottom, box.top, box.bottom, boundary, inside);
    const int keep = st_.colour;
    if (fill_inside) {
        set_colour(fill_colour);
        for (const Span& s : inside.spans()) span(s.y, s.x0, s.x1, true);
    }
    set_colour(outline_colour);
    for (const Span& s : boundary.spans()) span(s.y, s.x0, s.x1);
    set_colour(keep);
}

void Painter::polygon_two_colour(std::span<const Point> points, bool fill_inside,
                                 int outline_colour, int fill_colour) {
    if (points.empty()) return;
    const PixelRect box = view_box();
    SpanSet outline;
    polygon_outline_spans(points, box, outline);
    const int keep = st_.colour;
    if (fill_inside) {
        SpanSet inside;
        polygon_inside_spans(points, box, inside);
        inside.subtract(outline);
        set_colour(fill_colour);
        for (const Span& s : inside.spans()) span(s.y, s.x0, s.x1, true);
    }
    set_colour(outline_colour);
    for (const Span& s : outline.spans()) span(s.y, s.x0, s.x1);
    set_colour(keep);
}

void Painter::clear_viewport() {
    const SpanStyle s{0, WriteMode::replace, nullptr};
    for (int y = st_.clip.top; y <= st_.clip.bottom; ++y)
        write_span(*surface_, st_.clip, y, st_.clip.left, st_.clip.right, s);
}

void Painter::clear_screen() {
    const PixelRect all = surface_rect(*surface_);
    const SpanStyle s{0, WriteMode::replace, nullptr};
    for (int y = 0; y < surface_->height; ++y) write_span(*surface_, all, y, 0, all.right, s);
}

Image Painter::get_image(int x1, int y1, int x2, int y2) const {
    const PixelRect r = ordered(x1, y1, x2, y2);
    Image img;
    const int64_t w = static_cast<int64_t>(r.right) - r.left + 1;
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top + 1;
    if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels)
        return img;  // refused: an empty image
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, 0);
    for (int y = 0; y < img.height; ++y) {
        const int64_t sy = int64_t{r.top} + y + st_.origin.y;
        if (sy < 0 || sy >= surface_->height) continue;
        for (int x = 0; x < img.width; ++x) {
            const int64_t sx = int64_t{r.left} + x + st_.origin.x;
            if (sx < 0 || sx >= surface_->width) continue;
            img.pixels[static_cast<size_t>(y) * img.width + x] =
                surface_->at(static_cast<int>(sx), static_cast<int>(sy));
        }
    }
    return img;
}

void Painter::put_image(int x, int y, const Image& image, WriteMode mode) {
    const SpanStyle s{0, mode, nullptr};
    const int64_t sx = static_cast<int64_t>(x) + st_.origin.x;
    const int64_t sy = static_cast<int64_t>(y) + st_.origin.y;
    // An image whose pixels do not fill its size (not one get_image made)
    // is refused rather than read past its end.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return;
    if (sx > st_.clip.right || sx + image.width - 1 < st_.clip.left) return;
    for (int row = 0; row < image.height; ++row) {
        const int64_t ry = sy + row;
        if (ry < st_.clip.top || ry > st_.clip.bottom) continue;
        write_span(*surface_, st_.clip, static_cast<int>(ry), static_cast<int>(sx),
                   static_cast<int>(sx + image.width - 1), s,
                   image.pixels.data() + static_cast<size_t>(row) * image.width);
    }
}

}  // namespace kestra
