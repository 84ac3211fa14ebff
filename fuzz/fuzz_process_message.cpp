// Arbitrary bytes as one collected pager message through the cleaning, the
// dispatch and every decoder, into a real quake list and list data file
// (in a temporary folder).  The data file is started afresh now and then so
// it stays small.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/record.h"
#include "pager/station_db.h"

namespace {

std::string g_data;
std::filesystem::path g_dir;
int g_runs = 0;

void fresh_data_file() {
    std::filesystem::remove(g_data);
    kestra::append_to_list_file(g_data, "");
    kestra::set_data_file_name(g_data);
}

void set_up() {
    if (!g_data.empty()) return;
    auto dir =
        std::filesystem::temp_directory_path() / ("kestra_fuzz_msg_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    g_dir = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    g_data = (dir / "kestra.dat").string();
    fresh_data_file();
    kestra::program_decoder_state().stations.set_program_directory((dir / "kestra").string());
    kestra::set_history_length(-1);  // every date is recent enough
    kestra::prepare_quake_list();
    kestra::FramingHooks quiet;
    quiet.log_raw = [](void*, const char*, size_t) {};
    kestra::set_framing_hooks(quiet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up();
    if (++g_runs % 500 == 0) {
        fresh_data_file();
        kestra::prepare_quake_list();
    }
    if (size > static_cast<size_t>(kestra::kMessageMaxLength)) size = kestra::kMessageMaxLength;
    char buffer[kestra::kMessageBufferSize];
    std::memcpy(buffer, data, size);
    buffer[size] = '\0';
    int16_t r = kestra::process_message(buffer, static_cast<int>(size));
    if (r < 0) std::abort();
    if (kestra::list_count() < 0 || kestra::list_count() > kestra::list_capacity()) std::abort();
    return 0;
}
