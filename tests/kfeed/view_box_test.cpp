// The default box: the monitor's configured view from its configuration
// file, as its first screen shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "map/map.h"
#include "map/view.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tools/kfeed/kfeed.h"
#include "ui/config.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

class ViewBox : public ::testing::Test {
  protected:
    void SetUp() override { dir = testsupport::scratch_dir("kfeed_view_"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ViewBox, IsTheConfiguredViewWithTheScreensWidth) {
    GeoBox box;
    ASSERT_TRUE(configured_view_box(std::string(KESTRA_SOURCE_DIR) + "/demo/KESTRA.INI", box));
    // The latitudes of the file; the longitudes centred on its meridian, a
    // span that the screen's width gives (wider than the latitudes', the
    // map being wider than high, at a latitude whose degree is shorter).
    EXPECT_DOUBLE_EQ(box.north, 36.66666667);
    EXPECT_DOUBLE_EQ(box.south, 32.33333333);
    EXPECT_NEAR((box.west + box.east) / 2, -118.5, 1e-9);
    EXPECT_GT(box.east - box.west, (box.north - box.south) * 1.2);
    EXPECT_LT(box.east - box.west, (box.north - box.south) * 2.0);
}

TEST_F(ViewBox, AcrossTheDateLine) {
    testsupport::write_file(
        dir / "KESTRA.INI",
        "[mapview]\ntoplatitude -30\nbottomlatitude -50\ncentralmeridian 179\n");
    GeoBox box;
    ASSERT_TRUE(configured_view_box((dir / "KESTRA.INI").string(), box));
    EXPECT_LT(box.west, 179.0);
    EXPECT_GT(box.east, 180.0);
    EXPECT_TRUE(box.contains(-40, 179.5));
    EXPECT_TRUE(box.contains(-40, -179.5));
    EXPECT_FALSE(box.contains(-40, 0));
}

TEST_F(ViewBox, WithoutAFileTheMonitorsBuiltInView) {
    GeoBox box;
    ASSERT_TRUE(configured_view_box((dir / "missing.ini").string(), box));
    EXPECT_DOUBLE_EQ(box.north, 36.66666667);
    EXPECT_DOUBLE_EQ(box.south, 32.33333333);
    EXPECT_NEAR((box.west + box.east) / 2, -118.5, 1e-9);
}

TEST_F(ViewBox, AnInvalidViewIsRefused) {
    testsupport::write_file(dir / "KESTRA.INI",
                            "[mapview]\ntoplatitude 30\nbottomlatitude 40\ncentralmeridian 0\n");
    GeoBox box;
    EXPECT_FALSE(configured_view_box((dir / "KESTRA.INI").string(), box));
}

}  // namespace
}  // namespace kestra
