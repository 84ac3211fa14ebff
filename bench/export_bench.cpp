// kexport's work on a large list data file, beside the monitor's load of
// the same file (BM_LoadDataFileYearsKeepAll in list_load_bench.cpp).
//
// BM_ReplayYears replays the file without the list's limits (every event
// kept, each in its latest version); BM_ExportYears replays it and writes
// every event as CSV (argument 0) or GeoJSON (1) into memory that is
// thrown away.  KESTRA_LIST_FILE names the file (scripts/export-figures.py
// gives both benchmarks the same 1,000,000-line file); without it one of
// 200,000 lines is made.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/list_replay.h"
#include "tools/kexport/export_format.h"

namespace {

using namespace kestra;

std::string read_whole(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[1 << 16];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
        std::fclose(f);
    }
    return text;
}

// The file's text: the named one, or 200,000 lines over ten years.
const std::string& file_text() {
    static const std::string text = [] {
        if (const char* given = std::getenv("KESTRA_LIST_FILE")) return read_whole(given);
        std::string t(data_file_header());
        char line[160];
        for (int i = 0; i < 200000; ++i) {
            const int day = i * 3650 / 200000;
            std::snprintf(line, sizeof line,
                          "E %08dCIA %04d/%02d/%02d %02d:%02d:%02d.%d %2d\370%02d'%02d\"N "
                          "%3d\370%02d'%02d\"W %5.1f %3.1f  60123 667  49  27  13 8l 1 7H\n",
                          i, 2014 + day / 365, 1 + day % 365 / 31, 1 + day % 28, i % 24, i % 60,
                          i % 60, i % 10, 32 + i % 10, i % 60, i % 60, 115 + i % 10, i % 60,
                          (i * 7) % 60, (i % 250) * 0.1, 0.5 + (i % 60) * 0.1);
            t += line;
        }
        return t;
    }();
    return text;
}

// Replays the text in blocks of the size kexport reads.
void replay_file(ListReplay& replay) {
    const std::string& text = file_text();
    replay.clear();
    replay.reserve(text.size() / 100);
    constexpr size_t kBlock = size_t{1} << 22;
    for (size_t at = 0; at < text.size(); at += kBlock)
        replay.take_bytes(std::string_view(text).substr(at, kBlock));
    replay.finish_input();
}

void BM_ReplayYears(benchmark::State& state) {
    for (auto _ : state) {
        ListReplay replay;
        replay_file(replay);
        benchmark::DoNotOptimize(replay.count());
    }
    ListReplay replay;
    replay_file(replay);
    state.counters["lines"] = double(replay.lines());
    state.counters["kept"] = double(replay.count());
}
BENCHMARK(BM_ReplayYears)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Counts what it is given and forgets it.
class NullSink final : public kexport::TextSink {
  public:
    bool write(const std::string& text) override {
        bytes += text.size();
        return true;
    }
    size_t bytes = 0;
};

void BM_ExportYears(benchmark::State& state) {
    const auto format = state.range(0) == 0 ? kexport::Format::kCsv : kexport::Format::kGeoJson;
    size_t bytes = 0;
    for (auto _ : state) {
        ListReplay replay;
        replay_file(replay);
        NullSink sink;
        kexport::write_export(replay, kexport::Selection{}, format, sink);
        bytes = sink.bytes;
    }
    state.counters["bytes"] = double(bytes);
    state.SetLabel(state.range(0) == 0 ? "csv" : "geojson");
}
BENCHMARK(BM_ExportYears)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
