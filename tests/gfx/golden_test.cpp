// The test card against its golden image, pixel for pixel and palette entry
// for palette entry (tests/support/golden_png.h: written instead with
// KESTRA_REGEN_GOLDEN=1, the differences shown on a mismatch).
#include <gtest/gtest.h>

#include <string>

#include "map/map.h"
#include "platform/headless_screen.h"
#include "tests/gfx/test_card.h"
#include "tests/support/golden_png.h"

namespace kestra {
namespace {

const std::string kGolden = std::string(KESTRA_SOURCE_DIR) + "/tests/gfx/golden/test_card.png";

TEST(GoldenTest, TestCardMatches) {
    MapContext map_;
    map_.kit.forget_screen();
    HeadlessScreen headless;
    ASSERT_TRUE(open_screen(0x12, &headless));
    draw_test_card(map_.kit);
    testsupport::expect_golden_png(kGolden, screen_surface());
    close_screen();
}

}  // namespace
}  // namespace kestra
