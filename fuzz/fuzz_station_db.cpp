// Arbitrary bytes as a station database file: opening and looking up any
// station never reads outside the file, and a failed look-up always gives
// the default station.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "pager/station_db.h"

namespace {

std::string g_dir;
kestra::StationDatabase g_db;

void set_up() {
    if (!g_dir.empty()) return;
    g_dir =
        (std::filesystem::temp_directory_path() / ("kestra_fuzz_sdb_" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(g_dir);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    g_db.set_program_directory(g_dir + "/fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up();
    const uint16_t code = kestra::station_code_word('C', 'I');
    std::string name = g_db.station_db_file_name(code);
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    // Most inputs get a valid header in front, so the look-ups are reached.
    bool header = size > 0 && (data[0] & 1);
    if (header) {
        unsigned char h[512] = {};
        std::memcpy(h, "IsamStationData", 16);
        h[16] = 1;
        h[28] = 'C';
        h[29] = 'I';
        std::fwrite(h, 1, sizeof h, f);
        ++data;
        --size;
    }
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    if (g_db.station_db_open(code) == code) {
        kestra::Station s;
        int numbers[] = {-1, 0, 1, 2, 3, 100, 1000, 10238, 10239, 10240, 32767};
        for (int n : numbers) {
            if (!g_db.station_lookup(code, n, s) && s.number != -1) std::abort();
        }
        for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
            int n = data[i] | (data[i + 1] << 8);
            if (g_db.station_lookup(code, n, s)) {
                if (s.number != n) std::abort();
            } else if (s.number != -1 || s.latitude != 0.0) {
                std::abort();
            }
            (void)kestra::component_azimuth(s);
            (void)kestra::component_inclination(s);
        }
    }
    g_db.station_db_close();
    return 0;
}
