// The demo's map as the feed leaves it, against a golden image, pixel for
// pixel: the Southern California kit (coast, lakes, borders, the marked
// towns) and the Ridgecrest sequence in the colours of its age at the
// demo's fixed clock (tests/support/golden_png.h: written instead with
// KESTRA_REGEN_GOLDEN=1, the differences shown on a mismatch).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/quake_list.h"
#include "map/map.h"
#include "tests/demo/demo_scene.h"
#include "tests/support/golden_png.h"
#include "tests/support/scratch_dir.h"

namespace kestra::demotest {
namespace {

void expect_golden(const std::string& name) {
    testsupport::expect_golden_png(
        std::string(KESTRA_SOURCE_DIR) + "/tests/demo/golden/" + name + ".png", screen_surface());
}

TEST(DemoMap, TheSequenceOnTheSouthernCaliforniaKit) {
    const auto dir = testsupport::scratch_dir("kestra-demo-map-");
    {
        DemoScene scene;
        std::string error;
        ASSERT_TRUE(scene.open(dir, error)) << error;
        // Nine quakes (the first versions replaced by their revisions, the
        // false event deleted), three ground motions, a centroid and the
        // five compact readings, moved with the rest across their clock's wrap.
        EXPECT_EQ(scene.m.list.count(), 18);
        redraw_map(scene.m.map);
        expect_golden("demo_map");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestra::demotest
