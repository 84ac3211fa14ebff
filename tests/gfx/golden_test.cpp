// The test card against its golden image, pixel for pixel and palette entry
// for palette entry.  With KESTRA_REGEN_GOLDEN=1 the golden image is written
// instead (scripts/regen-golden.sh); on a mismatch the actual image and a
// difference image are written beside the build for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless_screen.h"
#include "platform/png.h"
#include "tests/gfx/test_card.h"

namespace kestra {
namespace {

const std::string kGolden = std::string(KESTRA_SOURCE_DIR) + "/tests/gfx/golden/test_card.png";

TEST(GoldenTest, TestCardMatches) {
    reset_kit();
    HeadlessScreen headless;
    ASSERT_TRUE(open_screen(0x12, &headless));
    draw_test_card();
    const Surface& actual = screen_surface();
    const char* regen = std::getenv("KESTRA_REGEN_GOLDEN");
    if (regen && std::string(regen) == "1") {
        ASSERT_TRUE(write_png(kGolden, actual));
        close_screen();
        GTEST_SKIP() << "golden image written to " << kGolden;
    }
    Surface golden;
    ASSERT_TRUE(read_png(kGolden, golden)) << "cannot read " << kGolden;
    bool same = golden.width == actual.width && golden.height == actual.height;
    for (int i = 0; same && i < 16; ++i)
        same = golden.palette[static_cast<size_t>(i)] == actual.palette[static_cast<size_t>(i)];
    int differing = 0;
    if (same) {
        for (size_t i = 0; i < actual.pixels.size(); ++i)
            differing += actual.pixels[i] != golden.pixels[i];
    }
    if (!same || differing) {
        const std::filesystem::path out = std::filesystem::path(KESTRA_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(out);
        write_png((out / "test_card.actual.png").string(), actual);
        if (golden.width == actual.width && golden.height == actual.height) {
            // Differences in red over a dimmed copy of the golden image.
            std::vector<uint8_t> rgb(actual.pixels.size() * 3);
            for (size_t i = 0; i < actual.pixels.size(); ++i) {
                const Rgb8 g = to_rgb8(golden.palette[golden.pixels[i]]);
                const bool diff = actual.pixels[i] != golden.pixels[i];
                rgb[i * 3] = diff ? 255 : static_cast<uint8_t>(g.red / 4);
                rgb[i * 3 + 1] = diff ? 0 : static_cast<uint8_t>(g.green / 4);
                rgb[i * 3 + 2] = diff ? 0 : static_cast<uint8_t>(g.blue / 4);
            }
            write_rgb_png((out / "test_card.diff.png").string(), actual.width, actual.height,
                          rgb.data());
        }
        ADD_FAILURE() << "the test card differs from " << kGolden << " (" << differing
                      << " pixels); see " << out.string();
    }
    close_screen();
}

}  // namespace
}  // namespace kestra
