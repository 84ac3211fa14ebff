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

// What the messages of a run are recorded into, kept from one input to the
// next as the monitor keeps them.
struct Target {
    std::filesystem::path dir;
    std::string data_name;
    kestra::QuakeList list;
    kestra::DataFile data;
    kestra::DecoderState decoder;
    int runs = 0;

    void fresh_data_file() {
        std::filesystem::remove(data_name);
        kestra::append_to_list_file(data_name, "");
        data.set_data_file_name(data_name);
    }
};

Target& set_up() {
    static Target* target = [] {
        auto* t = new Target;
        t->dir = std::filesystem::temp_directory_path() /
                 ("kestra_fuzz_msg_" + std::to_string(getpid()));
        std::filesystem::create_directories(t->dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("kestra_fuzz_msg_" + std::to_string(getpid())),
                                        ec);
        });
        t->data_name = (t->dir / "kestra.dat").string();
        t->fresh_data_file();
        t->decoder.stations.set_program_directory((t->dir / "kestra").string());
        t->list.set_history_length(-1);  // every date is recent enough
        t->list.prepare_quake_list();
        kestra::ProgramDecoding to;
        to.state = &t->decoder;
        to.list = &t->list;
        to.data = &t->data;
        kestra::set_program_decoding(to);
        kestra::FramingHooks quiet;
        quiet.log_raw = [](void*, const char*, size_t) {};
        kestra::set_framing_hooks(quiet);
        return t;
    }();
    return *target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Target& t = set_up();
    if (++t.runs % 500 == 0) {
        t.fresh_data_file();
        t.list.prepare_quake_list();
    }
    if (size > static_cast<size_t>(kestra::kMessageMaxLength)) size = kestra::kMessageMaxLength;
    char buffer[kestra::kMessageBufferSize];
    std::memcpy(buffer, data, size);
    buffer[size] = '\0';
    int16_t r = kestra::process_message(buffer, static_cast<int>(size));
    if (r < 0) std::abort();
    if (t.list.count() < 0 || t.list.count() > t.list.capacity()) std::abort();
    return 0;
}
