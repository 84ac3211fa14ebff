// Arbitrary bytes as a reference-place file: the nearest place and the
// location text are found without reading outside a line, and the text
// stays within its 127 characters.
#include <unistd.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "map/places.h"

namespace {

std::string g_file;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The name is made once per process, and the process id keeps parallel runs off each other's
    // file.
    if (g_file.empty()) {
        g_file = (std::filesystem::temp_directory_path() /
                  ("kestra_fuzz_points_" + std::to_string(getpid()) + ".dat"))
                     .string();
        // Registered after g_file was constructed, so the handler runs before the string is
        // destroyed.
        std::atexit([] { std::remove(g_file.c_str()); });
    }
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!std::filesystem::exists(g_file)) return 0;

    // The poles and both signs of the 180th meridian are among the points.
    const double points[][2] = {
        {34.0, -118.0}, {0.0, 0.0}, {-90.0, 180.0}, {90.0, -180.0}, {12.5, 45.25}};
    for (const auto& p : points) {
        // -1 is outside the accepted distances, so a success that leaves d unset is caught.
        double d = -1, az = 0;
        std::string name;
        if (kestra::nearest_place(g_file, p[0], p[1], d, az, name)) {
            // Written as a negated range so that a NaN aborts as well.
            if (!(d >= 0.0 && d <= kestra::kHalfCircumferenceM)) std::abort();
            if (!(az >= -180.0 && az <= 180.0)) std::abort();
        }
        for (int unit = 0; unit < 4; ++unit) {
            std::string text = kestra::describe_location(g_file, p[0], p[1], unit);
            if (text.size() > 127) std::abort();
        }
        // A buffer far below 127 characters exercises truncation; 15 leaves room for the
        // terminator.
        char out[16];
        int n = kestra::describe_location(g_file, p[0], p[1], 0, out, sizeof out);
        if (n < 0 || n > 15) std::abort();
    }
    return 0;
}
