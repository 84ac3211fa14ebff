// to_screen against GMT's equidistant cylindrical projection (gmt
// mapproject -JQ): the view's east-west correction is the projection's
// standard parallel, the one whose cosine is the weighted mean cosine times
// the pixel aspect.  Every point inside the map lands within half a pixel
// of GMT's position for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "map/map.h"
#include "map/view.h"
#include "tests/support/scratch_dir.h"

namespace kestra {
namespace {

// Projects the same random points twice, once with to_screen and once through an external gmt
// process, and compares the two positions pair by pair. OracleView carries one run's latitudes,
// centre longitude and pixel aspect, and prints them to identify a failing case. The points go out
// and come back through text files in a scratch folder, and are matched only by their order.
struct OracleView {
    double top, bottom, centre, pixel_aspect;
    friend std::ostream& operator<<(std::ostream& o, const OracleView& v) {
        return o << v.top << "/" << v.bottom << "/" << v.centre << "@" << v.pixel_aspect;
    }
};

class GmtOracle : public ::testing::TestWithParam<OracleView> {
  protected:
    MapContext map_;
};

TEST_P(GmtOracle, WithinHalfAPixel) {
    if (std::system("gmt --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gmt is not installed (scripts/install-deps.sh installs it)";
    const OracleView& c = GetParam();
    map_.rect = MapRect{}, map_.view = MapView{};
    map_.rect = map_rect_from_corners(6, 34, 505, 411);
    // Set after the reset above, which would otherwise wipe it.
    map_.view.pixel_aspect = c.pixel_aspect;
    ASSERT_TRUE(set_view(map_.view, map_.rect, c.top, c.bottom, c.centre));
    const MapView& v = map_.view;
    const MapRect& r = map_.rect;
    // The parallel in degrees, as -JQ takes it: a mean cosine of 0.8 at aspect 1.0 gives about
    // 36.87. The product must not exceed 1, or acos returns NaN.
    const double parallel =
        std::acos(weighted_mean_cosine(c.top, c.bottom) * c.pixel_aspect) * 180 / M_PI;

    const std::filesystem::path dir = testsupport::scratch_dir("kestra-gmt-");
    const std::string in = (dir / "points.txt").string(), out = (dir / "xy.txt").string();
    std::mt19937 random(20240315);
    std::uniform_real_distribution<double> lon(v.west, v.east), lat(v.bottom, v.top);
    std::vector<std::pair<double, double>> points;
    {
        // The enclosing block closes the stream, so the points are flushed before gmt reads them.
        std::ofstream f(in);
        // 17 significant digits bring a double back unchanged, so both projections start from the
        // same coordinates.
        f.precision(17);
        for (int i = 0; i < 3000; ++i) {
            points.push_back({lon(random), lat(random)});
            f << points.back().first << ' ' << points.back().second << '\n';
        }
    }
    char command[1024];
    // The map is r.width points wide and the output is in points too, so one unit of gx or gy is
    // one pixel.
    std::snprintf(command, sizeof command,
                  "cd '%s' && gmt mapproject -R%.15g/%.15g/%.15g/%.15g -JQ%.15g/%.15g/%dp "
                  "--PROJ_LENGTH_UNIT=p --FORMAT_FLOAT_OUT=%%.12g --GMT_HISTORY=false "
                  "'%s' > '%s'",
                  dir.c_str(), v.west, v.east, v.bottom, v.top, (v.west + v.east) / 2, parallel,
                  r.width, in.c_str(), out.c_str());
    ASSERT_EQ(std::system(command), 0) << command;
    std::ifstream f(out);
    size_t n = 0;
    double worst = 0;
    for (double gx, gy; f >> gx >> gy; ++n) {
        ASSERT_LT(n, points.size());
        const Point p = to_screen(map_.view, points[n].second, points[n].first);
        // GMT's y grows upward from the bottom edge.
        const double dx = std::fabs(p.x - gx), dy = std::fabs(p.y - (r.height - gy));
        worst = std::max({worst, dx, dy});
        // Rounding to whole pixels accounts for up to 0.5; the extra 1e-6 absorbs the limited
        // digits of gmt's text output.
        ASSERT_LE(dx, 0.5 + 1e-6) << points[n].first << " " << points[n].second;
        ASSERT_LE(dy, 0.5 + 1e-6) << points[n].first << " " << points[n].second;
    }
    // The loop also ends at a line it cannot parse, so a short count exposes truncated output.
    EXPECT_EQ(n, points.size());
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Views, GmtOracle,
                         ::testing::Values(OracleView{36.66666667, 32.33333333, -118.5, 1.0},
                                           OracleView{34.6, 33.4, -117.2, 0.8},
                                           OracleView{70, 40, 20, 1.0},
                                           OracleView{-13, -22, 180, 1.0},
                                           OracleView{10, -60, -70, 0.9}));

}  // namespace
}  // namespace kestra
