// An Xvfb server on a display number it picks itself (-displayfd: it writes
// the number once it accepts connections, so parallel runs never race for
// a number and nothing polls for a socket), ended with the test.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace kestra::testsupport {

class VirtualDisplay {
  public:
    // How long a slow server (a loaded machine) is waited for at most.
    static constexpr std::chrono::seconds kPatience{60};

    // False only when the server could not start (it exited, or cannot be
    // run, or did not report a display within the patience); `why` says
    // which.  A server that is slow to come up is waited for.
    bool start(std::string* why = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) return fail(why, "no pipe");
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return fail(why, "no fork");
        }
        if (pid == 0) {
            close(fds[0]);
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pid_ = pid;
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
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
    // ":N", for DISPLAY.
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

}  // namespace kestra::testsupport
