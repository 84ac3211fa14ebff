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
void standard_rect() {
    reset_map_view();
    set_map_rect(6, 34, 505, 411);
    set_pixel_aspect(1.0);
}

TEST(MapRectTest, ScreenOf640By480) {
    const MapRect r = map_rect_for(80, 30, 8, 16, true);
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.top, 34);
    EXPECT_EQ(r.bottom, 411);
    EXPECT_EQ(r.right, 505);
    EXPECT_EQ(r.width, 499);
    EXPECT_EQ(r.height, 377);
    EXPECT_EQ(map_rect_for(80, 30, 8, 16, false).top, 18);
}

// Simpson's rule on the weighted mean of cos(phi), weight pi^2/4 - phi^2.
double quadrature_mean_cosine(double top, double bottom) {
    const double a = std::clamp(bottom, -90.0, 90.0) * std::numbers::pi / 180.0;
    const double b = std::clamp(top, -90.0, 90.0) * std::numbers::pi / 180.0;
    const int n = 20000;
    const double h = (b - a) / n;
    double num = 0, den = 0;
    for (int i = 0; i <= n; ++i) {
        const double phi = a + i * h;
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

class WeightedCosine : public ::testing::TestWithParam<Band> {};

TEST_P(WeightedCosine, MatchesQuadrature) {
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

class RefusedView : public ::testing::TestWithParam<BadView> {};

TEST_P(RefusedView, ChangesNothing) {
    standard_rect();
    ASSERT_TRUE(set_view(36, 32, -118));
    const MapView before = map_view();
    const BadView& b = GetParam();
    EXPECT_FALSE(set_view(b.top, b.bottom, b.centre));
    EXPECT_EQ(map_view().west, before.west);
    EXPECT_EQ(map_view().top, before.top);
    EXPECT_EQ(map_view().x_scale, before.x_scale);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedView,
                         ::testing::Values(BadView{34, 34, 0}, BadView{33, 34, 0},
                                           BadView{95, 90, 0}, BadView{-90, -95, 0},
                                           BadView{34 + 1e-8, 34, 0}, BadView{NAN, 30, 0},
                                           BadView{40, 30, INFINITY}));

TEST(SetViewTest, DegenerateRectangleRefused) {
    reset_map_view();
    set_map_rect(6, 34, 6, 411);
    EXPECT_FALSE(set_view(36, 32, -118));
    set_map_rect(6, 34, 505, 34);
    EXPECT_FALSE(set_view(36, 32, -118));
    EXPECT_FALSE(map_view().valid);
}

TEST(SetViewTest, CentralMeridianNormalised) {
    standard_rect();
    struct {
        double given, installed;
    } cases[] = {{190, -170}, {-540, -180}, {540, 180},
                 {-190, 170}, {36010, 10},  {-3.6e9 - 100, -100}};
    for (const auto& c : cases) {
        ASSERT_TRUE(set_view(36, 32, c.given));
        EXPECT_NEAR((map_view().west + map_view().east) / 2, c.installed, 1e-6) << c.given;
    }
}

TEST(SetViewTest, EdgesRoundToNearestPixel) {
    standard_rect();
    ASSERT_TRUE(set_view(36.66666667, 32.33333333, -118.5));
    const MapView& v = map_view();
    EXPECT_EQ(to_screen(v.top, v.west), (Point{0, 0}));
    EXPECT_EQ(to_screen(v.bottom, v.east), (Point{499, 377}));
    EXPECT_EQ(to_screen((v.top + v.bottom) / 2, -118.5), (Point{250, 189}));
    // The span in longitude follows from the rectangle's shape and the cosine.
    EXPECT_NEAR(v.longitude_span,
                499.0 * (36.66666667 - 32.33333333) /
                    (377.0 * weighted_mean_cosine(36.66666667, 32.33333333)),
                1e-9);
}

TEST(SetViewTest, LatitudesBeyondPoleKeptAsGiven) {
    standard_rect();
    ASSERT_TRUE(set_view(95, 0, 0));
    EXPECT_EQ(map_view().top, 95);
    EXPECT_EQ(to_screen(95, map_view().west).y, 0);
}

TEST(WrapTest, QuakeAcrossTheDateLineLandsInView) {
    standard_rect();
    // A view from about -190 to -150.
    ASSERT_TRUE(set_view(20, -20, -170));
    const MapView& v = map_view();
    ASSERT_LT(v.west, -180);
    EXPECT_EQ(to_screen_wrapped(0, 179), to_screen(0, -181));
    EXPECT_EQ(to_screen_wrapped(0, -175), to_screen(0, -175));
    // One step only.
    EXPECT_EQ(to_screen_wrapped(0, 179 + 720), to_screen(0, 179 + 360));
}

TEST(OnMapTest, EdgesInclusiveAndInvalidView) {
    reset_map_view();
    EXPECT_FALSE(is_on_map(34, -118));
    standard_rect();
    ASSERT_TRUE(set_view(36.66666667, 32.33333333, -118.5));
    EXPECT_TRUE(is_on_map(34.5f, -118.5f));
    EXPECT_FALSE(is_on_map(40.f, -118.5f));
    EXPECT_TRUE(point_on_map({499, 377}));
    EXPECT_TRUE(point_on_map({0, 0}));
    EXPECT_FALSE(point_on_map({500, 377}));
    EXPECT_FALSE(point_on_map({499, 378}));
    EXPECT_FALSE(point_on_map({-1, 10}));
}

TEST(ScaleTest, PixelsPerKilometre) {
    standard_rect();
    ASSERT_TRUE(set_view(36, 32, -118));
    const MapView& v = map_view();
    // A degree of latitude is 111.195 km (the mean radius 6371.0088 km).
    EXPECT_NEAR(pixels_per_km_y(), std::fabs(v.y_scale) / 111.1950032, 1e-12);
    EXPECT_NEAR(pixels_per_km_x(60), v.x_scale / (0.5 * 111.1950032), 1e-9);
    EXPECT_DOUBLE_EQ(pixels_per_km_x(90), pixels_per_km_x(89));
    EXPECT_DOUBLE_EQ(pixels_per_km_x(-95), pixels_per_km_x(-89));
}

TEST(ToScreenTest, FarAndInvalidValuesStayFinite) {
    standard_rect();
    ASSERT_TRUE(set_view(36, 32, -118));
    const Point far = to_screen(1e300, -1e300);
    EXPECT_EQ(far.x, -(1 << 30));
    EXPECT_EQ(far.y, -(1 << 30));
    EXPECT_FALSE(point_on_map(to_screen(NAN, NAN)));
}

}  // namespace
}  // namespace kestra
