// The monitor's full-screen redraw on the headless screen (no overlays),
// with twenty quakes in the list, at 640 x 480 and 800 x 600; and, measured
// in the same run as its reference, the map's own redraw alone.  Then the
// latency of the running monitor: from the last character of a message on
// a pseudo-terminal standing in for COM1 to the present that shows it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "map/kit.h"
#include "map/map.h"
#include "pager/checks.h"
#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "platform/headless_screen.h"
#include "ui/config.h"
#include "ui/list_window.h"
#include "ui/main_loop.h"
#include "ui/monitor.h"
#include "ui/screen.h"
#include "ui/video.h"

namespace kestra {
namespace {

void fill_twenty(Monitor& m) {
    m.list.settings().history_days = -1;
    m.list.prepare_quake_list();
    for (int i = 0; i < 20; ++i) {
        QuakeEvent e = blank_event();
        e.line_type = 'E';
        e.line_type2 = ' ';
        char id[16];
        std::snprintf(id, sizeof id, "%08dCI", i);
        std::memcpy(e.id, id, 10);
        e.kind = 'E';
        e.version = 'A';
        e.gmt.year = 124;
        e.gmt.month = 2;
        e.gmt.day = 14;
        e.gmt.hour = static_cast<int16_t>(i);
        e.gmt.minute = 7;
        e.gmt.second = 7;
        e.milliseconds = 0;
        e.latitude = 32.6 + (i * 37 % 400) * 0.01;
        e.longitude = -121.2 + (i * 61 % 550) * 0.01;
        e.depth = 5.0;
        e.magnitude = 1.5 + (i * 7 % 45) * 0.1;
        m.list.merge_event(e);
    }
}

// Opens the headless screen in a mode with the monitor's layout.
struct Scene {
    HeadlessScreen headless;
    Monitor m;
    explicit Scene(int mode) {
        set_configuration_file_name(m, "/nonexistent/KESTRA.INI");
        set_video_mode(mode);
        set_video_backend(&headless);
        open_video(m.map.kit);
        compute_layout(m);
        fill_twenty(m);
        redraw_screen(m);
    }
    ~Scene() {
        restore_video();
        set_video_backend(nullptr);
        set_video_mode(0);
    }
};

void BM_RedrawScreen(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        redraw_screen(scene.m);
        benchmark::DoNotOptimize(screen_surface().pixels.data());
    }
}
BENCHMARK(BM_RedrawScreen)->Arg(0x12)->Arg(0x102)->Unit(benchmark::kMicrosecond);

void BM_RedrawMapAlone(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        redraw_map(scene.m.map);
        benchmark::DoNotOptimize(screen_surface().pixels.data());
    }
}
BENCHMARK(BM_RedrawMapAlone)->Arg(0x12)->Arg(0x102)->Unit(benchmark::kMicrosecond);

// A screen back-end that notes when it last presented a frame.
class TimedScreen final : public ScreenBackend {
  public:
    bool open(const Surface&, const std::string&) override { return true; }
    void present(const Surface&) override {
        last_present = std::chrono::steady_clock::now();
        ++presents;
    }
    void poll(InputSink&) override {}
    void close() override {}
    std::chrono::steady_clock::time_point last_present;
    int presents = 0;
};

// A valid event message with its check character, distinct per number
// (numbers whose check character would be a bracket are passed over).
std::string event_message(int& number) {
    char body[96];
    for (;;) {
        std::snprintf(body, sizeof body, "E %08dCI12026123112%02d%03d 340000-1180000  8545", number,
                      number % 60, (number * 7) % 600);
        std::string text = body;
        const char check = e_check_character(text);
        if (check != '[' && check != ']') return text + check + "\r\n";
        ++number;
    }
}

void BM_MessageToScreen(benchmark::State& state) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) || ::unlockpt(master)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const std::string name = ::ptsname(master);
    const int slave = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    char pattern[] = "/tmp/kestra-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    ::setenv("KESTRA_COM1", name.c_str(), 1);
    ::setenv("KESTRA_RUNTIME_DIR", dir.c_str(), 1);
    const std::string data_file = dir + "/kestra.dat";
    append_to_list_file(data_file, "");
    PagerLine line;  // the bench's own pager line
    use_pager_line(&line);
    Monitor m;
    m.data.set_data_file_name(data_file);
    m.data.set_load_progress(nullptr);
    m.take_pager_messages();

    TimedScreen screen;
    set_configuration_file_name(m, "/nonexistent/KESTRA.INI");
    set_video_backend(&screen);
    open_video(m.map.kit);
    compute_layout(m);
    fill_twenty(m);
    redraw_screen(m);
    port_open(0);
    port_set_line(0xE3);
    mark_pager_active();
    set_main_loop_running(m, true);

    int number = 1000;  // beyond the twenty quakes' numbers
    double beyond_ms = 0;
    for (auto _ : state) {
        ++number;
        const std::string message = event_message(number);
        const int count = m.list.count();
        if (::write(master, message.data(), message.size()) !=
            static_cast<ssize_t>(message.size())) {
            state.SkipWithError("write failed");
            break;
        }
        const auto written = std::chrono::steady_clock::now();
        const int presents = screen.presents;
        // The monitor's own passes, idle waits included, until the new
        // quake has been drawn and presented.
        const auto give_up = written + std::chrono::seconds(10);
        while ((m.list.count() == count || screen.presents == presents) &&
               std::chrono::steady_clock::now() < give_up)
            main_loop_pass(m);
        if (m.list.count() == count) {
            state.SkipWithError("the message did not reach the list");
            break;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(screen.last_present - written).count();
        state.SetIterationTime(ms / 1000.0);
        beyond_ms += ms - 500.0;
    }
    state.counters["beyond_silence_ms"] = beyond_ms / static_cast<double>(state.iterations());
    port_close();
    restore_video();
    set_video_backend(nullptr);
    use_pager_line(nullptr);
    ::close(slave);
    ::close(master);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_MessageToScreen)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestra
