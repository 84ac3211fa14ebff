// Writes arbitrary bytes as the configuration file and reads it, checking
// that reading never crashes and that the tables keep their limits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "ui/alarm_notice.h"
#include "ui/config.h"
#include "ui/monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("kestra_fuzz_configuration_" + std::to_string(getpid()) + ".ini"))
            .string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    kestra::Monitor m;
    kestra::set_configuration_file_name(m, path);
    std::ostringstream screen, errors;
    kestra::read_configuration(m, screen, errors);

    const kestra::ConfigState& s = m.config;
    if (s.ages.count < 0 || s.ages.count > kestra::kAgeColourCapacity) std::abort();
    if (s.title.size() > kestra::kTitleCapacity) std::abort();
    for (int d : {-1, 0, 5, 100000}) (void)s.ages.colour_of(d);
    std::remove(path.c_str());
    return 0;
}
