// The demo's map with the feed decoded into the quake list, at a fixed
// clock: the demo kit's configuration read in a scratch folder holding the
// kit, every message of demo/ridgecrest-2019.txt moved as the demo moves it
// and processed as the monitor processes it, the map laid out and drawn on
// a headless 640x480 screen.  Shared by the golden test and the benchmark.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/quake_list.h"
#include "map/map.h"
#include "map/view.h"
#include "pager/framing.h"
#include "pager/record.h"
#include "pager/station_db.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "tools/pagersim/pagersim.h"
#include "ui/config.h"
#include "ui/monitor.h"

namespace kestra::demotest {

namespace fs = std::filesystem;

// 2026-12-31 08:00:30 GMT: half a minute after the feed's latest time when
// it is moved to 2026-12-31 08:00:00.
constexpr int64_t kDemoNow = 1798704030;
constexpr const char* kDemoTarget = "2026-12-31T08:00:00Z";

class DemoScene {
  public:
    // The monitor the feed is decoded into (its map drawn).
    Monitor m;

    // False when a step fails; `error` says which.
    bool open(const fs::path& dir, std::string& error) {
        dir_ = dir;
        for (const auto& f : fs::directory_iterator(fs::path(KESTRA_SOURCE_DIR) / "demo")) {
            if (!f.is_regular_file()) continue;
            std::error_code ec;
            fs::copy_file(f.path(), dir / f.path().filename(), fs::copy_options::overwrite_existing,
                          ec);
            if (ec) return error = "cannot copy " + f.path().filename().string(), false;
        }
        before_ = fs::current_path();
        fs::current_path(dir);
        set_clock(&clock_);
        m.decoder.stations.set_program_directory((dir / "kestra").string());
        set_configuration_file_name(m, "KESTRA.INI");
        std::ostringstream screen, errors;
        read_configuration(m, screen, errors);
        if (m.list.prepare_quake_list() < 0) return error = "no quake list", false;
        m.take_pager_messages();

        std::ifstream in(std::string(KESTRA_SOURCE_DIR) + "/demo/ridgecrest-2019.txt",
                         std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::vector<ScriptMessage> script;
        if (!script_of_text(text, script, error)) return false;
        int64_t latest = 0, t = 0;
        for (const auto& message : script)
            if (message_latest_time(message.text, t) && t > latest) latest = t;
        bool now = false;
        int64_t target = 0;
        read_shift_target(kDemoTarget, now, target);
        const int64_t shift = shift_to_target(latest, target);
        for (auto& message : script) {
            shift_message(message.text, shift);
            std::vector<char> buffer(message.text.begin(), message.text.end());
            buffer.push_back('\0');
            process_message(buffer.data(), static_cast<int>(message.text.size()));
        }

        if (!open_screen(0x12, nullptr)) return error = "no screen", false;
        // The monitor's palette.
        constexpr Rgb6 kPalette[16] = {{0, 42, 42},  {0, 0, 21},   {0, 42, 0},   {0, 0, 0},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        for (int i = 0; i < 16; ++i) set_screen_palette(i, kPalette[i]);
        if (!layout_map(m.map, true)) return error = "the map view is refused", false;
        open_ = true;
        return true;
    }

    ~DemoScene() {
        if (open_) close_screen();
        set_clock(nullptr);
        if (!before_.empty()) fs::current_path(before_);
    }

  private:
    FakeClock clock_{kDemoNow, 0};
    fs::path dir_;
    fs::path before_;
    bool open_ = false;
};

}  // namespace kestra::demotest
