// A picture against its golden PNG, pixel for pixel and palette entry for
// palette entry.  With KESTRA_REGEN_GOLDEN=1 the golden image is written
// instead (scripts/regen-golden.sh); on a mismatch the actual image is
// written beside the build for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/png.h"
#include "platform/surface.h"

namespace kestra::testsupport {

// `name` names the actual image written on a mismatch.
inline void expect_golden_image(const std::filesystem::path& golden_path, const std::string& name,
                                const Surface& actual) {
    const char* regen = std::getenv("KESTRA_REGEN_GOLDEN");
    if (regen && std::string(regen) == "1") {
        std::filesystem::create_directories(golden_path.parent_path());
        ASSERT_TRUE(write_png(golden_path.string(), actual));
        GTEST_SKIP() << "golden image written to " << golden_path.string();
    }
    Surface golden;
    ASSERT_TRUE(read_png(golden_path.string(), golden)) << "cannot read " << golden_path.string();
    bool same = golden.width == actual.width && golden.height == actual.height;
    for (int i = 0; same && i < 16; ++i)
        same = golden.palette[static_cast<size_t>(i)] == actual.palette[static_cast<size_t>(i)];
    int differing = 0;
    if (same)
        for (size_t i = 0; i < actual.pixels.size(); ++i)
            differing += actual.pixels[i] != golden.pixels[i];
    if (!same || differing) {
        const std::filesystem::path out = std::filesystem::path(KESTRA_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(out);
        write_png((out / (name + ".actual.png")).string(), actual);
        ADD_FAILURE() << name << " differs from " << golden_path.string() << " (" << differing
                      << " pixels); see " << out.string();
    }
}

}  // namespace kestra::testsupport
