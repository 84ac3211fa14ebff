// Whole-map pictures against golden images (tests/map/golden).
#include <gtest/gtest.h>

#include <string>

#include "map/symbols.h"
#include "platform/painter.h"
#include "tests/map/golden_image.h"
#include "tests/map/map_fixture.h"

namespace kestra::maptest {
namespace {

using MapGolden = MapScreen;

// The configured view with a coastline, filled islands, dashed borders, a
// symbol overlay with labels, the graticule, quakes, the scale bar and the
// legend beside the map.
TEST_F(MapGolden, DefaultView) {
    const std::string symbols = scratch("places.sym",
                                        "-118.2437 34.0522 19 3 BL  4 -3 Los Angeles\n"
                                        "-117.1611 32.7157 21 4 TL  5  3 San Diego\n"
                                        "-116.5453 33.8303 2 3 BR -4 -3 Palm Springs\n"
                                        "-119.6982 34.4208 8 2 BC  0 -4 Santa Barbara\n"
                                        "-117.6 35.6 12 4\n");
    write_ini("[mapfiles]\n" + data_file("islands.txt") + " polygon color 2\n" +
              data_file("coast.txt") + " polyline color 1\n" + data_file("borders.txt") +
              " polyline color 4 linestyle f0f0\n" + symbols + " symbol color 3\n");
    set_graticule_shown(map_.graticule, true);
    set_graticule_interval(map_.graticule, 0.5);
    plant({quake('E', 34.2, -118.5, 31, 14), quake('E', 33.0, -116.4, 52, 12),
           quake('C', 35.7, -117.5, 64, 13), quake('G', 34.06, -118.25, 20, 7),
           quake('E', 32.6, -115.5, -99, 14)},
          1);
    redraw_map(map_);
    highlight_selected(map_, selected(), true);
    draw_legend_box(map_, 65, 14);
    expect_screen_golden("", "default_view");
}

// A view centred on the 180 degree meridian: the islands on both sides of it
// and quakes at 179 and -179.
TEST_F(MapGolden, AcrossTheDateLine) {
    write_ini("[mapfiles]\n" + data_file("fiji_islands.txt") + " polygon color 2\n" +
              data_file("fiji.txt") + " polyline color 3\n");
    ASSERT_TRUE(set_view(map_.view, map_.rect, -12.5, -21.5, 180.0));
    set_graticule_shown(map_.graticule, true);
    set_graticule_interval(map_.graticule, 2);
    plant({quake('E', -17.5, 179.0, 60, 14), quake('E', -18.0, -179.0, 45, 12),
           quake('C', -20.0, -178.5, 70, 13)},
          0);
    redraw_map(map_);
    highlight_selected(map_, selected(), true);
    expect_screen_golden("", "date_line");
}

// The 23 overlay symbols in a row of sizes 2 and 5, in black.
TEST_F(MapGolden, AllOverlaySymbols) {
    redraw_map(map_);
    clip_to_map(map_);
    Painter& p = screen_painter();
    p.set_colour(3);
    for (int kind = 1; kind <= kMapSymbolCount; ++kind) {
        const int column = (kind - 1) % 8, row = (kind - 1) / 8;
        const int x = 30 + column * 60, y = 40 + row * 110;
        EXPECT_EQ(draw_map_symbol(kind, 5, x, y), kind);
        EXPECT_EQ(draw_map_symbol(kind, 2, x + 22, y), kind);
        EXPECT_EQ(draw_map_symbol(kind, 9, x + 10, y + 40), kind);
    }
    clip_to_screen(map_);
    expect_screen_golden("", "overlay_symbols");
}

// The three kinds at magnitudes 1 to 7 and in four age colours (one hollow),
// with the selected quake's pointer.
TEST_F(MapGolden, QuakeKindsAndPointer) {
    std::vector<QuakeRecord> records;
    const char kinds[] = {'E', 'C', 'G'};
    const int colours[] = {12, 14, 13, 200};
    const MapView& v = map_.view;
    for (int k = 0; k < 3; ++k)
        for (int m = 1; m <= 7; ++m) {
            const double lat = v.top - (k + 0.7) * (v.top - v.bottom) / 4.0;
            const double lon = v.west + m * v.longitude_span / 8.0;
            records.push_back(quake(kinds[k], lat, lon, m * 10 + 2, colours[(m + k) % 4]));
        }
    plant(records, 11);
    redraw_map(map_);
    highlight_selected(map_, selected(), true);
    expect_screen_golden("", "quake_kinds");
}

// A selected quake outside the view: "off" above "map" in the data panel and
// no pointer.
TEST_F(MapGolden, SelectedQuakeOffTheMap) {
    plant({quake('E', 34.0, -118.0, 40, 14), quake('E', 40.0, -100.0, 40, 14)}, 1);
    redraw_map(map_);
    highlight_selected(map_, selected(), true);
    expect_screen_golden("", "selected_off_map");
}

}  // namespace
}  // namespace kestra::maptest
