// The mouse's view changes: the point under the pointer stays under it
// through a zoom, a drag moves what was under its start to its end, and a
// centred view keeps its span.  The oracle is the installed projection
// itself (to_screen), not the formulas.
#include "map/view_moves.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "map/view.h"

namespace kestra {
namespace {

// Within a pixel: the transform rounds to the nearest one.
void expect_near_pixel(Point got, Point want) {
    EXPECT_LE(std::abs(got.x - want.x), 1) << got.x << " vs " << want.x;
    EXPECT_LE(std::abs(got.y - want.y), 1) << got.y << " vs " << want.y;
}

// The rectangle of a 640x480 screen of 80x30 cells with the menu bar, and
// the configured view.
class ViewMoves : public ::testing::Test {
  protected:
    void SetUp() override {
        r_ = map_rect_from_corners(6, 34, 505, 411);
        v_.pixel_aspect = 1.0;
        ASSERT_TRUE(set_view(v_, r_, 36.66666667, 32.33333333, -118.5));
    }
    bool set(const ViewEdges& e) { return set_view(v_, r_, e.top, e.bottom, e.central_meridian); }
    Point at(double latitude, double longitude) const { return to_screen(v_, latitude, longitude); }
    MapView v_;
    MapRect r_;
};

struct ZoomCase {
    Point at;
    double factor;
};

class ZoomAround : public ViewMoves, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomAround, KeepsThePointUnderThePointer) {
    const MapView before = v_;
    double latitude = 0, longitude = 0;
    map_point_at(before, GetParam().at, latitude, longitude);
    // The inverse agrees with the transform.
    EXPECT_EQ(at(latitude, longitude), GetParam().at);
    ASSERT_TRUE(set(zoomed_around(before, r_.width, r_.height, GetParam().at, GetParam().factor)));
    EXPECT_NEAR(v_.top - v_.bottom, (before.top - before.bottom) * GetParam().factor, 1e-9);
    expect_near_pixel(at(latitude, longitude), GetParam().at);
}

INSTANTIATE_TEST_SUITE_P(Points, ZoomAround,
                         ::testing::Values(ZoomCase{{0, 0}, 0.5}, ZoomCase{{499, 377}, 0.5},
                                           ZoomCase{{250, 188}, 0.5}, ZoomCase{{40, 300}, 2.0},
                                           ZoomCase{{480, 20}, 2.0}, ZoomCase{{100, 100}, 0.25}));

TEST_F(ViewMoves, ZoomingInAndOutAtOnePointComesBack) {
    const MapView before = v_;
    ASSERT_TRUE(set(zoomed_around(v_, r_.width, r_.height, {123, 321}, 0.5)));
    ASSERT_TRUE(set(zoomed_around(v_, r_.width, r_.height, {123, 321}, 2.0)));
    EXPECT_NEAR(v_.top, before.top, 1e-6);
    EXPECT_NEAR(v_.bottom, before.bottom, 1e-6);
    EXPECT_NEAR(v_.west, before.west, 1e-6);
}

TEST_F(ViewMoves, ADragMovesWhatWasUnderItsStartToItsEnd) {
    const MapView start = v_;
    for (const Point d : {Point{50, 0}, Point{0, -40}, Point{-120, 90}, Point{200, 150}}) {
        v_ = start;
        const Point from{200, 150};
        double latitude = 0, longitude = 0;
        map_point_at(v_, from, latitude, longitude);
        const double span = v_.top - v_.bottom;
        const Point to{from.x + d.x, from.y + d.y};
        ASSERT_TRUE(set(dragged(v_, r_.width, r_.height, from, to)));
        EXPECT_NEAR(v_.top - v_.bottom, span, 1e-9);
        expect_near_pixel(at(latitude, longitude), to);
    }
}

TEST_F(ViewMoves, ACentredViewKeepsItsSpan) {
    const double span = v_.top - v_.bottom;
    ASSERT_TRUE(set(centred_on(v_, 35.0, -117.25)));
    EXPECT_NEAR(v_.top - v_.bottom, span, 1e-12);
    expect_near_pixel(at(35.0, -117.25), {499 / 2, 377 / 2});
}

}  // namespace
}  // namespace kestra
