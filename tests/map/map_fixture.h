// A headless 640x480 screen with the map laid out on it, a configuration
// file of the test's own, and quake records planted in the list.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/quake_list.h"
#include "map/graticule.h"
#include "map/kit.h"
#include "map/map.h"
#include "map/view.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "tests/support/scratch_dir.h"

namespace kestra::maptest {

inline std::string data_file(const std::string& name) {
    return std::string(KESTRA_SOURCE_DIR) + "/tests/map/data/" + name;
}

inline QuakeRecord quake(char kind, double lat, double lon, int tenths, int colour) {
    QuakeRecord r;
    r.kind = kind;
    r.latitude = static_cast<float>(lat);
    r.longitude = static_cast<float>(lon);
    r.magnitude = static_cast<int8_t>(tenths);
    r.colour = static_cast<uint8_t>(colour);
    return r;
}

// The pixel at map coordinates (x, y) of a map.
inline int map_pixel_of(const MapRect& r, int x, int y) {
    return screen_surface().at(r.left + x, r.top + y);
}
// How many pixels of a map have colour c.
inline int count_on_map_of(const MapRect& r, int c) {
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) n += screen_surface().at(x, y) == c;
    return n;
}

// The selected record of the list, or none.
inline const QuakeRecord* selected_record() {
    const QuakeList& list = quake_list();
    if (!quake_list_allocated() || list.selection < 0 || list.selection >= list.count)
        return nullptr;
    return &list_record(list.selection);
}

class MapScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("kestra-map-");
        ini_ = (dir_ / "KESTRA.INI").string();
        reset_quake_list();
        ASSERT_TRUE(open_screen(0x12, nullptr));
        // The monitor's palette: 0 the cyan background, 3 black, 15 white.
        constexpr Rgb6 kPalette[16] = {{0, 42, 42},  {0, 0, 21},   {0, 42, 0},   {0, 0, 0},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        for (int i = 0; i < 16; ++i) set_screen_palette(i, kPalette[i]);
        map_.configuration_file = &ini_;
        ASSERT_TRUE(layout_map(map_, true));
    }
    void TearDown() override {
        close_screen();
        reset_quake_list();
        std::filesystem::remove_all(dir_);
    }

    void write_ini(const std::string& text) {
        std::ofstream(ini_, std::ios::binary | std::ios::trunc) << text;
    }
    std::string scratch(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    // The records become the list, oldest first.
    static void plant(const std::vector<QuakeRecord>& records, int selection = 0) {
        ASSERT_GE(prepare_quake_list(), 0);
        QuakeList& list = quake_list();
        ASSERT_LE(static_cast<int>(records.size()), list.capacity);
        for (size_t i = 0; i < records.size(); ++i) list.slots[i].record = records[i];
        list.head = 0;
        list.count = static_cast<int>(records.size());
        list.selection = selection;
    }
    int map_pixel(int x, int y) const { return map_pixel_of(map_.rect, x, y); }
    int count_on_map(int c) const { return count_on_map_of(map_.rect, c); }
    static const QuakeRecord* selected() { return selected_record(); }

    std::filesystem::path dir_;
    std::string ini_;
    MapContext map_;
};

}  // namespace kestra::maptest
