// Loading the list data file, and the quake list merge at its worst.
//
// BM_LoadDataFileYears reads a file of 1,000,000 lines spanning ten years
// (most lines refused by the history filter), as a long-running station's
// file does; BM_LoadDataFileYearsKeepAll reads it with a history that keeps
// everything (/H-1), so that every line is merged and all but the last
// entries pushed out again.  Set KESTRA_LIST_FILE to load a given file
// instead (the script scripts/list-load-figures.py compares both with
// `wc -l` on the same file).
// BM_LoadDataFileAllRecent and BM_MergeFullList put every line inside the
// history window, so that the full list drops its oldest entry each time:
// their cost per line must not grow with the capacity.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/calendar.h"
#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "platform/clock.h"

namespace {

using namespace kestra;

// 2024-03-15 12:00:00 GMT.
constexpr int64_t kNow = 1710504000;

FakeClock& bench_clock() {
    static FakeClock c(0);
    return c;
}

void use_bench_clock(int64_t now) {
    static bool zone = [] {
        setenv("TZ", "UTC0", 1);
        load_time_zone();
        return true;
    }();
    (void)zone;
    bench_clock().set_calendar_seconds(now);
    set_clock(&bench_clock());
}

QuakeEvent event_at(int64_t unix_seconds, int number) {
    QuakeEvent e = blank_event();
    e.line_type = 'E';
    e.line_type2 = ' ';
    char id[16];
    std::snprintf(id, sizeof id, "%08dCI", number % 100000000);
    std::memcpy(e.id, id, 10);
    e.kind = 'E';
    e.version = 'A';
    BrokenDownTime g;
    gmt_time(unix_seconds, g);
    e.gmt = g;
    e.milliseconds = int16_t(number * 37 % 1000);
    e.latitude = 32.0 + (number % 1000) * 0.01;
    e.longitude = -125.0 + (number % 997) * 0.011;
    e.depth = (number % 250) * 0.1;
    e.magnitude = 0.5 + (number % 60) * 0.1;
    return e;
}

// A file of `lines` events spread evenly over `days` before kNow.
std::string make_file(const char* tag, long lines, double days) {
    std::string path =
        "/tmp/kestra-bench-" + std::string(tag) + "-" + std::to_string(getpid()) + ".dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data_file_header().data(), 1, data_file_header().size(), f);
    const double span = days * 86400.0;
    std::string line;
    for (long i = 0; i < lines; ++i) {
        int64_t t = kNow - int64_t(span) + int64_t(span * double(i) / double(lines));
        QuakeEvent e = event_at(t, int(i));
        // A quality tail as the pager gives it.
        static const std::string tail =
            "E" + std::string(48, ' ') + "   60123 667  49  27  13 8l 1 7H";
        e.source = tail;
        format_event_line(e, line);
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
    return path;
}

struct TempFile {
    std::string path;
    bool owned = true;
    ~TempFile() {
        if (owned && !path.empty()) std::remove(path.c_str());
    }
};

const std::string& years_file() {
    static TempFile file = [] {
        TempFile t;
        if (const char* given = std::getenv("KESTRA_LIST_FILE")) {
            t.path = given;
            t.owned = false;
        } else {
            t.path = make_file("years", 1000000, 3650.0);
        }
        return t;
    }();
    return file.path;
}

// The ten-year file with the history given by the benchmark's argument.
void BM_LoadDataFileYears(benchmark::State& state) {
    const std::string& path = years_file();
    use_bench_clock(kNow);
    QuakeList list;
    DataFile data;
    data.set_load_progress(nullptr);
    if (state.range(0) != 0) list.set_history_length(int(state.range(0)));
    data.set_data_file_name(path);
    long lines = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(load_quake_list(list, data));
        lines = data.last_load_line_count();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["lines"] = double(lines);
    state.counters["kept"] = list.count();
    set_clock(nullptr);
}
// Argument 0: the default history.
BENCHMARK(BM_LoadDataFileYears)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_LoadDataFileYearsKeepAll(benchmark::State& state) {
    BM_LoadDataFileYears(state);
}
BENCHMARK(BM_LoadDataFileYearsKeepAll)->Arg(-1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadDataFileAllRecent(benchmark::State& state) {
    static TempFile file = [] {
        TempFile t;
        t.path = make_file("recent", 200000, 6.9);
        return t;
    }();
    use_bench_clock(kNow);
    QuakeList list;
    DataFile data;
    data.set_load_progress(nullptr);
    list.set_requested_capacity(int(state.range(0)));
    data.set_data_file_name(file.path);
    for (auto _ : state) benchmark::DoNotOptimize(load_quake_list(list, data));
    state.SetItemsProcessed(state.iterations() * data.last_load_line_count());
    state.counters["capacity"] = list.capacity();
    set_clock(nullptr);
}
BENCHMARK(BM_LoadDataFileAllRecent)->Arg(512)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond);

// merge_event alone on a full list, each new event the newest: the oldest
// entry goes every time.
// A list of the benchmark's capacity filled with events `spacing` seconds
// apart from three days ago on; its capacity.
int fill_full_list(QuakeList& list, const benchmark::State& state, int64_t spacing) {
    use_bench_clock(kNow);
    list.set_history_length(-1);
    list.set_requested_capacity(int(state.range(0)));
    list.prepare_quake_list();
    const int capacity = list.capacity();
    for (int n = 0; n < capacity; ++n) {
        QuakeEvent e = event_at(kNow - 86400 * 3 + n * spacing, n);
        list.merge_event(e);
    }
    return capacity;
}

void BM_MergeFullList(benchmark::State& state) {
    const int64_t t = kNow - 86400 * 3;
    QuakeList list;
    int n = fill_full_list(list, state, 1);
    for (auto _ : state) {
        QuakeEvent e = event_at(t + n, n);
        ++n;
        benchmark::DoNotOptimize(list.merge_event(e));
    }
    state.SetItemsProcessed(state.iterations());
    set_clock(nullptr);
}
BENCHMARK(BM_MergeFullList)->Arg(512)->Arg(4096)->Arg(32767);

// The same with a revision of an entry in the middle each time: the
// insertion lands inside the list.
void BM_MergeFullListRevisions(benchmark::State& state) {
    const int64_t t = kNow - 86400 * 3;
    QuakeList list;
    const int capacity = fill_full_list(list, state, 10);
    int k = 0;
    for (auto _ : state) {
        // A new version of an event near the end, moved a little.
        int n = capacity - 1 - (k++ % 8);
        QuakeEvent e = event_at(t + n * 10 + 5, n);
        e.version = char('B' + k % 20);
        benchmark::DoNotOptimize(list.merge_event(e));
    }
    state.SetItemsProcessed(state.iterations());
    set_clock(nullptr);
}
BENCHMARK(BM_MergeFullListRevisions)->Arg(512)->Arg(4096)->Arg(32767);

}  // namespace
