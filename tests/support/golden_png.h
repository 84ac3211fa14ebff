// A surface against a golden PNG, pixel for pixel and palette entry for
// palette entry.  With KESTRA_REGEN_GOLDEN=1 the golden image is written
// instead (scripts/regen-golden.sh); on a mismatch the actual image and a
// difference image (differences in red over a dimmed copy of the golden
// image) are written to test-output/ beside the build for a person to look
// at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"
#include "platform/surface.h"

namespace kestra::testsupport {

inline void expect_golden_png(const std::filesystem::path& golden_path, const Surface& actual) {
    const std::string path = golden_path.string();
    const std::string name = golden_path.stem().string();
    const char* regen = std::getenv("KESTRA_REGEN_GOLDEN");
    if (regen && std::string(regen) == "1") {
        std::filesystem::create_directories(golden_path.parent_path());
        ASSERT_TRUE(write_png(path, actual));
        GTEST_SKIP() << "golden image written to " << path;
    }
    Surface golden;
    ASSERT_TRUE(read_png(path, golden)) << "cannot read " << path;
    const bool same_size = golden.width == actual.width && golden.height == actual.height;
    bool same = same_size;
    for (int i = 0; same && i < 16; ++i)
        same = golden.palette[static_cast<size_t>(i)] == actual.palette[static_cast<size_t>(i)];
    int differing = 0;
    if (same) {
        for (size_t i = 0; i < actual.pixels.size(); ++i)
            differing += actual.pixels[i] != golden.pixels[i];
    }
    if (same && differing == 0) return;
    const std::filesystem::path out = std::filesystem::path(KESTRA_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    write_png((out / (name + ".actual.png")).string(), actual);
    if (same_size) {
        std::vector<uint8_t> rgb(actual.pixels.size() * 3);
        for (size_t i = 0; i < actual.pixels.size(); ++i) {
            const Rgb8 g = to_rgb8(golden.palette[golden.pixels[i]]);
            const bool diff = actual.pixels[i] != golden.pixels[i];
            rgb[i * 3] = diff ? 255 : static_cast<uint8_t>(g.red / 4);
            rgb[i * 3 + 1] = diff ? 0 : static_cast<uint8_t>(g.green / 4);
            rgb[i * 3 + 2] = diff ? 0 : static_cast<uint8_t>(g.blue / 4);
        }
        write_rgb_png((out / (name + ".diff.png")).string(), actual.width, actual.height,
                      rgb.data());
    }
    ADD_FAILURE() << name << " differs from " << path << " (" << differing << " pixels); see "
                  << out.string();
}

}  // namespace kestra::testsupport
