/*
 * Turns open shoreline pieces into closed polygons inside a box, cuts large ones down and writes
 * them as text. Longitudes have to be unwrapped before the pieces are assembled, because joining
 * and edge tests compare plain coordinates. Assembling and clipping both reduce their input to
 * chains that run from edge to edge of the box, and close_along_edge joins these
 * counter-clockwise, which keeps the filled side on the left. Splitting clips a polygon to the
 * halves of its own bounding box, recursively. No state is kept between calls.
 */
#include "tools/kitgen/kit_land.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace kestra::kitgen {

namespace {

// Distances below this many degrees are nothing (GMT writes its points to
// about 1e-9 degrees).
constexpr double kEps = 1e-9;

// Wider than kEps, to absorb rounding in the dump. Nothing wraps here: longitudes 180 and -180 are
// different points.
bool same_point(GeoPoint a, GeoPoint b) {
    return std::fabs(a.lon - b.lon) <= 1e-7 && std::fabs(a.lat - b.lat) <= 1e-7;
}

bool on_edge(const GeoBox& b, GeoPoint p) {
    const double e = 1e-7;
    // Without this test, a point far outside that happens to lie on the extended line of an edge
    // would count as on it.
    const bool in =
        p.lon >= b.west - e && p.lon <= b.east + e && p.lat >= b.south - e && p.lat <= b.north + e;
    return in && (std::fabs(p.lon - b.west) <= e || std::fabs(p.lon - b.east) <= e ||
                  std::fabs(p.lat - b.south) <= e || std::fabs(p.lat - b.north) <= e);
}

// The position of a point of the box's edge, counted counter-clockwise from
// its south-west corner along the perimeter (south edge first).
double edge_position(const GeoBox& b, GeoPoint p) {
    // For a box 0..10 by 0..5 the perimeter is 30: longitude 10, latitude 2 is at 12; longitude 4
    // on the north edge is at 10 + 5 + 6 = 21; latitude 1 on the west edge is at 25 + 4 = 29.
    const double lx = b.east - b.west, ly = b.north - b.south;
    const double d[4] = {std::fabs(p.lat - b.south), std::fabs(p.lon - b.east),
                         std::fabs(p.lat - b.north), std::fabs(p.lon - b.west)};
    // The nearest side wins, and a tie goes to the earlier one. An exact corner therefore gets the
    // same position as in corner_at below, with the south-west corner at 0.
    const int side = static_cast<int>(std::min_element(d, d + 4) - d);
    switch (side) {
        case 0:
            return std::clamp(p.lon - b.west, 0.0, lx);
        case 1:
            return lx + std::clamp(p.lat - b.south, 0.0, ly);
        case 2:
            return lx + ly + std::clamp(b.east - p.lon, 0.0, lx);
        default: {
            const double t = 2 * lx + ly + std::clamp(b.north - p.lat, 0.0, ly);
            // The end of the west edge is the start of the south edge, so a full turn becomes 0
            // and the result stays below the perimeter.
            return t >= 2 * (lx + ly) ? 0.0 : t;
        }
    }
}

// How far counter-clockwise from position `from` position `to` lies, in
// [0, perimeter): two positions a hair apart count as one.
double ahead(double from, double to, double perimeter) {
    // With perimeter 30, from 29 to 2 is -27 + 30 = 3. A tiny negative difference becomes 0;
    // otherwise rounding could turn neighbouring points into almost a whole turn and add all four
    // corners.
    double d = to - from;
    if (d < -kEps) d += perimeter;
    return d < 0 ? 0 : d;
}

// An open chain of the filled area's boundary: it enters the box at its
// first point and leaves it at its last, both on the edge.
struct Chain {
    Ring points;
    // Filled in by close_along_edge; the callers supply only the points.
    double in = 0, out = 0;  // edge positions of the first and last point
};

// Closes chains along the box's edge: from where one leaves, counter-
// clockwise (with the corners passed) to where the next one enters.
std::vector<Ring> close_along_edge(std::vector<Chain> chains, const GeoBox& b) {
    const double lx = b.east - b.west, ly = b.north - b.south;
    const double perimeter = 2 * (lx + ly);
    const GeoPoint corners[4] = {
        {b.west, b.south}, {b.east, b.south}, {b.east, b.north}, {b.west, b.north}};
    const double corner_at[4] = {0, lx, lx + ly, 2 * lx + ly};
    // Every chain must have at least one point here, as front() and back() are taken unchecked.
    for (Chain& c : chains) {
        c.in = edge_position(b, c.points.front());
        c.out = edge_position(b, c.points.back());
    }
    std::vector<bool> used(chains.size(), false);
    std::vector<Ring> polygons;
    for (size_t first = 0; first < chains.size(); ++first) {
        if (used[first]) continue;
        Ring polygon;
        size_t cur = first;
        // The bound ends the walk even if the positions should never lead back to `first`.
        for (size_t steps = 0; steps <= chains.size(); ++steps) {
            used[cur] = true;
            polygon.insert(polygon.end(), chains[cur].points.begin(), chains[cur].points.end());
            // The next entry counter-clockwise from this exit.
            size_t next = chains.size();
            double best = std::numeric_limits<double>::infinity();
            for (size_t j = 0; j < chains.size(); ++j) {
                // The first chain stays eligible although used, since reaching it is what closes
                // the polygon. A lone chain picks itself: entering at 21 and leaving at 12 in the
                // 10 by 5 box, it goes 9 ahead and passes the corner at 15.
                if (used[j] && j != first) continue;
                const double d = ahead(chains[cur].out, chains[j].in, perimeter);
                if (d < best) best = d, next = j;
            }
            if (next == chains.size()) break;  // inconsistent pieces: close as it is
            std::vector<std::pair<double, int>> passed;
            for (int k = 0; k < 4; ++k) {
                const double d = ahead(chains[cur].out, corner_at[k], perimeter);
                // A corner at the exit or at the entry is already a point of a chain, so only
                // those strictly between are added.
                if (d > kEps && d < best - kEps) passed.push_back({d, k});
            }
            std::sort(passed.begin(), passed.end());
            for (const auto& [d, k] : passed) polygon.push_back(corners[k]);
            if (next == first) break;
            cur = next;
        }
        polygon.push_back(polygon.front());
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

bool all_one_point(const Ring& r) {
    return std::all_of(r.begin(), r.end(), [&](const GeoPoint& p) { return same_point(p, r[0]); });
}

// Liang-Barsky: the part [t0, t1] of the segment p + t (q - p) inside the
// closed box; false when none.
bool clip_segment(const GeoBox& b, GeoPoint p, GeoPoint q, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = q.lon - p.lon, dy = q.lat - p.lat;
    // A negative `den` means the segment is heading into that side's half-plane and can raise t0;
    // a positive one means heading out and can lower t1. At zero it runs parallel, and only the
    // sign of `num` counts. From longitude -5 to 5 with west at 0, -5 / -10 gives t0 = 0.5.
    auto limit = [&](double den, double num) {
        if (den == 0) return num >= 0;
        const double r = num / den;
        if (den < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    return limit(-dx, p.lon - b.west) && limit(dx, b.east - p.lon) && limit(-dy, p.lat - b.south) &&
           limit(dy, b.north - p.lat);
}

// A point of a segment at t, put exactly onto the box (its edge when it is
// within a hair of it).
GeoPoint point_at(const GeoBox& b, GeoPoint p, GeoPoint q, double t) {
    // End points come back unchanged, so consecutive segments share exactly equal points.
    if (t <= 0) return p;
    if (t >= 1) return q;
    GeoPoint r{p.lon + t * (q.lon - p.lon), p.lat + t * (q.lat - p.lat)};
    r.lon = std::clamp(r.lon, b.west, b.east);
    r.lat = std::clamp(r.lat, b.south, b.north);
    const double e = 1e-9 * std::max({1.0, std::fabs(r.lon), std::fabs(r.lat)});
    for (double edge : {b.west, b.east})
        if (std::fabs(r.lon - edge) <= e) r.lon = edge;
    for (double edge : {b.south, b.north})
        if (std::fabs(r.lat - edge) <= e) r.lat = edge;
    return r;
}

// The ring must not be empty: its first point starts all four limits.
GeoBox box_of(const Ring& r) {
    GeoBox b{r[0].lon, r[0].lon, r[0].lat, r[0].lat};
    for (const GeoPoint& p : r) {
        b.west = std::min(b.west, p.lon);
        b.east = std::max(b.east, p.lon);
        b.south = std::min(b.south, p.lat);
        b.north = std::max(b.north, p.lat);
    }
    return b;
}

// Counter-clockwise, so that the box's inside is on the left like any other filled area.
Ring box_ring(const GeoBox& b) {
    return {{b.west, b.south},
            {b.east, b.south},
            {b.east, b.north},
            {b.west, b.north},
            {b.west, b.south}};
}

void split_into(const Ring& polygon, size_t max_points, int depth, std::vector<Ring>& out) {
    // The depth limit ends the recursion even where cutting does not thin the points out; such a
    // piece is kept above max_points.
    if (polygon.size() <= max_points || depth >= 30) {
        out.push_back(polygon);
        return;
    }
    const GeoBox b = box_of(polygon);
    if (b.east - b.west < kEps && b.north - b.south < kEps) {
        out.push_back(polygon);  // every point in one place: nothing to cut
        return;
    }
    GeoBox halves[2] = {b, b};
    if (b.east - b.west >= b.north - b.south) {
        const double mid = 0.5 * (b.west + b.east);
        halves[0].east = halves[1].west = mid;
    } else {
        const double mid = 0.5 * (b.south + b.north);
        halves[0].north = halves[1].south = mid;
    }
    // The halves share the middle line, so the pieces meet there without a gap.
    for (const GeoBox& h : halves)
        for (const Ring& piece : clip_polygon(polygon, h))
            split_into(piece, max_points, depth + 1, out);
}

}  // namespace

std::vector<Ring> read_gmt_segments(std::istream& in) {
    std::vector<Ring> segments;
    std::string line;
    Ring current;
    auto flush = [&] {
        if (!current.empty()) segments.push_back(std::move(current));
        // A moved-from vector has no promised content, so it is emptied before the next segment
        // uses it.
        current.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
            flush();
            continue;
        }
        GeoPoint p;
        // %lf also accepts "nan" and "inf", which would upset every later comparison, so they are
        // skipped too.
        if (std::sscanf(line.c_str(), "%lf %lf", &p.lon, &p.lat) == 2 && std::isfinite(p.lon) &&
            std::isfinite(p.lat))
            current.push_back(p);
    }
    flush();
    return segments;
}

void unwrap_longitudes(std::vector<Ring>& pieces, const GeoBox& box) {
    const double e = 1e-7;
    for (Ring& r : pieces)
        for (GeoPoint& p : r) {
            // A point moves only if the turn lands it in the box: for -190..-130, 175 becomes
            // -185, while 0 fits neither way and stays.
            if (p.lon < box.west - e && p.lon + 360 <= box.east + e) p.lon += 360;
            if (p.lon > box.east + e && p.lon - 360 >= box.west - e) p.lon -= 360;
        }
}

bool inside_ring(const Ring& r, GeoPoint p) {
    bool in = false;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        // Counts the crossings east of the point. Comparing with > at both ends counts a vertex at
        // the point's latitude once for a line passing through it, and leaves out level edges,
        // which would divide by zero.
        if ((r[i].lat > p.lat) != (r[j].lat > p.lat) &&
            p.lon < (r[j].lon - r[i].lon) * (p.lat - r[i].lat) / (r[j].lat - r[i].lat) + r[i].lon)
            in = !in;
    }
    return in;
}

std::vector<Ring> assemble_polygons(std::vector<Ring> pieces, const GeoBox& box, bool box_inside) {
    std::erase_if(pieces, [](const Ring& r) { return r.size() < 2; });
    // Pieces by their first point, to find the one that goes on where
    // another ends (at a bin's edge).
    auto key = [](GeoPoint p) {
        // Rounded to a millionth of a degree, so that 12.3456781 and 12.3456784 share the key
        // 12345678.
        return std::pair<int64_t, int64_t>(std::llround(p.lon * 1e6), std::llround(p.lat * 1e6));
    };
    std::multimap<std::pair<int64_t, int64_t>, size_t> by_start;
    for (size_t i = 0; i < pieces.size(); ++i) by_start.insert({key(pieces[i].front()), i});
    std::vector<bool> used(pieces.size(), false);
    auto take_next = [&](GeoPoint end) -> size_t {
        auto [a, z] = by_start.equal_range(key(end));
        for (auto it = a; it != z; ++it)
            if (!used[it->second]) return it->second;
        // The size serves as "none left", as no piece has that index.
        return pieces.size();
    };
    std::vector<Chain> chains;
    std::vector<Ring> polygons;
    auto follow = [&](size_t start) {
        Ring chain = pieces[start];
        used[start] = true;
        while (!on_edge(box, chain.back()) && !same_point(chain.back(), chain.front())) {
            const size_t next = take_next(chain.back());
            if (next == pieces.size()) break;
            used[next] = true;
            // The first point is skipped because it repeats the chain's last. Pieces under two
            // points were erased above, so begin() + 1 is valid.
            chain.insert(chain.end(), pieces[next].begin() + 1, pieces[next].end());
        }
        if (all_one_point(chain)) return;
        // A ring that starts and ends at one edge point is already closed, so it must not go along
        // the edge as a chain.
        if (on_edge(box, chain.front()) && on_edge(box, chain.back()) &&
            !same_point(chain.front(), chain.back())) {
            chains.push_back({std::move(chain)});
        } else {
            // A closed ring (an island), or pieces that do not meet: closed
            // as they are.
            if (same_point(chain.front(), chain.back()))
                chain.back() = chain.front();
            else
                chain.push_back(chain.front());
            polygons.push_back(std::move(chain));
        }
    };
    // Chains that enter the box first, then the rings that never touch its edge.
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!used[i] && on_edge(box, pieces[i].front())) follow(i);
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!used[i]) follow(i);
    std::vector<Ring> closed = close_along_edge(std::move(chains), box);
    if (closed.empty() && box_inside) closed.push_back(box_ring(box));
    closed.insert(closed.end(), std::make_move_iterator(polygons.begin()),
                  std::make_move_iterator(polygons.end()));
    return closed;
}

std::vector<Ring> clip_polygon(const Ring& ring, const GeoBox& b) {
    // A closed triangle has four points, its first one repeated; anything shorter encloses no
    // area.
    if (ring.size() < 4) return {};
    std::vector<Chain> chains;
    Ring cur;
    bool open = false, first_from_start = false;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const GeoPoint p = ring[i], q = ring[i + 1];
        double t0, t1;
        if (!clip_segment(b, p, q, t0, t1)) {
            if (open) {
                chains.push_back({std::move(cur)});
                cur.clear();
                open = false;
            }
            continue;
        }
        if (!open) {
            cur.assign(1, point_at(b, p, q, t0));
            open = true;
            // The ring may start in the middle of a visit to the box. The first chain then lacks
            // its beginning, which turns up at the end of the walk.
            if (i == 0 && t0 <= 0) first_from_start = true;
        }
        // The segment leaves the box before its end, so the chain finishes at the crossing.
        if (t1 < 1) {
            cur.push_back(point_at(b, p, q, t1));
            chains.push_back({std::move(cur)});
            cur.clear();
            open = false;
        } else {
            cur.push_back(q);
        }
    }
    if (open) {
        if (chains.empty()) return {ring};  // wholly inside
        if (first_from_start) {
            // The last chain ends at ring[0], where the first begins: they are one visit, joined
            // without repeating that point.
            cur.insert(cur.end(), chains[0].points.begin() + 1, chains[0].points.end());
            chains[0].points = std::move(cur);
        } else {
            chains.push_back({std::move(cur)});
        }
    }
    // What only touches the box, at a corner for instance, leaves a chain of one place, which has
    // no direction to close along.
    std::erase_if(chains,
                  [](const Chain& c) { return c.points.size() < 2 || all_one_point(c.points); });
    if (chains.empty())
        return inside_ring(ring, {b.west, b.south}) ? std::vector<Ring>{box_ring(b)}
                                                    : std::vector<Ring>{};
    return close_along_edge(std::move(chains), b);
}

std::vector<Ring> split_polygons(const std::vector<Ring>& polygons, size_t max_points) {
    std::vector<Ring> out;
    // The floor of 8 leaves room for the points that cutting adds: a plain box ring alone has
    // five.
    for (const Ring& p : polygons) split_into(p, std::max<size_t>(max_points, 8), 0, out);
    return out;
}

void write_text_overlay(std::ostream& out, const std::vector<Ring>& polygons) {
    char line[64];
    for (const Ring& r : polygons) {
        out << "$\n";
        for (const GeoPoint& p : r) {
            // Six decimals match the rounding used for joining, and snprintf keeps the line within
            // its buffer.
            std::snprintf(line, sizeof line, "%.6f %.6f\n", p.lon, p.lat);
            out << line;
        }
    }
}

}  // namespace kestra::kitgen
