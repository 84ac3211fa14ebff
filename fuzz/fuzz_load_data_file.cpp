// Loads arbitrary bytes as a list data file and checks the quake list's
// promises afterwards: the count stays within the capacity, the entries are
// in time order, and every entry is found again by its key.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestra;
    static std::string path = [] {
        std::string p = "/tmp/kestra-fuzz-load-" + std::to_string(getpid()) + ".dat";
        std::atexit([] {
            std::remove(("/tmp/kestra-fuzz-load-" + std::to_string(getpid()) + ".dat").c_str());
        });
        return p;
    }();
    if (size == 0) return 0;
    // The first byte picks the settings: history, capacity, view switches.
    const uint8_t mode = data[0];
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    QuakeList list;
    DataFile data_file;
    list.set_requested_capacity((mode & 3) == 0 ? 512 : (mode & 3) * 3);
    list.set_history_length((mode & 4) ? -1 : 7);
    list.set_minimum_magnitude((mode & 8) ? 3.0 : 0.0);
    list.set_earthquakes_shown(!(mode & 16));
    list.set_ground_motions_shown(!(mode & 32));
    data_file.set_load_progress(nullptr);
    if (!data_file.set_data_file_name(path)) return 0;

    int n = load_quake_list(list, data_file);
    if (n < 0 || n > list.capacity() || n != list.count()) std::abort();
    for (int i = 0; i < n; ++i) {
        const QuakeRecord& r = list.record(i);
        if (i > 0) {
            const QuakeRecord& p = list.record(i - 1);
            if (p.time > r.time || (p.time == r.time && p.second_offset > r.second_offset))
                std::abort();
        }
        if (list.find_event(event_key(r)) != i) std::abort();
    }
    if (n > 0) {
        list.keep_following(0, 15);
        list.expire_old_events();
        if (list.count() > n) std::abort();
    }
    return 0;
}
