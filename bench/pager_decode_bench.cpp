// Messages decoded, merged into the quake list and appended to the list
// data file per second, for a mix of event, centroid, ground-motion and
// compact station messages as the broadcast sends them, with the place
// description asked for as the monitor and kdecode ask for it (here without
// a place file, as kdecode runs without one).
//
// With KESTRA_DECODE_MIX_DIR set to a folder, the benchmark also leaves the
// mix there for kdecode: mix.txt (one message a line) and the station
// database CI.sdb, which kdecode reads from its own folder.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "map/map.h"
#include "map/places.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/record.h"
#include "pager/station_db.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/pager/message_builders.h"
#include "tests/pager/station_db_writer.h"

namespace {

using namespace kestra;
using namespace kestra::testing;

struct DecodeSetup {
    std::filesystem::path dir;
    std::string data;
    std::vector<std::string> messages;
    // What the messages are decoded and recorded into.
    QuakeList list;
    DataFile data_file;
    DecoderState decoder;
    MapContext map;  // its place file names the quakes (as kdecode asks)
    ReferencePlaces places{map};
    FakeClock clock{1592222400, 0};  // 2020-06-15 12:00 GMT

    DecodeSetup() {
        dir = std::filesystem::temp_directory_path() /
              ("kestra_bench_pager_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        data = (dir / "kestra.dat").string();
        DbWriter db("CI");
        for (int n = 1; n <= 50; ++n)
            db.add(n, 33.0 + n * 0.02, -118.0 + n * 0.01, "S", n % 3 ? "HLE" : "HLZ");
        db.write(dir / "CI.sdb");
        // Every minute of a day: an event, its centroid, a ground motion and
        // a compact station message with three readings.
        for (int i = 0; i < 4000; ++i) {
            EventFields f;
            f.year = 2020;
            f.month = 6;
            f.day = 15;
            f.hour = (i / 60) % 24;
            f.minute = i % 60;
            f.number = pad_left(10000000 + i, 8);
            f.latitude = 330000 + (i * 37) % 20000;
            f.longitude = -1180000 + (i * 53) % 20000;
            switch (i % 4) {
                case 0:
                    messages.push_back(full_event(f));
                    break;
                case 1:
                    messages.push_back(full_centroid(f));
                    break;
                case 2:
                    messages.push_back(ground_motion("AVD"[i % 3], 100 + i % 900, "90", ' ', f));
                    break;
                default: {
                    std::string readings;
                    for (int k = 0; k < 3; ++k)
                        readings += station_reading(1 + (i + k) % 50, 0, k * 7, 15000 + i);
                    long base = 77176800 + i * 6;  // 2020-06-15 12:00 onward
                    messages.push_back(station_message("CI", 5000 + i * 4, i % 3, base, readings));
                }
            }
        }
    }
    void export_mix(const std::filesystem::path& to) const {
        std::filesystem::create_directories(to);
        std::filesystem::copy_file(dir / "CI.sdb", to / "CI.sdb",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream out(to / "mix.txt", std::ios::binary | std::ios::trunc);
        for (const std::string& m : messages) out << m << '\n';
    }
    void fresh_list() {
        std::filesystem::remove(data);
        append_to_list_file(data, "");
        data_file.set_data_file_name(data);
        list.prepare_quake_list();
        decoder = DecoderState{};
        decoder.stations.set_program_directory((dir / "kestra").string());
    }
    ProgramDecoding targets() { return {&decoder, &list, &data_file, &places, nullptr}; }
    ~DecodeSetup() { std::filesystem::remove_all(dir); }
};

void BM_DecodeMergeAppendMix(benchmark::State& state) {
    DecodeSetup s;
    if (const char* to = std::getenv("KESTRA_DECODE_MIX_DIR")) s.export_mix(to);
    set_clock(&s.clock);
    s.list.set_history_length(-1);
    set_program_decoding(s.targets());
    FramingHooks quiet;
    quiet.log_raw = [](void*, const char*, size_t) {};
    set_framing_hooks(quiet);
    s.fresh_list();
    char buffer[kMessageBufferSize];
    size_t i = 0;
    int64_t stored = 0;
    for (auto _ : state) {
        if (i == s.messages.size()) {
            state.PauseTiming();
            s.fresh_list();
            i = 0;
            state.ResumeTiming();
        }
        const std::string& m = s.messages[i++];
        std::memcpy(buffer, m.data(), m.size());
        buffer[m.size()] = '\0';
        stored += process_message(buffer, static_cast<int>(m.size())) > 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["accepted"] = benchmark::Counter(static_cast<double>(stored));
    clear_framing_hooks();
    set_program_decoding(ProgramDecoding{});
    set_clock(nullptr);
}
BENCHMARK(BM_DecodeMergeAppendMix);

// What one append of a 100-character event line costs as the data file
// rules have it: the file opened, its size looked at, the line written in
// one write, the file closed.  The mix above appends 1.5 lines a message
// (a compact station message stores each of its three readings).
void BM_AppendEventLine(benchmark::State& state) {
    DecodeSetup s;
    s.fresh_list();
    const std::string line(99, 'x');
    const std::string text = line + "\n";
    for (auto _ : state) {
        if (!append_whole(s.data, data_file_header(), text)) state.SkipWithError("append failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AppendEventLine);

// The least any open-write-close append can cost on this machine's kernel
// and file system: open, one write, close, and nothing else.
void BM_OpenWriteCloseFloor(benchmark::State& state) {
    DecodeSetup s;
    s.fresh_list();
    const std::string text = std::string(99, 'x') + "\n";
    for (auto _ : state) {
        const int fd = ::open(s.data.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            state.SkipWithError("append failed");
        if (fd >= 0) ::close(fd);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_OpenWriteCloseFloor);

}  // namespace
