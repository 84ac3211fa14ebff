// The rings against their golden images, pixel for pixel and palette entry
// for palette entry.  With KESTRA_REGEN_GOLDEN=1 the images are written
// instead (scripts/regen-golden.sh); on a mismatch the actual image is
// written beside the build for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "platform/png.h"
#include "tests/map/ring_scene.h"

namespace kestra {
namespace {

class RingsGolden : public RingScene {
  protected:
    void SetUp() override {
        RingScene::SetUp();
        ASSERT_EQ(load_map_font(), 3);
    }
    const QuakeRecord* new_quake(float latitude, float longitude, int tenths) {
        return &quakes_.emplace_back(quake_at(latitude, longitude, tenths));
    }
    std::deque<QuakeRecord> quakes_;

    void compare(const std::string& name) {
        const std::string golden_path =
            std::string(KESTRA_SOURCE_DIR) + "/tests/map/golden/rings/" + name + ".png";
        const Surface& actual = screen_surface();
        const char* regen = std::getenv("KESTRA_REGEN_GOLDEN");
        if (regen && std::string(regen) == "1") {
            std::filesystem::create_directories(std::filesystem::path(golden_path).parent_path());
            ASSERT_TRUE(write_png(golden_path, actual));
            GTEST_SKIP() << "golden image written to " << golden_path;
        }
        Surface golden;
        ASSERT_TRUE(read_png(golden_path, golden)) << "cannot read " << golden_path;
        bool same = golden.width == actual.width && golden.height == actual.height;
        for (int i = 0; same && i < 16; ++i)
            same = golden.palette[static_cast<size_t>(i)] == actual.palette[static_cast<size_t>(i)];
        int differing = 0;
        if (same)
            for (size_t i = 0; i < actual.pixels.size(); ++i)
                differing += actual.pixels[i] != golden.pixels[i];
        if (!same || differing) {
            const std::filesystem::path out =
                std::filesystem::path(KESTRA_BINARY_DIR) / "test-output";
            std::filesystem::create_directories(out);
            write_png((out / (name + ".actual.png")).string(), actual);
            ADD_FAILURE() << name << " differs from " << golden_path << " (" << differing
                          << " pixels); see " << out.string();
        }
    }
};

// The four marks around one magnitude 6.5 quake: 0.1 g, 5 cm/sec, MM 6 and
// a 50-mile circle.
TEST_F(RingsGolden, FourRingsAroundOneQuake) {
    const QuakeRecord q = quake_at(34.2f, -118.6f, 65);
    set_intensity_level(6);
    ASSERT_TRUE(show_circle(&q));
    ASSERT_TRUE(show_intensity(&q));
    ASSERT_TRUE(show_velocity(&q));
    ASSERT_TRUE(show_acceleration(&q));
    compare("four_rings");
}

// A circle wider than the map, centred near its bottom: the outline and
// fill are cut at the map's edges, the top label shows, the side and bottom
// labels fall outside the map and are cut away.
TEST_F(RingsGolden, RingWiderThanTheMap) {
    const QuakeRecord q = quake_at(32.45f, -118.5f, 50);
    set_circle_radius(250.0);
    ASSERT_TRUE(show_circle(&q));
    compare("wide_ring");
}

// Estimates with no distance: only their labels, just above the quakes.
TEST_F(RingsGolden, ZeroRadiusLabelsOnly) {
    set_acceleration_level(10.0);
    ASSERT_TRUE(show_acceleration(new_quake(35.0f, -119.5f, 30)));
    set_velocity_level(1000.0);
    ASSERT_TRUE(show_velocity(new_quake(34.0f, -118.0f, 30)));
    ASSERT_TRUE(show_intensity(new_quake(33.0f, -117.5f, 30)));  // MM 8: 0.1 km
    compare("zero_radius");
}

// The two dot fills side by side: a ground-motion mark's denser pattern and
// the circle's sparser one.
TEST_F(RingsGolden, DotPatternFill) {
    set_acceleration_level(0.01);
    ASSERT_TRUE(show_acceleration(new_quake(34.5f, -120.0f, 55)));
    set_distance_unit(kUnitKm);
    set_circle_radius(90.0);
    ASSERT_TRUE(show_circle(new_quake(34.5f, -117.2f, 55)));
    compare("dot_fill");
}

}  // namespace
}  // namespace kestra
