// The demo's map as the feed leaves it, against a golden image, pixel for
// pixel: the Southern California kit (coast, lakes, borders, the marked
// towns) and the Ridgecrest sequence in the colours of its age at the
// demo's fixed clock.  With KESTRA_REGEN_GOLDEN=1 the image is written
// instead (scripts/regen-golden.sh); on a mismatch the actual image is
// written beside the build for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/quake_list.h"
#include "platform/png.h"
#include "tests/demo/demo_scene.h"
#include "tests/support/scratch_dir.h"

namespace kestra::demotest {
namespace {

void expect_golden(const std::string& name) {
    const std::string golden_path =
        std::string(KESTRA_SOURCE_DIR) + "/tests/demo/golden/" + name + ".png";
    const Surface& actual = screen_surface();
    const char* regen = std::getenv("KESTRA_REGEN_GOLDEN");
    if (regen && std::string(regen) == "1") {
        std::filesystem::create_directories(std::filesystem::path(golden_path).parent_path());
        ASSERT_TRUE(write_png(golden_path, actual));
        GTEST_SKIP() << "golden image written to " << golden_path;
    }
    Surface golden;
    ASSERT_TRUE(read_png(golden_path, golden)) << "cannot read " << golden_path;
    int differing = 0;
    bool same = golden.width == actual.width && golden.height == actual.height;
    if (same) {
        for (size_t i = 0; i < actual.pixels.size(); ++i)
            differing += actual.pixels[i] != golden.pixels[i];
        for (size_t i = 0; i < 16; ++i) same = same && golden.palette[i] == actual.palette[i];
    }
    if (!same || differing) {
        const std::filesystem::path out = std::filesystem::path(KESTRA_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(out);
        write_png((out / (name + ".actual.png")).string(), actual);
        ADD_FAILURE() << name << " differs from its golden image (" << differing << " pixels); see "
                      << out.string();
    }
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
        EXPECT_EQ(quake_list().count, 18);
        redraw_map();
        expect_golden("demo_map");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestra::demotest
