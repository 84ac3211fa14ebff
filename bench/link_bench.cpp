// The pager link at 115200 baud: a pseudo-terminal stands in for the line,
// paced by a writer thread at the rate of 115200 baud 8N1 (86.8 us a
// character), read by the real receiver thread and ring and cut by the
// live framing.  A pseudo-terminal has no speed of its own, so the pace is
// the writer's; the line settings byte itself only goes up to 9600 baud.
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
#include <thread>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "pager/checks.h"
#include "pager/decoders.h"
#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "pager/record.h"

namespace kestra {
namespace {

constexpr double kCharNs115200 = 1e9 * 10 / 115200;

// A valid event message with its check character, distinct per number.
// A check character "[" or "]" would fall to the bracket rule, so such
// numbers are passed over.
std::string event_message(int& number) {
    char body[96];
    for (;;) {
        std::snprintf(body, sizeof body, "E %08dCI12026123112%02d%03d 340000-1180000  8545", number,
                      number % 60, (number * 7) % 600);
        std::string text = body;
        char check = e_check_character(text);
        if (check != '[' && check != ']') return text + check + "\r\n";
        ++number;
    }
}

bool file_holds(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string all;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) all.append(buffer, n);
    std::fclose(f);
    return all.find(text) != std::string::npos;
}

struct Line {
    int master = -1;
    int slave = -1;
    std::string dir;
    std::string data_file;
    QuakeList list;
    DataFile data;
    DecoderState decoder;
    PagerLine pager;  // the bench's own pager line

    Line() {
        use_pager_line(&pager);
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) || ::unlockpt(master)) return;
        std::string name = ::ptsname(master);
        slave = ::open(name.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        char pattern[] = "/tmp/kestra-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        ::setenv("KESTRA_COM1", name.c_str(), 1);
        ::setenv("KESTRA_RUNTIME_DIR", dir.c_str(), 1);
        // The events go to a list data file of the bench's own, through the
        // quake list, as in the monitor.
        data_file = dir + "/kestra.dat";
        append_to_list_file(data_file, "");
        data.set_data_file_name(data_file);
        list.set_history_length(-1);
        data.set_load_progress(nullptr);  // quietly
        load_quake_list(list, data);
        ProgramDecoding to;
        to.state = &decoder;
        to.list = &list;
        to.data = &data;
        set_program_decoding(to);
        port_open(0);
        port_set_line(0xE3);
        mark_pager_active();
    }
    ~Line() {
        port_close();
        set_program_decoding(ProgramDecoding{});
        use_pager_line(nullptr);
        ::close(slave);
        ::close(master);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Writes the text at the line's pace; returns when the last character
    // has been written.
    void send_paced(const std::string& text) const {
        auto start = std::chrono::steady_clock::now();
        size_t sent = 0;
        while (sent < text.size()) {
            double elapsed =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                    .count();
            size_t due = std::min(text.size(), static_cast<size_t>(elapsed / kCharNs115200) + 1);
            if (due > sent) {
                ssize_t n = ::write(master, text.data() + sent, due - sent);
                if (n <= 0) return;
                sent += static_cast<size_t>(n);
            } else {
                std::this_thread::sleep_until(
                    start + std::chrono::nanoseconds(static_cast<int64_t>(sent * kCharNs115200)));
            }
        }
    }
};

// A continuous stream: every message must arrive whole (its check character
// proves it) and be decoded.
void BM_PagerLinkStream115200(benchmark::State& state) {
    Line line;
    const int kMessages = static_cast<int>(state.range(0));
    std::string stream;
    for (int i = 0, number = 0; i < kMessages; ++i, ++number) stream += event_message(number);
    int64_t accepted_total = 0;
    int64_t sent_total = 0;
    for (auto _ : state) {
        std::thread pager([&] { line.send_paced(stream); });
        int accepted = 0;
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (accepted < kMessages && std::chrono::steady_clock::now() < give_up) {
            if (port_wait(50) && poll_pager(1) > 0) ++accepted;
        }
        pager.join();
        accepted_total += accepted;
        sent_total += kMessages;
    }
    state.counters["messages_lost"] = static_cast<double>(sent_total - accepted_total);
    state.counters["chars_per_s"] = benchmark::Counter(
        static_cast<double>(stream.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PagerLinkStream115200)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the last character on the line to the decoded event: the 500 ms
// silence that ends a message with nothing after it, plus the rest.
void BM_PagerLinkLastCharacterToEvent(benchmark::State& state) {
    Line line;
    int number = 0;
    double overhead_ms_total = 0;
    for (auto _ : state) {
        ++number;
        std::string message = event_message(number);
        line.send_paced(message);
        auto last_written = std::chrono::steady_clock::now();
        int16_t result = 0;
        while (result <= 0) {
            if (port_wait(1000)) result = poll_pager(1);
        }
        auto decoded = std::chrono::steady_clock::now();
        if (!file_holds(line.data_file, message.substr(2, 8))) {
            state.SkipWithError("the event is not in the list data file");
            break;
        }
        double ms = std::chrono::duration<double, std::milli>(decoded - last_written).count();
        state.SetIterationTime(ms / 1000.0);
        overhead_ms_total += ms - 500.0;
    }
    state.counters["beyond_silence_ms"] =
        overhead_ms_total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PagerLinkLastCharacterToEvent)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A pager does not wait for its reader: a character the line cannot take
// when it comes is lost.  The writer sends at 115200 baud without waiting
// (a write that the line refuses loses that character), while the reader --
// the main loop taking from the ring -- stops once for `stall_ms`.  Nothing
// is lost as long as the ring and the system's buffer behind it hold what
// comes meanwhile: the receiver stops taking from the device while the ring
// is full.  (Before, the receiver read on and dropped what did not fit the
// 255 characters of the ring: 22 ms at this rate.)
int64_t characters_lost_in_stall(int stall_ms) {
    Line line;
    const int flags = ::fcntl(line.master, F_GETFL);
    ::fcntl(line.master, F_SETFL, flags | O_NONBLOCK);
    std::string stream;
    for (int number = 0; stream.size() < 2000000; ++number) stream += event_message(number);
    const auto start = std::chrono::steady_clock::now();
    const auto stall_at = start + std::chrono::milliseconds(200);
    const auto stop_at = stall_at + std::chrono::milliseconds(stall_ms + 300);
    std::atomic<int64_t> lost{0};
    std::atomic<size_t> sent{0};
    std::thread pager([&] {
        size_t at = 0;
        for (auto now = start; now < stop_at; now = std::chrono::steady_clock::now()) {
            const size_t due = static_cast<size_t>(
                std::chrono::duration<double, std::nano>(now - start).count() / kCharNs115200);
            while (at < due && at < stream.size()) {
                if (::write(line.master, stream.data() + at, 1) != 1) ++lost;
                ++at;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        sent = at;
    });
    size_t taken = 0;
    bool stalled = false;
    for (;;) {
        if (!stalled && std::chrono::steady_clock::now() >= stall_at) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
            stalled = true;
        }
        if (port_read(true) >= 0) {
            ++taken;
            continue;
        }
        if (sent.load() != 0 && taken + static_cast<size_t>(lost.load()) >= sent.load()) break;
        port_wait(20);
    }
    pager.join();
    return lost.load() + static_cast<int64_t>(pager_characters_lost());
}

void BM_PagerLinkLongestLosslessStall115200(benchmark::State& state) {
    int longest = 0;
    for (auto _ : state) {
        // Doubling until something is lost, then halving the gap to 5 ms.
        int good = 0, bad = 0;
        for (int s = 20; s <= 60000; s *= 2) {
            if (characters_lost_in_stall(s) > 0) {
                bad = s;
                break;
            }
            good = s;
        }
        while (bad != 0 && bad - good > 5) {
            const int mid = (good + bad) / 2;
            (characters_lost_in_stall(mid) > 0 ? bad : good) = mid;
        }
        longest = good;
    }
    state.counters["longest_lossless_stall_ms"] = longest;
    state.counters["characters_held"] = longest * 1e6 / kCharNs115200;
}
BENCHMARK(BM_PagerLinkLongestLosslessStall115200)->Iterations(1)->Unit(benchmark::kSecond);

// Clock ticks of processor time the process used over the wait.
long process_ticks() {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // Fields 14 and 15 (user and system time) after the name in brackets.
    const char* p = std::strrchr(text, ')');
    if (!p) return -1;
    long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) !=
        2)
        return -1;
    return utime + stime;
}

// The receiver on an idle line (Arg 0), and with a full ring and more on
// the line that the reader does not take (Arg 1): it sleeps in poll() in
// both, so the process uses no processor time over 30 s.
void BM_PagerLinkReceiverIdle30s(benchmark::State& state) {
    Line line;
    if (state.range(0) == 1) {
        line.send_paced(std::string(1000, 'x'));
        while (pager_ring().count() < ReceiveRing::kCapacity) port_wait(10);
    }
    long ticks = 0;
    for (auto _ : state) {
        const long before = process_ticks();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        ticks = process_ticks() - before;
    }
    state.counters["clock_ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_PagerLinkReceiverIdle30s)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestra
