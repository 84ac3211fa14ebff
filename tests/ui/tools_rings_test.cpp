// The Tools menu's marks on the laid-out map: each command draws its ring
// around the selected quake in its colour; a ground-motion datum point gets
// no estimate and the error signal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "map/circles.h"
#include "map/graticule.h"
#include "map/ground_motion.h"
#include "map/kit.h"
#include "map/map.h"
#include "map/view.h"
#include "tests/ui/ui_time_fixture.h"
#include "ui/config.h"

namespace kestra {
namespace {

class ToolsRings : public test::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        open_headless();
        ASSERT_TRUE(layout_map(m.map, true));
        // An earthquake of magnitude 6.0 and a ground-motion datum point.
        std::string text(data_file_header());
        text += event_line("00000001CI", 2024, 3, 15, 10, 0, 0, 34.5, -118.5, 5, 6.0);
        std::string g = event_line("00000002CI", 2024, 3, 15, 11, 0, 0, 34.1, -118.2, 5, 3.1);
        g.pop_back();  // the line end
        g[0] = 'G';
        g.resize(84, ' ');
        text += g + " 25.0\n";
        test::write_all(path_, text);
        ASSERT_EQ(load_quake_list(m.list, m.data), 2);
    }
    void TearDown() override {
        m.map.kit.free_map_fonts();
        UiFixture::TearDown();
    }
    int error_signals() const {
        int n = 0;
        for (const ToneSegment& t : speaker_.played)
            n += t.start_hz == divisor_hz(2700) && t.duration_ms == 10;
        return n;
    }
    void select_kind(char kind) {
        for (int i = 0; i < m.list.count(); ++i)
            if (m.list.record(i).kind == kind) m.window.selection = i;
        ASSERT_EQ(m.list.record(m.window.selection).kind, kind);
    }
    // The colour at a map point, in screen pixels.
    int map_pixel(int x, int y) {
        return screen_surface().at(m.map.rect.left + x, m.map.rect.top + y);
    }
};

TEST_F(ToolsRings, EachCommandDrawsItsRing) {
    select_kind('E');
    set_intensity_level(m.map.levels, 6);
    const QuakeRecord& q = m.list.record(m.window.selection);
    const Point c = to_screen(m.map.view, q.latitude, q.longitude);
    struct Case {
        int key;
        ScreenColor colour;
        double km;
    };
    // The radii: 50 miles; 0.1 g and 5 cm/sec by the attenuation relations
    // at magnitude 6.0 (slant distances of 25.62 and 30.66 km, by bisection, over 7.3
    // and 4 km of depth); MM 6 over 10^(4.044) km^2 (MM 8 would be a ring
    // hidden under the selected-quake symbol, which has the same colour).
    const double a_km = std::sqrt(std::pow(25.6246, 2) - 53.29);
    const double v_km = std::sqrt(std::pow(30.6581, 2) - 16.0);
    const double i_km = std::sqrt(std::pow(10.0, 1.176 * 6.0 - 3.012) / 3.141592653589793);
    for (const Case& k :
         {Case{'c', kColorCircle, 50 * 1.609344}, Case{'a', kColorAcceleration, a_km},
          Case{'v', kColorVelocity, v_km}, Case{'i', kColorIntensity, i_km}}) {
        redraw_map(m.map);
        speaker_.played.clear();
        menu_key(m, 't');
        menu_key(m, k.key);
        EXPECT_EQ(error_signals(), 0) << static_cast<char>(k.key);
        // Halfway up, the ring's leftmost pixel is where the ellipse is (the
        // rows of the centre and the top may lie under labels).
        const int colour = screen_colour(m, k.colour);
        const double rx = pixels_per_km_x(m.map.view, q.latitude) * k.km;
        const double ry = pixels_per_km_y(m.map.view) * k.km;
        const int dy = static_cast<int>(std::lround(ry)) / 2;
        int leftmost = -1;
        for (int dx = static_cast<int>(rx) + 2; dx >= 0 && leftmost < 0; --dx)
            if (map_pixel(c.x - dx, c.y - dy) == colour) leftmost = dx;
        const double expected = rx * std::sqrt(1.0 - std::pow(dy / ry, 2));
        EXPECT_NEAR(leftmost, expected, 1.5) << static_cast<char>(k.key) << " at " << dy;
    }
}

TEST_F(ToolsRings, ADatumPointGetsNoEstimate) {
    select_kind('G');
    redraw_map(m.map);
    for (int key : {'a', 'v', 'i'}) {
        speaker_.played.clear();
        menu_key(m, 't');
        menu_key(m, key);
        EXPECT_EQ(error_signals(), 1) << static_cast<char>(key);
    }
    speaker_.played.clear();
    menu_key(m, 't');
    menu_key(m, 'c');  // a circle is only a distance
    EXPECT_EQ(error_signals(), 0);
}

}  // namespace
}  // namespace kestra
