#include "map/overlays.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/decimal_text.h"
#include "core/fields.h"
#include "core/overlay_format.h"
#include "map/kit.h"
#include "map/map.h"
#include "map/symbols.h"
#include "map/view.h"
#include "platform/read_only_file.h"
#include "platform/screen.h"

namespace kestra {

namespace {

constexpr size_t kInitialPoints = 2048;
constexpr size_t kGrowPoints = 128;
constexpr size_t kSlack = 3;

// Hands out a text file's lines as a line read of at most kOverlayLineMax
// characters does: a longer line comes in pieces, each piece a line of its
// own; a piece keeps its line feed.
class LineReader {
  public:
    explicit LineReader(std::FILE* f) : file_(f) {}

    bool next(const char*& begin, const char*& end) {
        if (size_ - pos_ < kOverlayLineMax && !eof_) refill();
        if (pos_ == size_) return false;
        const size_t room = std::min(size_ - pos_, kOverlayLineMax);
        const char* b = buffer_ + pos_;
        const void* nl = std::memchr(b, '\n', room);
        const size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - b) + 1 : room;
        begin = b;
        end = b + n;
        pos_ += n;
        return true;
    }

  private:
    void refill() {
        const size_t rest = size_ - pos_;
        std::memmove(buffer_, buffer_ + pos_, rest);
        pos_ = 0;
        size_ = rest;
        while (!eof_ && size_ < sizeof buffer_) {
            const size_t got = std::fread(buffer_ + size_, 1, sizeof buffer_ - size_, file_);
            size_ += got;
            if (got == 0) eof_ = true;
        }
    }

    std::FILE* file_;
    char buffer_[1 << 16];
    size_t pos_ = 0, size_ = 0;
    bool eof_ = false;
};

bool same_word(std::string_view a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

bool is_entry_separator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == ':';
}

std::vector<std::string_view> entry_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_entry_separator(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !is_entry_separator(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A decimal integer as atoi reads it: sign and digits, else 0.
int64_t word_integer(std::string_view w) {
    int64_t v = 0;
    parse_decimal_integer(w.data(), w.data() + w.size(), v);
    return v;
}

// Hexadecimal digits as far as they go, the low 16 bits kept.
uint16_t word_hex(std::string_view w) {
    uint32_t v = 0;
    for (char c : w) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = ((v << 4) | static_cast<uint32_t>(d)) & 0xFFFFFu;
    }
    return static_cast<uint16_t>(v);
}

bool view_meets(const OverlayHeader& h, const MapView& v) {
    return h.min_longitude <= v.east && h.max_latitude >= v.bottom && h.max_longitude >= v.west &&
           h.min_latitude <= v.top;
}

// Reads a binary overlay file in large blocks: a record's header and points
// are looked at in place, and the points of a record outside the view are
// stepped over (within the block, or by a seek past it).
class BlockReader {
  public:
    explicit BlockReader(std::FILE* f) : file_(f), buffer_(new uint8_t[kSize]) {}

    // At least n bytes in place at the returned pointer, or fewer (`got`)
    // when the file ends first.
    const uint8_t* take(size_t n, size_t& got) {
        if (size_ - pos_ < n) fill(n);
        got = std::min(n, size_ - pos_);
        const uint8_t* p = buffer_.get() + pos_;
        pos_ += got;
        return p;
    }

    void skip(size_t n) {
        if (size_ - pos_ >= n) {
            pos_ += n;
            return;
        }
        n -= size_ - pos_;
        pos_ = size_ = 0;
        // A seek past the end is allowed; the next read finds nothing.
        if (n > 0 && std::fseek(file_, static_cast<long>(n), SEEK_CUR) != 0) eof_ = true;
    }

  private:
    // Room for the largest record (32767 points) many times over.
    static constexpr size_t kSize = size_t{1} << 20;

    void fill(size_t n) {
        const size_t rest = size_ - pos_;
        std::memmove(buffer_.get(), buffer_.get() + pos_, rest);
        pos_ = 0;
        size_ = rest;
        while (!eof_ && size_ < n) {
            const size_t got = std::fread(buffer_.get() + size_, 1, kSize - size_, file_);
            size_ += got;
            if (got == 0) eof_ = true;
        }
    }

    std::FILE* file_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t pos_ = 0, size_ = 0;
    bool eof_ = false;
};

bool read_header(BlockReader& in, OverlayHeader& h) {
    size_t got;
    const uint8_t* bytes = in.take(kOverlayHeaderSize, got);
    if (got != kOverlayHeaderSize) return false;
    h = decode_overlay_header(bytes);
    return true;
}

// The points of a record, in place: false when the file ends inside them
// (`n` then counts the whole points that were there).
bool read_points(BlockReader& in, int& n, const uint8_t*& points) {
    const size_t want = static_cast<size_t>(n) * kOverlayPointSize;
    size_t got;
    points = in.take(want, got);
    n = static_cast<int>(got / kOverlayPointSize);
    return got == want;
}

bool point_at(const uint8_t* points, int i, double& lon, double& lat) {
    const uint8_t* p = points + static_cast<size_t>(i) * kOverlayPointSize;
    lon = get_le_float(p);
    lat = get_le_float(p + 4);
    return std::isfinite(lon) && std::isfinite(lat);
}

int64_t edge_crossing(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t edge) {
    // The crossing's y at x = edge (0 or W), the quotient truncated toward zero.
    const int64_t dx = x2 - x1, dy = y2 - y1;
    return edge == 0 ? y1 - (x1 * dy) / dx : y1 + (dy * (edge - x1)) / dx;
}

}  // namespace

bool parse_overlay_entry(std::string_view line, OverlayEntry& entry) {
    entry = OverlayEntry{};
    const std::vector<std::string_view> w = entry_words(line);
    size_t i = 0;
    if (i < w.size() && same_word(w[i], "overlay")) {
        entry.optional = true;
        ++i;
    }
    if (i >= w.size()) return false;
    entry.file_name = std::string(w[i++]);
    if (i < w.size()) {
        const std::string_view k = w[i++];
        if (same_word(k, "polygon"))
            entry.kind = OverlayKind::polygon;
        else if (same_word(k, "polyline"))
            entry.kind = OverlayKind::polyline;
        else if (same_word(k, "polygonbin"))
            entry.kind = OverlayKind::polygonbin;
        else if (same_word(k, "polylinebin"))
            entry.kind = OverlayKind::polylinebin;
        else if (same_word(k, "symbol"))
            entry.kind = OverlayKind::symbol;
        else
            return false;
    }
    if (i < w.size()) {
        if (!same_word(w[i++], "color")) return false;
        const int64_t c = i < w.size() ? word_integer(w[i++]) : 0;
        entry.colour = static_cast<int16_t>(c < 0 || c > 15 ? 0 : c);
    }
    if (i < w.size() && same_word(w[i++], "linestyle"))
        entry.line_style = i < w.size() ? word_hex(w[i]) : 0;
    return true;
}

bool OverlayPointBuffer::room() {
    if (points.size() + kSlack < capacity) return true;
    if (capacity >= limit) return false;
    size_t grown = capacity + std::max(kGrowPoints, capacity / kGrowPoints * kGrowPoints);
    grown = std::min(grown, limit);
    try {
        points.reserve(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity = grown;
    return points.size() + kSlack < capacity;
}

OverlayPointBuffer::OverlayPointBuffer(size_t limit_points) : limit(limit_points) {
    const size_t first = std::min(kInitialPoints, limit);
    if (first <= kSlack) return;  // no room for a single point: as if none were had
    try {
        points.reserve(first);
        capacity = first;
    } catch (const std::bad_alloc&) {
        capacity = 0;
    }
}

void add_clipped_point(OverlayPointBuffer& b, Point p, bool start, int w) {
    const int c = p.x < 0 ? 1 : p.x > w ? 2 : 0;
    if (!start && (c & b.side) == 0) {
        const Point q = b.previous;
        if (b.side != 0 && q.x != p.x) {
            const int64_t edge = b.side == 1 ? 0 : w;
            b.points.push_back({static_cast<int>(edge),
                                static_cast<int>(edge_crossing(q.x, q.y, p.x, p.y, edge))});
        }
        if (c != 0 && q.x != p.x) {
            const int64_t edge = c == 1 ? 0 : w;
            b.points.push_back({static_cast<int>(edge),
                                static_cast<int>(edge_crossing(p.x, p.y, q.x, q.y, edge))});
        }
    }
    if (c == 0) b.points.push_back(p);
    b.previous = p;
    b.side = c;
}

void draw_collected_polygon(std::span<const Point> pts) {
    if (pts.empty()) return;
    Painter& p = screen_painter();
    if (pts.size() < 3) {
        p.move_to(pts[0].x, pts[0].y);
        for (const Point& q : pts) p.line_to(q.x, q.y);
        return;
    }
    const bool one_row =
        std::all_of(pts.begin(), pts.end(), [&](const Point& q) { return q.y == pts[0].y; });
    p.polygon(one_row ? Fill::outline : Fill::filled, pts);
}

namespace {

// The common plain number (sign, at most 15 digits, a fraction, no exponent)
// read exactly: its digits as an integer below 2^53 divided by a power of ten
// below 10^23, both exact doubles, so the quotient is the correctly rounded
// value, as parse_decimal gives it.  Anything else is left to parse_decimal.
const char* fast_decimal(const char* p, const char* end, double& out) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    uint64_t m = 0;
    int digits = 0, fraction = 0;
    const char* first = q;
    while (q < end && is_field_digit(*q)) {
        m = m * 10 + static_cast<uint64_t>(*q - '0');
        ++q;
        if (m) ++digits;
    }
    if (q == first) return parse_decimal(p, end, out);
    if (q < end && *q == '.') {
        const char* f = ++q;
        while (q < end && is_field_digit(*q)) {
            m = m * 10 + static_cast<uint64_t>(*q - '0');
            ++q;
            if (m) ++digits;
            ++fraction;
        }
        if (q == f) return parse_decimal(p, end, out);
    }
    if (digits > 15 || fraction > 22 || (q < end && (*q == 'e' || *q == 'E')))
        return parse_decimal(p, end, out);
    const double v = static_cast<double>(m) / kPowers[fraction];
    out = negative ? -v : v;
    return q;
}

}  // namespace

void parse_text_point(const char* begin, const char* end, double& lon, double& lat) {
    auto number = [end](const char* p, double& out) {
        const char* q = p;
        while (q < end && is_field_space(*q)) ++q;
        const char* after = fast_decimal(q, end, out);
        return after == q ? p : after;
    };
    const char* p = number(begin, lon);
    if (p < end) ++p;  // the one separator
    number(p, lat);
}

int read_text_polyline(std::FILE* f, const OverlayPass& pass) {
    LineReader lines(f);
    Painter& p = screen_painter();
    const char *b, *e;
    bool start = true;
    int groups = 0;
    while (lines.next(b, e)) {
        if (*b == '$') {
            start = true;
            continue;
        }
        double lon, lat;
        parse_text_point(b, e, lon, lat);
        const Point q = to_screen(pass.view, lat, lon);
        if (start) {
            p.move_to(q.x, q.y);
            ++groups;
            start = false;
        }
        p.line_to(q.x, q.y);
    }
    return groups;
}

namespace {

// One polygon of a text or binary file, collected through the clipper: its
// first point is kept to close it with.  When the buffer is out of room and
// cannot grow, what is collected is drawn and the polygon goes on in a new
// piece with the point that did not fit.
class PolygonCollector {
  public:
    PolygonCollector(OverlayPointBuffer& buffer, int width) : buf_(buffer), width_(width) {}

    void add(Point q) {
        bool start = !open_;
        if (!open_) first_ = q;
        if (!buf_.room()) {
            draw_collected_polygon(buf_.points);
            buf_.points.clear();
            start = true;
        }
        add_clipped_point(buf_, q, start, width_);
        open_ = true;
    }

    // Closes the polygon with its first point and draws it filled; false
    // when nothing of it is on the map's side of the edges.
    bool finish() {
        const bool drawn = open_ && !buf_.points.empty();
        if (drawn) {
            add_clipped_point(buf_, first_, false, width_);
            draw_collected_polygon(buf_.points);
        }
        buf_.points.clear();
        open_ = false;
        return drawn;
    }

  private:
    OverlayPointBuffer& buf_;
    int width_;
    Point first_;
    bool open_ = false;
};

}  // namespace

int read_text_polygon(std::FILE* f, const OverlayPass& pass) {
    OverlayPointBuffer& buf = pass.buffer;
    if (buf.capacity == 0) return 0;
    LineReader lines(f);
    PolygonCollector polygon(buf, pass.rect.width);
    const char *b, *e;
    int drawn = 0;
    while (lines.next(b, e)) {
        if (*b == '$') {
            drawn += polygon.finish();
            continue;
        }
        double lon, lat;
        parse_text_point(b, e, lon, lat);
        polygon.add(to_screen(pass.view, lat, lon));
    }
    drawn += polygon.finish();
    return drawn;
}

int read_binary_polygon(std::FILE* f, const OverlayPass& pass) {
    OverlayPointBuffer& buf = pass.buffer;
    if (buf.capacity == 0) return 0;
    BlockReader in(f);
    PolygonCollector polygon(buf, pass.rect.width);
    OverlayHeader h;
    int drawn = 0;
    while (read_header(in, h)) {
        if (h.count < 0) break;  // damaged: no record has a negative count
        if (!view_meets(h, pass.view)) {
            in.skip(static_cast<size_t>(h.count) * kOverlayPointSize);
            continue;
        }
        if (h.count == 0) continue;
        int n = h.count;
        const uint8_t* points;
        if (!read_points(in, n, points)) break;  // ends inside the points
        bool damaged = false;
        for (int i = 0; i < n && !damaged; ++i) {
            double lon, lat;
            damaged = !point_at(points, i, lon, lat);
            if (!damaged) polygon.add(to_screen(pass.view, lat, lon));
        }
        if (damaged) break;  // a polygon cut at the damage would fill the wrong area
        drawn += polygon.finish();
    }
    buf.points.clear();
    return drawn;
}

int read_binary_polyline(std::FILE* f, const OverlayPass& pass) {
    OverlayPointBuffer& buf = pass.buffer;
    if (buf.capacity == 0) return 0;
    BlockReader in(f);
    OverlayHeader h;
    int drawn = 0;
    bool damaged = false;
    while (!damaged && read_header(in, h)) {
        if (h.count < 0) break;
        if (h.count == 0) continue;
        if (!view_meets(h, pass.view)) {
            in.skip(static_cast<size_t>(h.count) * kOverlayPointSize);
            continue;
        }
        // A record that ends early is drawn up to the end of the file.
        int n = h.count;
        const uint8_t* points;
        damaged = !read_points(in, n, points);
        buf.points.clear();
        for (int i = 0; i < n; ++i) {
            double lon, lat;
            if (!point_at(points, i, lon, lat)) {
                damaged = true;
                break;
            }
            if (!buf.room()) {
                // Out of room: what is collected is drawn, and this point
                // starts the next piece (the segment between is left out).
                pass.kit.polyline(buf.points);
                buf.points.clear();
            }
            buf.points.push_back(to_screen(pass.view, lat, lon));
        }
        if (!buf.points.empty()) {
            pass.kit.polyline(buf.points);
            ++drawn;
        }
        buf.points.clear();
    }
    return drawn;
}

int read_symbols(std::FILE* f, const OverlayPass& pass) {
    LineReader lines(f);
    const char *b, *e;
    std::string line;
    const MapRect& r = pass.rect;
    int drawn = 0;
    while (lines.next(b, e)) {
        line.assign(b, e);
        const char* p = line.c_str();
        const char* cur = p;
        double lon = 0, lat = 0;
        int16_t kind = 0, size = 0;
        auto skip_one = [&cur] {
            if (*cur) ++cur;
        };
        if (!read_real_word(cur, lon, &cur)) continue;
        skip_one();
        if (!read_real_word(cur, lat, &cur)) continue;
        skip_one();
        if (!read_integer_word(cur, kind, &cur)) continue;
        skip_one();
        if (!read_integer_word(cur, size, &cur)) continue;
        const Point q = to_screen(pass.view, lat, lon);
        draw_map_symbol(kind, size, q.x, q.y);
        ++drawn;
        // The label: one separator, three characters of alignment, dx, one
        // separator, dy, one separator, the text.
        skip_one();
        char align[3] = {};
        for (int i = 0; i < 3 && *cur; ++i) {
            if (i < 2) align[i] = *cur;
            ++cur;
        }
        int16_t dx = 0, dy = 0;
        if (!read_integer_word(cur, dx, &cur)) continue;
        skip_one();
        if (!read_integer_word(cur, dy, &cur)) continue;
        skip_one();
        std::string_view text(cur);
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        const int64_t tx = int64_t{r.left} + q.x + dx, ty = int64_t{r.top} + q.y + dy;
        if (std::abs(tx) < (1 << 30) && std::abs(ty) < (1 << 30))
            pass.kit.draw_text(text, std::string_view(align, std::strlen(align)),
                               static_cast<int>(tx), static_cast<int>(ty));
    }
    return drawn;
}

bool draw_overlay(MapContext& map, const OverlayEntry& entry, OverlayPointBuffer& buffer) {
    std::FILE* f = open_regular_file(entry.file_name);
    if (!f) return false;
    Painter& p = screen_painter();
    p.set_colour(entry.colour);
    p.set_line_style(entry.line_style);
    p.set_write_mode(WriteMode::replace);
    Kit& kit = map.kit;
    kit.set_colour(entry.colour);
    kit.set_fill_colour(entry.colour);
    kit.set_line_style(entry.line_style);
    const bool fills = entry.kind == OverlayKind::polygon ||
                       entry.kind == OverlayKind::polygonbin ||
                       entry.kind == OverlayKind::polylinebin;
    if (fills) {
        p.set_solid_fill();
        kit.set_solid_fill();
    }
    if (entry.kind == OverlayKind::symbol) {
        const MapRect& r = map.rect;
        kit.clip_region(r.left, r.top, r.right, r.bottom);
        kit.text_colour(entry.colour, 0);
        kit.select_font(0);
    }
    auto read = [&](const MapView& view) {
        const OverlayPass pass{view, map.rect, buffer, kit};
        std::rewind(f);
        switch (entry.kind) {
            case OverlayKind::polygon:
                read_text_polygon(f, pass);
                break;
            case OverlayKind::polyline:
                read_text_polyline(f, pass);
                break;
            case OverlayKind::polygonbin:
                read_binary_polygon(f, pass);
                break;
            case OverlayKind::polylinebin:
                read_binary_polyline(f, pass);
                break;
            case OverlayKind::symbol:
                read_symbols(f, pass);
                break;
        }
    };
    // A view across the 180 degree meridian draws the file once more, a
    // turn further west or east.
    const MapView& v = map.view;
    read(v);
    if (v.west < -180.0) read(turned_view(v, 1));
    if (v.east > 180.0) read(turned_view(v, -1));
    p.set_line_style(0xFFFF);
    kit.set_line_style(0xFFFF);
    std::fclose(f);
    return true;
}

void draw_overlays(MapContext& map, OverlayPointBuffer& buffer) {
    if (!map.configuration_file) return;
    std::FILE* f = open_regular_file(*map.configuration_file);
    if (!f) return;
    LineReader lines(f);
    const char *b, *e;
    bool in_mapfiles = false;
    OverlayEntry entry;
    while (lines.next(b, e)) {
        std::string_view line(b, static_cast<size_t>(e - b));
        const size_t semicolon = line.find(';');
        if (semicolon != std::string_view::npos) line = line.substr(0, semicolon);
        if (!line.empty() && line[0] == '[') {
            in_mapfiles = line.substr(0, 10) == "[mapfiles]";
            continue;
        }
        if (!in_mapfiles || !parse_overlay_entry(line, entry)) continue;
        if (entry.optional && !map.overlay_shown) continue;
        draw_overlay(map, entry, buffer);
    }
    std::fclose(f);
}

}  // namespace kestra
