// The monitor end to end: kestra on the headless screen with its clock set,
// the pager simulator writing a message into a pseudo-terminal that stands
// in for COM1, snapshots of the screen read back cell by cell, and the ways
// the program ends (Quit, Ctrl-C, SIGTERM).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fonts.h"
#include "platform/png.h"
#include "platform/surface.h"
#include "tests/pager/message_builders.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits up to 30 s for a condition.
template <typename F>
bool eventually(F done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The text of cells (1-based row and column) of a snapshot over a field
// of colour `background` (or colour 0), read by matching the 8x16 glyphs.
std::string snapshot_cells(const kestra::Surface& s, int row, int column, int n, int background) {
    const kestra::BitmapFont& font = kestra::cell_font(16);
    std::string text;
    for (int i = 0; i < n; ++i) {
        uint8_t bits[16] = {};
        const int x0 = (column - 1 + i) * 8, y0 = (row - 1) * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (s.at(x0 + x, y0 + y) != background && s.at(x0 + x, y0 + y) != 0)
                    bits[y] |= static_cast<uint8_t>(0x80 >> x);
        static const uint8_t kBlank[16] = {};
        char c = std::memcmp(bits, kBlank, 16) == 0 ? ' ' : '?';
        for (int g = 1; g < 256 && c == '?'; ++g)
            if (std::memcmp(font.glyph(static_cast<uint8_t>(g)), bits, 16) == 0) {
                c = static_cast<char>(g);
                break;
            }
        text += c;
    }
    return text;
}

struct Ended {
    bool exited = false;
    int status = -1;  // exit status, or the signal
    bool signalled = false;
};

class MonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kestra::testsupport::scratch_dir("kestra_monitor_");
        std::ofstream(dir_ / "KESTRA.INI") << "[title]\nEnd to end\n";
        std::ofstream(dir_ / "kestra.dat") << "";
    }
    void TearDown() override {
        for (pid_t pid : {monitor_, pagersim_}) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Starts pagersim on a pseudo-terminal with one message file; returns
    // the device the monitor is to open.
    std::string start_pagersim(const std::string& messages, int start_delay_ms) {
        std::ofstream(dir_ / "messages.txt", std::ios::binary) << messages;
        int out[2];
        if (pipe(out) != 0) return "";
        pagersim_ = fork();
        if (pagersim_ == 0) {
            dup2(out[1], 1);
            const std::string program = std::string(KESTRA_BINARY_DIR) + "/tools/pagersim/pagersim";
            const std::string delay = std::to_string(start_delay_ms);
            const std::string file = (dir_ / "messages.txt").string();
            execl(program.c_str(), program.c_str(), "--pty", "--start-delay", delay.c_str(),
                  "--linger", "60000", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string banner;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') banner += c;
        close(out[0]);
        const std::string prefix = "pagersim: pager on ";
        if (banner.compare(0, prefix.size(), prefix) != 0) return "";
        return banner.substr(prefix.size());
    }

    // Starts the monitor in the scratch folder with a key script, its clock
    // at 2026-12-30 12:40:00 GMT and COM1 on `device`.
    void start_monitor(const std::string& keys, const std::string& device,
                       const std::vector<std::string>& args) {
        std::ofstream(dir_ / "keys.txt") << keys;
        monitor_ = fork();
        if (monitor_ == 0) {
            signal(SIGHUP, SIG_DFL);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            if (!freopen((dir_ / ".stdout").c_str(), "w", stdout) ||
                !freopen((dir_ / ".stderr").c_str(), "w", stderr))
                _exit(126);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            setenv("TZ", "UTC", 1);
            setenv("KESTRA_HEADLESS", "keys.txt", 1);
            setenv("KESTRA_CLOCK", "2026-12-30T12:40:00Z", 1);
            setenv("KESTRA_TRACE_EXIT_STEPS", "1", 1);
            setenv("KESTRA_RUNTIME_DIR", dir_.c_str(), 1);
            setenv("KESTRA_COM1", device.empty() ? (dir_ / "no-com1").c_str() : device.c_str(), 1);
            setenv("KESTRA_COM2", (dir_ / "no-com2").c_str(), 1);
            const std::string program = std::string(KESTRA_BINARY_DIR) + "/app/kestra";
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }

    // Waits (at most 60 s) for the monitor to end.
    Ended wait_monitor() {
        Ended e;
        int wstatus = 0;
        for (int i = 0; i < 6000; ++i) {
            if (waitpid(monitor_, &wstatus, WNOHANG) == monitor_) {
                monitor_ = -1;
                e.exited = WIFEXITED(wstatus);
                e.signalled = WIFSIGNALED(wstatus);
                e.status = e.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
                return e;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return e;
    }

    bool screen_up() {
        return eventually([&] { return fs::exists(dir_ / "up.png"); });
    }

    fs::path dir_;
    pid_t monitor_ = -1;
    pid_t pagersim_ = -1;
};

// A message from the pager appears in the list at once and is written to
// the data file; Quit with "y" ends the monitor with status 0.
TEST_F(MonitorTest, FollowsThePagerAndQuits) {
    const std::string device = start_pagersim(kestra::testing::full_event() + "\r\n", 1500);
    ASSERT_FALSE(device.empty());
    start_monitor("<snap before.png><wait 4500><snap after.png>q<wait 700><snap quit.png>y", device,
                  {});
    const Ended e = wait_monitor();
    ASSERT_TRUE(e.exited) << slurp(dir_ / ".stderr");
    EXPECT_EQ(e.status, 0) << slurp(dir_ / ".stdout");

    const std::string data = slurp(dir_ / "kestra.dat");
    EXPECT_NE(data.find("E 12345678CI1 2026/12/30 12:34:56.7"), std::string::npos) << data;

    kestra::Surface before, after, quit;
    ASSERT_TRUE(kestra::read_png((dir_ / "before.png").string(), before));
    ASSERT_TRUE(kestra::read_png((dir_ / "after.png").string(), after));
    ASSERT_TRUE(kestra::read_png((dir_ / "quit.png").string(), quit));
    // Before the message: the empty list and the pager OK (the port opened).
    EXPECT_EQ(snapshot_cells(before, 3, 65, 15, 0), " <end of list> ");
    EXPECT_EQ(snapshot_cells(before, 30, 51, 2, 8), "OK");
    // After it: the new quake on row 1 under the cursor bar (colour 3 over
    // colour 0), selected and shown in the detail panel.
    EXPECT_EQ(snapshot_cells(after, 3, 65, 11, 3), "12/30 12:34");
    EXPECT_EQ(snapshot_cells(after, 4, 65, 15, 0), " <end of list> ");
    EXPECT_EQ(snapshot_cells(after, 28, 8, 15, 0), "12:34:56 pm UTC");
    // The clock runs from the start time given.
    EXPECT_EQ(snapshot_cells(after, 30, 65, 7, 8), "12:40:0");
    // The question box in the middle of the screen.
    EXPECT_EQ(snapshot_cells(quit, 15, 22, 37, 0), " Quit KESTRA and return to DOS (y/n)?");

    const std::string err = slurp(dir_ / ".stderr");
    EXPECT_NE(err.find("exit step: restore_video\nexit step: restore_text_screen\n"),
              std::string::npos)
        << err;
}

struct EndCase {
    const char* name;
    int signal_number;
    bool exited;
    int status;  // exit status or signal
};
std::ostream& operator<<(std::ostream& o, const EndCase& c) {
    return o << c.name;
}

class MonitorEnds : public MonitorTest, public ::testing::WithParamInterface<EndCase> {};

// Ctrl-C (SIGINT) is a break: status 3 at the next pass; SIGTERM ends the
// program by that signal.  Both run every exit step.
TEST_P(MonitorEnds, ThroughTheExitSteps) {
    start_monitor("<snap up.png>", "", {"/NOC"});
    ASSERT_TRUE(screen_up());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(monitor_, GetParam().signal_number);
    const Ended e = wait_monitor();
    EXPECT_EQ(e.exited, GetParam().exited);
    EXPECT_EQ(e.status, GetParam().status);
    const std::string err = slurp(dir_ / ".stderr");
    EXPECT_NE(err.find("exit step: restore_video\nexit step: restore_text_screen\n"
                       "exit step: release_quake_list\nexit step: restore_break_handlers\n"),
              std::string::npos)
        << err;
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorEnds,
                         ::testing::Values(EndCase{"CtrlC", SIGINT, true, 3},
                                           EndCase{"Terminate", SIGTERM, false, SIGTERM}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Ctrl-C typed in the window (the key script's break) while the Quit
// question is open ends the program with status 3 once the box is closed.
TEST_F(MonitorTest, BreakInAQuestionEndsWithStatusThree) {
    start_monitor("q<wait 500><Break>", "", {"/NOC"});
    const Ended e = wait_monitor();
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, 3);
}

// An invalid map view: the message after the screen is closed, status 4.
TEST_F(MonitorTest, InvalidMapViewEndsWithStatusFour) {
    std::ofstream(dir_ / "KESTRA.INI") << "[mapview]\ntoplatitude 10\nbottomlatitude 10\n";
    start_monitor("", "", {"/NOC"});
    const Ended e = wait_monitor();
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, 4) << slurp(dir_ / ".stdout");
    const std::string out = slurp(dir_ / ".stdout");
    EXPECT_NE(out.find("error: invalid map view parameters: program terminated.\n"),
              std::string::npos)
        << out;
}

}  // namespace

namespace {

// The real window under a virtual X server: the monitor opens it, the keys
// typed into it reach the main loop (Quit, then "y" to the question), and
// the program ends with status 0 through every exit step.
TEST_F(MonitorTest, RealWindowUnderXvfbQuitsOnQAndY) {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    kestra::testsupport::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << why;
    const std::string program = std::string(KESTRA_BINARY_DIR) + "/app/kestra";
    // The X and SDL libraries keep allocations to the end of the process;
    // the leak checker is not asked about them.
    const std::string script =
        "cd '" + dir_.string() + "' && DISPLAY=" + x.name() +
        " KESTRA_TRACE_EXIT_STEPS=1 KESTRA_RUNTIME_DIR=. KESTRA_COM1=./none "
        "LSAN_OPTIONS=detect_leaks=0 timeout 120 sh -c '"
        "\"" +
        program +
        "\" /NOC >.stdout 2>.stderr & pid=$!; w=; i=0; "
        "while [ -z \"$w\" ] && [ $i -lt 600 ]; do "
        "w=$(xdotool search --name KESTRA 2>/dev/null | head -1); i=$((i+1)); sleep 0.1; done; "
        "[ -n \"$w\" ] || exit 99; sleep 1; xdotool windowfocus --sync $w key q; sleep 1; "
        "xdotool key y; wait $pid' >/dev/null 2>&1";
    const int raw = std::system(script.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << slurp(dir_ / ".stderr");
    const std::string err = slurp(dir_ / ".stderr");
    EXPECT_NE(err.find("exit step: restore_video\nexit step: restore_text_screen\n"),
              std::string::npos)
        << err;
}

}  // namespace
