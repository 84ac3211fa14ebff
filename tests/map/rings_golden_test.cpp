// The rings against their golden images (tests/map/golden/rings).
#include <gtest/gtest.h>

#include <deque>

#include "tests/map/golden_image.h"
#include "tests/map/ring_scene.h"

namespace kestra {
namespace {

class RingsGolden : public RingScene {
  protected:
    void SetUp() override {
        RingScene::SetUp();
        ASSERT_EQ(map_.kit.load_map_font(), 3);
    }
    const QuakeRecord* new_quake(float latitude, float longitude, int tenths) {
        return &quakes_.emplace_back(quake_at(latitude, longitude, tenths));
    }
    std::deque<QuakeRecord> quakes_;
};

// The four marks around one magnitude 6.5 quake: 0.1 g, 5 cm/sec, MM 6 and
// a 50-mile circle.
TEST_F(RingsGolden, FourRingsAroundOneQuake) {
    const QuakeRecord q = quake_at(34.2f, -118.6f, 65);
    set_intensity_level(map_.levels, 6);
    ASSERT_TRUE(show_circle(map_, &q, nullptr));
    ASSERT_TRUE(show_intensity(map_, &q, nullptr));
    ASSERT_TRUE(show_velocity(map_, &q, nullptr));
    ASSERT_TRUE(show_acceleration(map_, &q, nullptr));
    expect_screen_golden("rings", "four_rings");
}

// A circle wider than the map, centred near its bottom: the outline and
// fill are cut at the map's edges, the top label shows, the side and bottom
// labels fall outside the map and are cut away.
TEST_F(RingsGolden, RingWiderThanTheMap) {
    const QuakeRecord q = quake_at(32.45f, -118.5f, 50);
    set_circle_radius(map_.circles, 250.0);
    ASSERT_TRUE(show_circle(map_, &q, nullptr));
    expect_screen_golden("rings", "wide_ring");
}

// Estimates with no distance: only their labels, just above the quakes.
TEST_F(RingsGolden, ZeroRadiusLabelsOnly) {
    set_acceleration_level(map_.levels, 10.0);
    ASSERT_TRUE(show_acceleration(map_, new_quake(35.0f, -119.5f, 30), nullptr));
    set_velocity_level(map_.levels, 1000.0);
    ASSERT_TRUE(show_velocity(map_, new_quake(34.0f, -118.0f, 30), nullptr));
    ASSERT_TRUE(show_intensity(map_, new_quake(33.0f, -117.5f, 30), nullptr));  // MM 8: 0.1 km
    expect_screen_golden("rings", "zero_radius");
}

// The two dot fills side by side: a ground-motion mark's denser pattern and
// the circle's sparser one.
TEST_F(RingsGolden, DotPatternFill) {
    set_acceleration_level(map_.levels, 0.01);
    ASSERT_TRUE(show_acceleration(map_, new_quake(34.5f, -120.0f, 55), nullptr));
    set_distance_unit(map_.graticule, kUnitKm);
    set_circle_radius(map_.circles, 90.0);
    ASSERT_TRUE(show_circle(map_, new_quake(34.5f, -117.2f, 55), nullptr));
    expect_screen_golden("rings", "dot_fill");
}

}  // namespace
}  // namespace kestra
