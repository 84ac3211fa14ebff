// Arbitrary bytes as an overlay file of every kind, drawn on a headless
// screen in a view that crosses the 180 degree meridian and in one that does
// not, and as a configuration file's [mapfiles] section: no read past the
// file, no crash, no hang, and nothing drawn outside the map.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "map/kit.h"
#include "map/map.h"
#include "map/overlays.h"
#include "map/view.h"
#include "platform/screen.h"

namespace {

std::string g_file, g_ini;
kestra::MapContext g_map;

void write(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void setup() {
    const std::string stem = (std::filesystem::temp_directory_path() /
                              ("kestra_fuzz_overlay_" + std::to_string(getpid())))
                                 .string();
    g_file = stem + ".ovl";
    g_ini = stem + ".ini";
    std::atexit([] {
        std::remove(g_file.c_str());
        std::remove(g_ini.c_str());
    });
    if (!kestra::open_screen(0x12, nullptr)) std::abort();
    g_map.configuration_file = &g_ini;
    g_map.overlay_shown = true;
    if (!kestra::layout_map(g_map, true)) std::abort();
}

// Everything outside the map and its frame is still colour 0 (the scale
// text is written in cells over the map's lower left and may stand out).
void check_outside() {
    const kestra::MapRect& r = g_map.rect;
    const kestra::Surface& s = kestra::screen_surface();
    static const std::vector<uint8_t> zeros(4096, 0);
    const int text_top = (r.bottom / 16 - 2) * 16, text_bottom = text_top + 15;
    for (int y = 0; y < s.height; ++y) {
        if (y >= text_top && y <= text_bottom) continue;
        const uint8_t* row = s.pixels.data() + static_cast<size_t>(y) * s.width;
        if (y < r.top - 1 || y > r.bottom + 1) {
            if (std::memcmp(row, zeros.data(), static_cast<size_t>(s.width)) != 0) std::abort();
            continue;
        }
        if (std::memcmp(row, zeros.data(), static_cast<size_t>(r.left - 1)) != 0) std::abort();
        const int right = r.right + 2;
        if (std::memcmp(row + right, zeros.data(), static_cast<size_t>(s.width - right)) != 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_file.empty()) setup();
    write(g_file, data, size);
    const char* kinds[] = {"polygon", "polyline", "polygonbin", "polylinebin", "symbol"};
    std::string ini = "[mapfiles]\n";
    for (const char* k : kinds) ini += "overlay " + g_file + " " + k + " color 4 linestyle f0f0\n";
    write(g_ini, ini.data(), ini.size());

    const double views[][3] = {{36.66666667, 32.33333333, -118.5}, {20, -20, 180}};
    for (const auto& v : views) {
        if (!kestra::set_view(g_map.view, g_map.rect, v[0], v[1], v[2])) std::abort();
        kestra::screen_painter().reset();
        kestra::screen_painter().clear_screen();
        kestra::redraw_map(g_map);
        check_outside();
    }

    // The same bytes as the configuration file itself.
    write(g_ini, data, size);
    kestra::redraw_map(g_map);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kestra::OverlayEntry entry;
    kestra::parse_overlay_entry(text.substr(0, 300), entry);
    return 0;
}
