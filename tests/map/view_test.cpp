// The map projection: the rectangle, the view's validation, the transform,
// the scales and the weighted mean cosine against a numerical quadrature.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

#include "map/map.h"
#include "map/view.h"

namespace kestra {
namespace {

// The rectangle of a 640x480 screen of 80x30 cells of 8x16 with the menu bar.
void standard_rect(MapContext& map_) {
    // Clears both structs first, so nothing from an earlier view survives. The corners go in as
    // left, top, right, bottom, and the view stays invalid until a test calls set_view.
    map_.rect = MapRect{}, map_.view = MapView{};
    map_.rect = map_rect_from_corners(6, 34, 505, 411);
    map_.view.pixel_aspect = 1.0;
}

TEST(MapRectTest, ScreenOf640By480) {
    const MapRect r = map_rect_for(80, 30, 8, 16, true);
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.top, 34);
    EXPECT_EQ(r.bottom, 411);
    EXPECT_EQ(r.right, 505);
    // Width and height are differences of the corners, 505 - 6 and 411 - 34, so the map's own
    // coordinates run from 0 to 499 and from 0 to 377, both ends included.
    EXPECT_EQ(r.width, 499);
    EXPECT_EQ(r.height, 377);
    // Without the menu bar the map starts one 16-pixel text row higher.
    EXPECT_EQ(map_rect_for(80, 30, 8, 16, false).top, 18);
}

// Simpson's rule on the weighted mean of cos(phi), weight pi^2/4 - phi^2.
double quadrature_mean_cosine(double top, double bottom) {
    // Bands may reach past a pole, such as 95..0. Clamping stops the integral at the pole, where
    // the weight has just fallen to zero; beyond it the weight and the cosine would turn negative.
    const double a = std::clamp(bottom, -90.0, 90.0) * std::numbers::pi / 180.0;
    const double b = std::clamp(top, -90.0, 90.0) * std::numbers::pi / 180.0;
    // Simpson's rule needs an even number of intervals.
    const int n = 20000;
    const double h = (b - a) / n;
    double num = 0, den = 0;
    for (int i = 0; i <= n; ++i) {
        const double phi = a + i * h;
        // The coefficients run 1, 4, 2, 4, ..., 4, 1. The usual factor h/3 is left out because it
        // cancels in num / den.
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        const double weight = std::numbers::pi * std::numbers::pi / 4 - phi * phi;
        num += w * weight * std::cos(phi);
        den += w * weight;
    }
    return num / den;
}

struct Band {
    double top, bottom;
    friend std::ostream& operator<<(std::ostream& o, const Band& b) {
        return o << b.top << ".." << b.bottom;
    }
};

class WeightedCosine : public ::testing::TestWithParam<Band> {
  protected:
    MapContext map_;
};

TEST_P(WeightedCosine, MatchesQuadrature) {
    // The tolerance widens as the band narrows, because the closed form divides by a smaller
    // quantity and magnifies the rounding of its constants: about 1.2e-6 for the one-degree band
    // 60..59, but about 2e-7 for 90..-90.
    const Band& b = GetParam();
    // The closed form's constants carry eight decimals.
    EXPECT_NEAR(weighted_mean_cosine(b.top, b.bottom), quadrature_mean_cosine(b.top, b.bottom),
                2e-7 + 1e-6 / std::max(b.top - b.bottom, 1e-3));
}

INSTANTIATE_TEST_SUITE_P(Bands, WeightedCosine,
                         ::testing::Values(Band{36.66666667, 32.33333333}, Band{90, -90},
                                           Band{10, -10}, Band{89.9, 80}, Band{-40, -70},
                                           Band{60, 59}, Band{95, 0}, Band{1, -1}, Band{45, 0}));

struct BadView {
    double top, bottom, centre;
    friend std::ostream& operator<<(std::ostream& o, const BadView& b) {
        return o << b.top << "/" << b.bottom << "/" << b.centre;
    }
};

class RefusedView : public ::testing::TestWithParam<BadView> {
  protected:
    MapContext map_;
};

TEST_P(RefusedView, ChangesNothing) {
    standard_rect(map_);
    // A good view goes in first, so that a refusal has something to spoil: west, top and the x
    // scale must all come through unchanged.
    ASSERT_TRUE(set_view(map_.view, map_.rect, 36, 32, -118));
    const MapView before = map_.view;
    const BadView& b = GetParam();
    EXPECT_FALSE(set_view(map_.view, map_.rect, b.top, b.bottom, b.centre));
    EXPECT_EQ(map_.view.west, before.west);
    EXPECT_EQ(map_.view.top, before.top);
    EXPECT_EQ(map_.view.x_scale, before.x_scale);
}

// In order: an empty span, an inverted one, bands lying wholly at or beyond the north and the
// south pole, a span of only 1e-8 degrees, and values that are not finite.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedView,
                         ::testing::Values(BadView{34, 34, 0}, BadView{33, 34, 0},
                                           BadView{95, 90, 0}, BadView{-90, -95, 0},
                                           BadView{34 + 1e-8, 34, 0}, BadView{NAN, 30, 0},
                                           BadView{40, 30, INFINITY}));

TEST(SetViewTest, DegenerateRectangleRefused) {
    MapContext map_;
    map_.rect = MapRect{}, map_.view = MapView{};
    // Equal left and right corners give width 0; the second rectangle below has height 0 instead.
    // Either one would leave a scale of zero.
    map_.rect = map_rect_from_corners(6, 34, 6, 411);
    EXPECT_FALSE(set_view(map_.view, map_.rect, 36, 32, -118));
    map_.rect = map_rect_from_corners(6, 34, 505, 34);
    EXPECT_FALSE(set_view(map_.view, map_.rect, 36, 32, -118));
    EXPECT_FALSE(map_.view.valid);
}

TEST(SetViewTest, CentralMeridianNormalised) {
    MapContext map_;
    standard_rect(map_);
    struct {
        // Whole turns are taken off until the meridian lies within -180 to 180: 190 - 360 = -170,
        // and 36010 less 100 turns is 10. Both ends are allowed, so -540 ends at -180 and 540 at
        // 180. The last row is ten million turns away.
        double given, installed;
    } cases[] = {{190, -170}, {-540, -180}, {540, 180},
                 {-190, 170}, {36010, 10},  {-3.6e9 - 100, -100}};
    for (const auto& c : cases) {
        ASSERT_TRUE(set_view(map_.view, map_.rect, 36, 32, c.given));
        // The view stores its edges, so the installed meridian is read back as their midpoint.
        EXPECT_NEAR((map_.view.west + map_.view.east) / 2, c.installed, 1e-6) << c.given;
    }
}

TEST(SetViewTest, EdgesRoundToNearestPixel) {
    MapContext map_;
    standard_rect(map_);
    ASSERT_TRUE(set_view(map_.view, map_.rect, 36.66666667, 32.33333333, -118.5));
    const MapView& v = map_.view;
    EXPECT_EQ(to_screen(map_.view, v.top, v.west), (Point{0, 0}));
    EXPECT_EQ(to_screen(map_.view, v.bottom, v.east), (Point{499, 377}));
    // The exact centre is (249.5, 188.5), and both halves round up.
    EXPECT_EQ(to_screen(map_.view, (v.top + v.bottom) / 2, -118.5), (Point{250, 189}));
    // The span in longitude follows from the rectangle's shape and the cosine.
    EXPECT_NEAR(v.longitude_span,
                499.0 * (36.66666667 - 32.33333333) /
                    (377.0 * weighted_mean_cosine(36.66666667, 32.33333333)),
                1e-9);
}

TEST(SetViewTest, LatitudesBeyondPoleKeptAsGiven) {
    MapContext map_;
    standard_rect(map_);
    ASSERT_TRUE(set_view(map_.view, map_.rect, 95, 0, 0));
    EXPECT_EQ(map_.view.top, 95);
    // The transform measures from the top as given, 95, and not from the pole, so latitude 95
    // falls on row 0.
    EXPECT_EQ(to_screen(map_.view, 95, map_.view.west).y, 0);
}

TEST(WrapTest, QuakeAcrossTheDateLineLandsInView) {
    MapContext map_;
    standard_rect(map_);
    // A view from about -190 to -150.
    ASSERT_TRUE(set_view(map_.view, map_.rect, 20, -20, -170));
    const MapView& v = map_.view;
    // The wrap below only means something if the view really crosses the date line, so this is
    // asserted first.
    ASSERT_LT(v.west, -180);
    // Longitude 179 lies right of the view, and one turn west makes it -181, which is inside. At
    // -175 the quake is already in view and must not be moved.
    EXPECT_EQ(to_screen_wrapped(map_.view, 0, 179), to_screen(map_.view, 0, -181));
    EXPECT_EQ(to_screen_wrapped(map_.view, 0, -175), to_screen(map_.view, 0, -175));
    // One step only.
    EXPECT_EQ(to_screen_wrapped(map_.view, 0, 179 + 720), to_screen(map_.view, 0, 179 + 360));
}

TEST(OnMapTest, EdgesInclusiveAndInvalidView) {
    MapContext map_;
    map_.rect = MapRect{}, map_.view = MapView{};
    // With no view installed yet, no place counts as on the map.
    EXPECT_FALSE(is_on_map(map_, 34, -118));
    standard_rect(map_);
    ASSERT_TRUE(set_view(map_.view, map_.rect, 36.66666667, 32.33333333, -118.5));
    EXPECT_TRUE(is_on_map(map_, 34.5f, -118.5f));
    EXPECT_FALSE(is_on_map(map_, 40.f, -118.5f));
    // The points are relative to the map's corner, and a coordinate equal to the width or height
    // still counts as inside.
    EXPECT_TRUE(point_on_map(map_.rect, {499, 377}));
    EXPECT_TRUE(point_on_map(map_.rect, {0, 0}));
    EXPECT_FALSE(point_on_map(map_.rect, {500, 377}));
    EXPECT_FALSE(point_on_map(map_.rect, {499, 378}));
    EXPECT_FALSE(point_on_map(map_.rect, {-1, 10}));
}

TEST(ScaleTest, PixelsPerKilometre) {
    MapContext map_;
    standard_rect(map_);
    ASSERT_TRUE(set_view(map_.view, map_.rect, 36, 32, -118));
    const MapView& v = map_.view;
    // A degree of latitude is 111.195 km (the mean radius 6371.0088 km).
    EXPECT_NEAR(pixels_per_km_y(map_.view), std::fabs(v.y_scale) / 111.1950032, 1e-12);
    // The cosine of 60 degrees is 0.5, so a degree of longitude is half as long there and a
    // kilometre takes twice the pixels it would at the equator.
    EXPECT_NEAR(pixels_per_km_x(map_.view, 60), v.x_scale / (0.5 * 111.1950032), 1e-9);
    // Latitudes are held within 89 degrees of the equator here, which keeps the division away from
    // the zero cosine at the pole.
    EXPECT_DOUBLE_EQ(pixels_per_km_x(map_.view, 90), pixels_per_km_x(map_.view, 89));
    EXPECT_DOUBLE_EQ(pixels_per_km_x(map_.view, -95), pixels_per_km_x(map_.view, -89));
}

TEST(ToScreenTest, FarAndInvalidValuesStayFinite) {
    MapContext map_;
    standard_rect(map_);
    ASSERT_TRUE(set_view(map_.view, map_.rect, 36, 32, -118));
    // Converting a double that does not fit an int is undefined in C++, so coordinates are limited
    // to 2^30 either way before the conversion. Both come out negative: far above the map and far
    // to its left.
    const Point far = to_screen(map_.view, 1e300, -1e300);
    EXPECT_EQ(far.x, -(1 << 30));
    EXPECT_EQ(far.y, -(1 << 30));
    // NaN has no position, but the point it yields must still be off the map.
    EXPECT_FALSE(point_on_map(map_.rect, to_screen(map_.view, NAN, NAN)));
}

}  // namespace
}  // namespace kestra
