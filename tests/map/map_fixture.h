// A headless 640x480 screen with the map laid out on it, a configuration
// file of the test's own, and quake records planted for it to draw.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/quake.h"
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

// Quake records planted for the map to draw, and the selected one.
struct PlantedQuakes final : QuakeRecords {
    std::vector<QuakeRecord> records;
    int selection = 0;
    int count() const override { return static_cast<int>(records.size()); }
    const QuakeRecord& record(int i) const override { return records[static_cast<size_t>(i)]; }
    // The selected record, or none.
    const QuakeRecord* selected() const {
        if (selection < 0 || selection >= count()) return nullptr;
        return &records[static_cast<size_t>(selection)];
    }
};

class MapScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("kestra-map-");
        ini_ = (dir_ / "KESTRA.INI").string();
        ASSERT_TRUE(open_screen(0x12, nullptr));
        // The monitor's palette: 0 the cyan background, 3 black, 15 white.
        constexpr Rgb6 kPalette[16] = {{0, 42, 42},  {0, 0, 21},   {0, 42, 0},   {0, 0, 0},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        for (int i = 0; i < 16; ++i) set_screen_palette(i, kPalette[i]);
        map_.configuration_file = &ini_;
        map_.quakes = &quakes_;
        ASSERT_TRUE(layout_map(map_, true));
    }
    void TearDown() override {
        close_screen();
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
    // The records become the map's quakes, oldest first.
    void plant(const std::vector<QuakeRecord>& records, int selection = 0) {
        quakes_.records = records;
        quakes_.selection = selection;
    }
    int map_pixel(int x, int y) const { return map_pixel_of(map_.rect, x, y); }
    int count_on_map(int c) const { return count_on_map_of(map_.rect, c); }
    const QuakeRecord* selected() const { return quakes_.selected(); }

    std::filesystem::path dir_;
    std::string ini_;
    MapContext map_;
    PlantedQuakes quakes_;
};

}  // namespace kestra::maptest
