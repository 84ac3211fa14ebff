// A map on a headless 640x480 screen for the ring tests: the rectangle of
// an 80x30 screen of 8x16 cells, the default view, a framed background.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/exit_steps.h"
#include "map/circles.h"
#include "map/graticule.h"
#include "map/ground_motion.h"
#include "map/kit.h"
#include "map/map.h"
#include "map/view.h"
#include "platform/headless_screen.h"
#include "platform/screen.h"

namespace kestra {

constexpr int kSceneBackground = 9;
constexpr int kSceneLeft = 6, kSceneTop = 34, kSceneRight = 505, kSceneBottom = 411;

class RingScene : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(open_screen(0x12, &headless_));
        map_.rect = map_rect_from_corners(kSceneLeft, kSceneTop, kSceneRight, kSceneBottom);
        map_.view.pixel_aspect = 1.0;
        ASSERT_TRUE(set_view(map_.view, map_.rect, 36.66666667, 32.33333333, -118.5));
        clear_map();
    }
    void TearDown() override { close_screen(); }
    // The frame in black around the map, the background inside.
    static void clear_map() {
        Painter& p = screen_painter();
        p.reset();
        p.set_colour(3);
        p.rectangle(Fill::outline, kSceneLeft - 1, kSceneTop - 1, kSceneRight + 1,
                    kSceneBottom + 1);
        p.set_colour(kSceneBackground);
        p.rectangle(Fill::filled, kSceneLeft, kSceneTop, kSceneRight, kSceneBottom);
    }
    bool with_font() { return map_.kit.load_map_font() == 3; }

    // The pixel at map coordinates.
    static int at(int x, int y) { return screen_surface().at(kSceneLeft + x, kSceneTop + y); }
    // Map coordinates of every map pixel that is not the background.
    static std::vector<Point> marked() {
        std::vector<Point> out;
        for (int y = 0; y <= kSceneBottom - kSceneTop; ++y)
            for (int x = 0; x <= kSceneRight - kSceneLeft; ++x)
                if (at(x, y) != kSceneBackground) out.push_back({x, y});
        return out;
    }

    static QuakeRecord quake_at(float latitude, float longitude, int tenths, char kind = 'E') {
        QuakeRecord q;
        q.latitude = latitude;
        q.longitude = longitude;
        q.magnitude = static_cast<int8_t>(tenths);
        q.kind = kind;
        return q;
    }

    HeadlessScreen headless_;
    MapContext map_;
};

}  // namespace kestra
