// The screen against a golden image of tests/map/golden (or a folder below
// it), as tests/support/golden_png.h compares them.
#pragma once

#include <filesystem>
#include <string>

#include "platform/screen.h"
#include "tests/support/golden_png.h"

namespace kestra {

inline void expect_screen_golden(const std::string& folder, const std::string& name) {
    const std::filesystem::path path =
        std::filesystem::path(KESTRA_SOURCE_DIR) / "tests/map/golden" / folder / (name + ".png");
    testsupport::expect_golden_png(path, screen_surface());
}

}  // namespace kestra
