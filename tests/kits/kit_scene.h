// A map kit drawn as the monitor draws it: the kit's configuration read in
// its own folder (the overlay names are relative to it), the map laid out
// and drawn on a headless 640 x 480 screen in the monitor's palette, an
// empty quake list.  Shared by the golden, fill and benchmark code.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "map/map.h"
#include "map/view.h"
#include "platform/screen.h"
#include "ui/config.h"
#include "ui/monitor.h"
#include "ui/video.h"

namespace kestra::kittest {

namespace fs = std::filesystem;

class KitScene {
  public:
    // The monitor whose map draws the kit (its quake list empty).
    Monitor m;

    // The kit in `dir`, its configuration `ini` (default: the kit's own).
    // False when the screen or the view cannot be had.
    bool open(const fs::path& dir, const fs::path& ini = {}) {
        before_ = fs::current_path();
        fs::current_path(dir);
        ini_ = ini.empty() ? (dir / "KESTRA.INI").string() : ini.string();
        set_configuration_file_name(m, ini_);
        std::ostringstream screen, errors;
        read_configuration(m, screen, errors);
        warnings_ = screen.str() + errors.str();
        if (!open_screen(0x12, nullptr)) return false;
        open_ = true;
        for (int i = 0; i < 16; ++i)
            set_screen_palette(i, kestra_palette()[static_cast<size_t>(i)]);
        return layout_map(m.map, true);
    }

    // What the configuration reader wrote (a warning names a missing file).
    const std::string& warnings() const { return warnings_; }

    ~KitScene() {
        if (open_) close_screen();
        if (!before_.empty()) fs::current_path(before_);
    }

  private:
    fs::path before_;
    std::string ini_, warnings_;
    bool open_ = false;
};

}  // namespace kestra::kittest
