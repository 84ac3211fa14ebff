// A real window in tests: an Xvfb server on a display it picks itself, and
// what SDL's disk audio driver recorded of the alarm.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace kestra::testsupport {

// How long the server may take to come up at most (a loaded machine,
// parallel test jobs under the sanitizers, can be slow).
constexpr auto kDisplayPatience = std::chrono::seconds(60);

// An Xvfb server on a display number it picks itself (-displayfd: it writes
// the number once it accepts connections, so parallel runs never race for
// a number and nothing polls for a socket), ended with the test.
class VirtualDisplay {
  public:
    // False only when the server could not start (it exited, or cannot be
    // run); a server that is slow to come up is waited for.  `screen` is
    // Xvfb's WIDTHxHEIGHTxDEPTH.
    bool start(std::string* why, const char* screen = "1024x768x24") {
        int fds[2];
        if (pipe(fds) != 0) return fail(why, "no pipe");
        const int top = descriptor_top();
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return fail(why, "no fork");
        }
        if (pid == 0) {
            // The display's pipe as descriptor 3, nothing else of ours.
            if (fds[1] != 3) {
                dup2(fds[1], 3);
                close(fds[1]);
            }
            close_descriptors_from(4, top);
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            const std::string fd = "3";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pid_ = pid;
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + kDisplayPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            const int r = poll(&p, 1, 100);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) continue;
            char c = 0;
            const ssize_t n = read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the server ended without a display
            if (c == '\n') {
                close(fds[0]);
                name_ = ":" + number;
                return true;
            }
            number += c;
        }
        close(fds[0]);
        const bool timed_out = std::chrono::steady_clock::now() >= deadline;
        stop();
        if (timed_out) {
            timed_out_ = true;
            return fail(why, "Xvfb did not report a display in time");
        }
        return fail(why, "Xvfb exited without opening a display");
    }
    bool timed_out() const { return timed_out_; }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    ~VirtualDisplay() { stop(); }
    const std::string& name() const { return name_; }

  private:
    static bool fail(std::string* why, const char* text) {
        if (why) *why = text;
        return false;
    }
    pid_t pid_ = -1;
    std::string name_;
    bool timed_out_ = false;
};

// Runs of the alarm's first tone (divisor 800, about 1491 Hz) in a raw
// recording of signed 16-bit mono samples at 44,100 Hz: stretches of at
// least 40 ms whose sign changes come at that tone's half period.
inline int alarm_tones(const std::string& raw) {
    const size_t n = raw.size() / 2;
    std::vector<int16_t> s(n);
    std::memcpy(s.data(), raw.data(), n * 2);
    const double half_period = 44100.0 / (1193182.0 / 800) / 2;  // 14.8 samples
    auto sign = [](int16_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    int tones = 0;
    size_t run_start = 0, last_change = 0;
    bool in_run = false;
    auto close_run = [&] {
        if (in_run && last_change - run_start >= 44100 * 40 / 1000) ++tones;
        in_run = false;
    };
    for (size_t i = 1; i < n; ++i) {
        if (sign(s[i]) == sign(s[i - 1])) continue;
        const double gap = static_cast<double>(i - last_change);
        const bool fits =
            sign(s[i]) != 0 && sign(s[i - 1]) != 0 && std::fabs(gap - half_period) <= 1.5;
        if (fits && !in_run) {
            in_run = true;
            run_start = last_change;
        } else if (!fits) {
            close_run();
        }
        last_change = i;
    }
    close_run();
    return tones;
}

}  // namespace kestra::testsupport
