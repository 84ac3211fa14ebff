// A scratch folder holding the demo's map kit, the monitor (which reads
// CI.sdb from its own folder) and a private runtime folder "run", for the
// tests that run the real monitor on a pager line.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

namespace kestra::testsupport {

inline std::filesystem::path stage_demo_kit(const std::string& prefix) {
    namespace fs = std::filesystem;
    const fs::path dir = scratch_dir(prefix);
    const fs::path kit = fs::path(KESTRA_SOURCE_DIR) / "demo";
    for (const auto& f : fs::directory_iterator(kit))
        if (f.is_regular_file()) fs::copy_file(f.path(), dir / f.path().filename());
    fs::create_symlink(fs::path(KESTRA_BINARY_DIR) / "app/kestra", dir / "kestra");
    fs::create_directories(dir / "run");
    return dir;
}

}  // namespace kestra::testsupport
