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

// The pixel at map coordinates (x, y).
inline int map_pixel(int x, int y) {
    const MapRect& r = map_rect();
    return screen_surface().at(r.left + x, r.top + y);
}
// How many pixels of the map have colour c.
inline int count_on_map(int c) {
    const MapRect& r = map_rect();
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) n += screen_surface().at(x, y) == c;
    return n;
}

class MapScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("kestra-map-");
        ini_ = (dir_ / "KESTRA.INI").string();
        reset_quake_list();
        reset_map();
        reset_kit();
        reset_graticule_settings();
        reset_map_view_settings();
        ASSERT_TRUE(open_screen(0x12, nullptr));
        // The monitor's palette: 0 the cyan background, 3 black, 15 white.
        constexpr Rgb6 kPalette[16] = {{0, 42, 42},  {0, 0, 21},   {0, 42, 0},   {0, 0, 0},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        for (int i = 0; i < 16; ++i) set_screen_palette(i, kPalette[i]);
        MapHooks hooks;
        hooks.user = this;
        hooks.configuration_file = [](void* u) { return static_cast<MapScreen*>(u)->ini_.c_str(); };
        set_map_hooks(hooks);
        ASSERT_TRUE(layout_map(true));
    }
    void TearDown() override {
        close_screen();
        reset_kit();
        reset_map();
        reset_quake_list();
        reset_graticule_settings();
        reset_map_view_settings();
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
    std::filesystem::path dir_;
    std::string ini_;
};

}  // namespace kestra::maptest
