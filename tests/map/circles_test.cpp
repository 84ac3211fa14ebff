// The rings on a headless map: their pixel radii against the projection, the
// outline against the true ellipse, the dot fill against its lattice, the
// gaps and labels, clipping, colours and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/map/ring_scene.h"

namespace kestra {
namespace {

using PixelSet = std::set<std::pair<int, int>>;  // (x, y), map coordinates

PixelSet as_set(const std::vector<Point>& points) {
    PixelSet s;
    for (const Point& p : points) s.insert({p.x, p.y});
    return s;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
};
Box bounds(const std::vector<Point>& points) {
    Box b;
    for (const Point& p : points) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::min(b.top, p.y);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

// Where the dot fill may put a pixel (map coordinates): the normal patterns
// put dots every 4 columns on rows 0 and 4 of each 8 and, shifted by 2, on
// rows 2 and 6; the circle's every 8 columns on rows 0 and (shifted by 4) 4.
bool normal_dot(int x, int y) {
    const int row = y & 7;
    if (row == 0 || row == 4) return (x & 3) == 0;
    if (row == 2 || row == 6) return (x & 3) == 2;
    return false;
}
bool circle_dot(int x, int y) {
    const int row = y & 7;
    if (row == 0) return (x & 7) == 0;
    if (row == 4) return (x & 7) == 4;
    return false;
}

// sqrt((dx/rx)^2 + (dy/ry)^2): 1 on the ellipse.
double ellipse_radius(int dx, int dy, int rx, int ry) {
    return std::hypot(double(dx) / rx, double(dy) / ry);
}

// Kilometres on a sphere of the mean earth radius, as degrees.
constexpr double kEarthRadiusKm = 6371.0088;
double km_as_degrees(double km) {
    return km / (kEarthRadiusKm * std::numbers::pi / 180.0);
}

class Rings : public RingScene {};

// The ring's extent on the drawn screen is the ground radius through the
// projection: east along the parallel, north along the meridian.
class RingRadius : public RingScene, public ::testing::WithParamInterface<double> {};

TEST_P(RingRadius, FollowsTheKilometreScales) {
    const double lat = GetParam();
    ASSERT_TRUE(set_view(map_.view, map_.rect, lat + 2.0, lat - 2.0, -118.5));
    clear_map();
    const QuakeRecord q = quake_at(static_cast<float>(lat), -118.5f, 50);
    struct Unit {
        int index;
        double km;
    };
    for (const Unit& u : {Unit{kUnitMiles, 50 * 1.609344}, Unit{kUnitKm, 50.0}}) {
        clear_map();
        set_distance_unit(map_.graticule, u.index);
        ASSERT_TRUE(show_circle(map_, &q, nullptr));  // no font: no labels, no gaps
        const Box b = bounds(marked());
        const Point c = to_screen(map_.view, q.latitude, q.longitude);
        const double rx = pixels_per_km_x(map_.view, q.latitude) * u.km;
        const double ry = pixels_per_km_y(map_.view) * u.km;
        EXPECT_NEAR(b.right - c.x, rx, 0.5 + 1e-9) << lat;
        EXPECT_NEAR(c.x - b.left, rx, 0.5 + 1e-9) << lat;
        EXPECT_NEAR(b.bottom - c.y, ry, 0.5 + 1e-9) << lat;
        EXPECT_NEAR(c.y - b.top, ry, 0.5 + 1e-9) << lat;
        // The same radius as a distance on the sphere.
        const double dlon = km_as_degrees(u.km) / std::cos(q.latitude * std::numbers::pi / 180);
        const Point east = to_screen(map_.view, q.latitude, q.longitude + dlon);
        const Point north = to_screen(map_.view, q.latitude + km_as_degrees(u.km), q.longitude);
        EXPECT_NEAR(b.right - c.x, east.x - c.x, 1.5) << lat;
        EXPECT_NEAR(c.y - b.top, c.y - north.y, 1.5) << lat;
    }
}

INSTANTIATE_TEST_SUITE_P(Latitudes, RingRadius, ::testing::Values(0.0, 34.5, -45.0, 60.0, 80.0));

// The outline lies on the true ellipse: the outermost pixels of each row
// and each column are within a pixel of it, every row and column of the
// ellipse has them, and the ring is symmetric about both axes.
TEST_F(Rings, OutlineFollowsTheEllipse) {
    const std::pair<int, int> radii[] = {{1, 1},   {3, 2},    {10, 10},  {40, 15},
                                         {15, 40}, {120, 90}, {200, 12}, {7, 150}};
    const int x = 250, y = 188;
    for (auto [rx, ry] : radii) {
        clear_map();
        draw_labelled_ellipse(map_, nullptr, x, y, rx, ry, "no font", 14);
        const std::vector<Point> pts = marked();
        const PixelSet set = as_set(pts);
        std::map<int, std::pair<int, int>> rows, cols;  // offset -> (min, max)
        for (const Point& p : pts) {
            const int dx = p.x - x, dy = p.y - y;
            EXPECT_TRUE(set.count({x - dx, p.y}) && set.count({p.x, y - dy}))
                << "not symmetric at " << dx << "," << dy << " of " << rx << "x" << ry;
            auto r = rows.try_emplace(dy, dx, dx).first;
            r->second = {std::min(r->second.first, dx), std::max(r->second.second, dx)};
            auto c = cols.try_emplace(dx, dy, dy).first;
            c->second = {std::min(c->second.first, dy), std::max(c->second.second, dy)};
        }
        EXPECT_EQ(rows.size(), size_t(2 * ry + 1)) << rx << "x" << ry;
        EXPECT_EQ(cols.size(), size_t(2 * rx + 1)) << rx << "x" << ry;
        // Within a pixel of the curve: the normalised radius off 1 by at most
        // the gradient's bound 1 / min(rx, ry).
        const double tolerance = 1.0 / std::min(rx, ry) + 1e-9;
        for (const auto& [dy, span] : rows)
            EXPECT_NEAR(ellipse_radius(span.second, dy, rx, ry), 1.0, tolerance)
                << "row " << dy << " of " << rx << "x" << ry;
        for (const auto& [dx, span] : cols)
            EXPECT_NEAR(ellipse_radius(dx, span.second, rx, ry), 1.0, tolerance)
                << "column " << dx << " of " << rx << "x" << ry;
    }
}

// Inside the outline the fill is exactly the dot lattice of the row
// patterns, in fixed map columns also when the ring is cut by the map's
// left edge; the circle's sparser lattice is used only for the circle.
TEST_F(Rings, FillIsTheDotLattice) {
    struct Case {
        int x, y, rx, ry;
    };
    for (const Case& c : {Case{250, 188, 120, 90}, Case{-37, 150, 101, 77}, Case{253, 0, 60, 61}}) {
        clear_map();
        draw_labelled_ellipse(map_, nullptr, c.x, c.y, c.rx, c.ry, "", 14);
        int inside = 0;
        for (const Point& p : marked()) {
            const double r = ellipse_radius(p.x - c.x, p.y - c.y, c.rx, c.ry);
            if (r < 1.0 - 2.0 / std::min(c.rx, c.ry)) {
                EXPECT_TRUE(normal_dot(p.x, p.y)) << p.x << "," << p.y;
                ++inside;
            }
        }
        // And every lattice point well inside is set.
        for (int y = 0; y <= kSceneBottom - kSceneTop; ++y)
            for (int x = 0; x <= kSceneRight - kSceneLeft; ++x)
                if (normal_dot(x, y) && ellipse_radius(x - c.x, y - c.y, c.rx, c.ry) <
                                            1.0 - 2.0 / std::min(c.rx, c.ry)) {
                    EXPECT_EQ(at(x, y), 14) << x << "," << y;
                }
        EXPECT_GT(inside, 100);
    }
    // The circle: its own lattice, and the normal patterns are back after it.
    set_distance_unit(map_.graticule, kUnitKm);
    set_circle_radius(map_.circles, 120.0);
    clear_map();
    const QuakeRecord q = quake_at(34.5f, -118.5f, 50);
    ASSERT_TRUE(show_circle(map_, &q, nullptr));
    const Point centre = to_screen(map_.view, q.latitude, q.longitude);
    const int rx = static_cast<int>(pixels_per_km_x(map_.view, q.latitude) * 120.0 + 0.5);
    const int ry = static_cast<int>(pixels_per_km_y(map_.view) * 120.0 + 0.5);
    for (const Point& p : marked())
        if (ellipse_radius(p.x - centre.x, p.y - centre.y, rx, ry) < 1.0 - 2.0 / std::min(rx, ry)) {
            EXPECT_TRUE(circle_dot(p.x, p.y)) << p.x << "," << p.y;
        }
    EXPECT_EQ(map_.circles.rows, kNormalRowPatterns);
}

// Gaps leave out exactly the outline pixels whose column offset is at most
// g or whose row offset is at most f; the fill stays.
TEST_F(Rings, GapsLeaveOutOnlyTheirBands) {
    const int x = 250, y = 188, rx = 110, ry = 95;
    auto draw = [&](int g, int f) {
        clear_map();
        clip_to_map(map_);
        screen_painter().set_colour(14);
        draw_mark_ellipse(map_.rect, map_.circles.rows, x, y, rx, ry, g, f);
        clip_to_screen(map_);
        return as_set(marked());
    };
    const PixelSet full = draw(0, 0);
    for (auto [g, f] : {std::pair{14, 0}, std::pair{14, 14}, std::pair{0, 30}}) {
        const PixelSet gapped = draw(g, f);
        int missing = 0;
        for (const auto& p : full) {
            const int dx = std::abs(p.first - x), dy = std::abs(p.second - y);
            const bool in_band = (g > 0 && dx <= g) || (f > 0 && dy <= f);
            if (!gapped.count(p)) {
                EXPECT_TRUE(in_band) << dx << "," << dy;
                ++missing;
            } else if (in_band && ellipse_radius(dx, dy, rx, ry) > 0.97) {
                // What remains in a band near the edge is fill.
                EXPECT_TRUE(normal_dot(p.first, p.second)) << dx << "," << dy;
            }
        }
        for (const auto& p : gapped) EXPECT_TRUE(full.count(p));
        EXPECT_GT(missing, 0);
    }
}

// The label cases: wider than rx, one label above and no gaps; flatter
// than twice the label, top and bottom labels with gaps under them; tall
// enough, also the rotated labels on the sides.
TEST_F(Rings, LabelsAndTheirGaps) {
    ASSERT_TRUE(with_font());
    const std::string text = "MM 8";
    const int e = map_.kit.text_width(text);
    ASSERT_EQ(e, 20);
    const int x = 250, y = 188;
    struct Case {
        int rx, ry;
        bool top_bottom, sides;
    };
    for (const Case& c :
         {Case{12, 30, false, false}, Case{60, 30, true, false}, Case{100, 100, true, true}}) {
        // The ring without labels: the same call with the font gone.
        map_.kit.free_map_fonts();
        clear_map();
        draw_labelled_ellipse(map_, nullptr, x, y, c.rx, c.ry, text, 14);
        const PixelSet bare = as_set(marked());
        ASSERT_TRUE(with_font());
        clear_map();
        draw_labelled_ellipse(map_, nullptr, x, y, c.rx, c.ry, text, 14);
        const PixelSet labelled = as_set(marked());
        // Label boxes, a pixel or two of slack around the 5x8 cells.
        auto in_box = [](int px, int py, int cx, int cy, int half_w, int half_h) {
            return std::abs(px - cx) <= half_w && std::abs(py - cy) <= half_h;
        };
        std::map<std::string, int> hits;
        for (const auto& [px, py] : labelled) {
            if (bare.count({px, py})) continue;
            if (!c.top_bottom) {
                // Bottom-centred just above the ring.
                EXPECT_TRUE(in_box(px, py, x, y - c.ry - 5, e / 2 + 1, 4)) << px << "," << py;
                ++hits["above"];
            } else if (in_box(px, py, x + 1, y - c.ry, e / 2 + 2, 5)) {
                ++hits["top"];
            } else if (in_box(px, py, x + 1, y + c.ry, e / 2 + 2, 5)) {
                ++hits["bottom"];
            } else if (c.sides && in_box(px, py, x - c.rx, y, 5, e / 2 + 2)) {
                ++hits["left"];
            } else if (c.sides && in_box(px, py, x + c.rx - 2, y, 7, e / 2 + 2)) {
                ++hits["right"];
            } else {
                ADD_FAILURE() << "stray pixel " << px - x << "," << py - y << " for " << c.rx << "x"
                              << c.ry;
            }
        }
        const size_t expected_labels = !c.top_bottom ? 1 : c.sides ? 4 : 2;
        EXPECT_EQ(hits.size(), expected_labels) << c.rx << "x" << c.ry;
        const int g = c.top_bottom ? e / 2 + 2 : 0;
        const int f = c.sides ? g : 0;
        for (const auto& [px, py] : bare) {
            if (labelled.count({px, py})) continue;
            const int dx = std::abs(px - x), dy = std::abs(py - y);
            EXPECT_TRUE((g > 0 && dx <= g) || (f > 0 && dy <= f)) << "lost " << dx << "," << dy;
        }
    }
}

// Nothing is ever drawn outside the map; a ring wholly outside it draws no
// outline or fill, only what of its label reaches into the map.
TEST_F(Rings, ClippedToTheMap) {
    ASSERT_TRUE(with_font());
    const Surface before = screen_surface();
    auto outside_unchanged = [&] {
        const Surface& now = screen_surface();
        for (int y = 0; y < now.height; ++y)
            for (int x = 0; x < now.width; ++x)
                if (x < kSceneLeft || x > kSceneRight || y < kSceneTop || y > kSceneBottom) {
                    ASSERT_EQ(now.at(x, y), before.at(x, y)) << x << "," << y;
                }
    };
    draw_labelled_ellipse(map_, nullptr, 480, 20, 300, 200, "0.1 g", 14);
    draw_labelled_ellipse(map_, nullptr, -5, 370, 60, 60, "0.1 g", 14);
    outside_unchanged();
    EXPECT_FALSE(marked().empty());

    // Above the map, its bottom label reaching one to three rows into it.
    clear_map();
    draw_labelled_ellipse(map_, nullptr, 250, -3, 60, 2, "0.1 g", 14);
    const std::vector<Point> pts = marked();
    EXPECT_FALSE(pts.empty());
    for (const Point& p : pts) EXPECT_LE(p.y, 2) << p.x << "," << p.y;
    outside_unchanged();
    // Far away, labels and all: nothing.
    clear_map();
    draw_labelled_ellipse(map_, nullptr, -5000, 100, 300, 300, "0.1 g", 14);
    draw_labelled_ellipse(map_, nullptr, 100, 1 << 29, 300, 300, "0.1 g", 14);
    EXPECT_TRUE(marked().empty());
}

// Huge radii (a steep zoom, a far estimate) are drawn without overflow.
TEST_F(Rings, HugeRadii) {
    draw_labelled_ellipse(map_, nullptr, 250, 188, kMaxMarkRadius, kMaxMarkRadius, "", 14);
    // The whole map lies inside the ring: dots only, all of them.
    const std::vector<Point> pts = marked();
    for (const Point& p : pts) EXPECT_TRUE(normal_dot(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(pts.size(), size_t(189 * 125));  // the even rows 0-376, every 4th of 500 columns
    EXPECT_EQ(mark_radius_x(map_.view, 0.0, 1e300), kMaxMarkRadius);
    EXPECT_EQ(mark_radius_y(map_.view, -1e300), kMaxMarkRadius);
    EXPECT_EQ(mark_radius_y(map_.view, std::nan("")), 0);
}

// A zero radius draws the label only, bottom-centred just above the quake:
// the same pixels as the label drawn alone.
TEST_F(Rings, ZeroRadiusDrawsTheLabelOnly) {
    ASSERT_TRUE(with_font());
    const QuakeRecord q = quake_at(34.5f, -118.5f, 30);
    const Point c = to_screen(map_.view, q.latitude, q.longitude);
    struct Case {
        bool (*show)(MapContext&, const QuakeRecord*, const QuakeRecord*);
        const char* label;
    };
    set_acceleration_level(map_.levels, 10.0);  // c < 0.6123: r = 4, no distance
    set_velocity_level(map_.levels, 1000.0);
    set_intensity_level(map_.levels, 8);  // 0.1 km at magnitude 3.0: no pixel
    for (const Case& k : {Case{show_acceleration, "10 g"}, Case{show_velocity, "1e+03 cm/sec"},
                          Case{show_intensity, "MM 8"}}) {
        clear_map();
        ASSERT_TRUE(k.show(map_, &q, nullptr)) << k.label;
        const PixelSet drawn = as_set(marked());
        clear_map();
        map_.kit.select_font(0);
        map_.kit.text_colour(1, 0);
        map_.kit.draw_text(k.label, "BC", kSceneLeft + c.x, kSceneTop + c.y - 1);
        EXPECT_EQ(drawn, as_set(marked())) << k.label;
        EXPECT_FALSE(drawn.empty());
    }
}

TEST_F(Rings, CircleSetterAndLabel) {
    EXPECT_EQ(map_.circles.radius, 50.0);
    EXPECT_EQ(set_circle_radius(map_.circles, 12.5), 50.0);
    EXPECT_EQ(set_circle_radius(map_.circles, -3.0), 12.5);
    EXPECT_EQ(map_.circles.radius, 0.0);
    EXPECT_EQ(set_circle_radius(map_.circles, std::nan("")), 0.0);
    EXPECT_EQ(map_.circles.radius, 0.0);
    // A circle of 50 miles is labelled "50 mi" (and one of 2 km "2 km"), the
    // label above it when the ring is narrower than the label.
    ASSERT_TRUE(with_font());
    const QuakeRecord q = quake_at(34.5f, -118.5f, 50);
    const Point c = to_screen(map_.view, q.latitude, q.longitude);
    struct Case {
        int unit;
        double radius;
        const char* label;
    };
    for (const Case& k : {Case{kUnitMiles, 2.4, "2 mi"}, Case{kUnitKm, 2.0, "2 km"}}) {
        set_distance_unit(map_.graticule, k.unit);
        set_circle_radius(map_.circles, k.radius);
        clear_map();
        ASSERT_TRUE(show_circle(map_, &q, nullptr));
        const int ry =
            mark_radius_y(map_.view, k.unit == kUnitMiles ? k.radius * 1.609344 : k.radius);
        PixelSet label;
        for (const Point& p : marked())
            if (p.y < c.y - ry) label.insert({p.x, p.y});
        clear_map();
        map_.kit.select_font(0);
        map_.kit.text_colour(1, 0);
        map_.kit.draw_text(k.label, "BC", kSceneLeft + c.x, kSceneTop + c.y - ry - 1);
        EXPECT_EQ(label, as_set(marked())) << k.label;
    }
}

// The screen's colours, the marks' four (16-19) as 2, 3, 4, 5.
MapScreenColours hooked_colours() {
    MapScreenColours c = kMapDefaultScreenColours;
    for (int which = 16; which < 20; ++which) c[static_cast<size_t>(which)] = int16_t(which - 14);
    return c;
}

TEST_F(Rings, ColoursOfTheMarks) {
    const QuakeRecord q = quake_at(34.5f, -118.5f, 60);
    struct Case {
        bool (*show)(MapContext&, const QuakeRecord*, const QuakeRecord*);
        int fallback, hooked;
    };
    const Case cases[] = {{show_acceleration, 14, 2},
                          {show_velocity, 13, 3},
                          {show_intensity, 12, 4},
                          {show_circle, 11, 5}};
    for (bool hooks : {false, true}) {
        const MapScreenColours colours = hooked_colours();
        if (hooks) map_.screen_colours = &colours;
        for (const Case& c : cases) {
            clear_map();
            ASSERT_TRUE(c.show(map_, &q, nullptr));
            const std::vector<Point> pts = marked();
            ASSERT_FALSE(pts.empty());
            for (const Point& p : pts) ASSERT_EQ(at(p.x, p.y), hooks ? c.hooked : c.fallback);
        }
    }
}

// The refusals: nothing is drawn and the menu is told.
TEST_F(Rings, RecordsWithoutAnEstimate) {
    struct Case {
        QuakeRecord q;
        bool acceleration, velocity, intensity, circle;
    };
    const Case cases[] = {
        {quake_at(34.5f, -118.5f, 19), false, false, false, true},
        {quake_at(34.5f, -118.5f, 20), true, true, false, true},
        {quake_at(34.5f, -118.5f, 29), true, true, false, true},
        {quake_at(34.5f, -118.5f, 30), true, true, true, true},
        {quake_at(34.5f, -118.5f, 80), true, true, true, true},
        {quake_at(34.5f, -118.5f, 81), false, false, false, true},
        {quake_at(34.5f, -118.5f, kNoMagnitude), false, false, false, true},
        {quake_at(34.5f, -118.5f, 60, 'G'), false, false, false, true},
        {quake_at(90.5f, -118.5f, 60), true, true, true, false},
        {quake_at(34.5f, 180.5f, 60), true, true, true, false},
        {quake_at(-90.0f, -180.0f, 60), true, true, true, true},
        {quake_at(std::nanf(""), -118.5f, 60), true, true, true, false},
    };
    for (const Case& c : cases) {
        const bool expected[] = {c.acceleration, c.velocity, c.intensity, c.circle};
        bool (*shows[])(MapContext&, const QuakeRecord*, const QuakeRecord*) = {
            show_acceleration, show_velocity, show_intensity, show_circle};
        for (int i = 0; i < 4; ++i) {
            clear_map();
            EXPECT_EQ(shows[i](map_, &c.q, nullptr), expected[i])
                << "show " << i << " magnitude " << int(c.q.magnitude) << " kind " << c.q.kind;
            if (!expected[i]) {
                EXPECT_TRUE(marked().empty());
            }
        }
    }
    EXPECT_FALSE(show_acceleration(map_, nullptr, nullptr));
    EXPECT_FALSE(show_velocity(map_, nullptr, nullptr));
    EXPECT_FALSE(show_intensity(map_, nullptr, nullptr));
    EXPECT_FALSE(show_circle(map_, nullptr, nullptr));
}

}  // namespace
}  // namespace kestra
