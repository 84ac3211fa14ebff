// A program started by a test in a working folder of its own, in its own
// process group, its output in files; ended with the test if still running.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kestra::testsupport {

// Asks `condition` every 50 ms until it holds or `limit` has passed; its
// last answer.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The highest descriptor number a child may have been given, found before
// the fork (a bound, so that closing them all stays quick).
inline int descriptor_top() {
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    return open_max < 0 || open_max > 65536 ? 65536 : static_cast<int>(open_max);
}

// In a child between fork and exec: closes every descriptor from `first`
// up to `top`, so that nothing the test holds (a lock, a pipe of ctest's)
// lives on in a program that may outlast it.
inline void close_descriptors_from(int first, int top) {
    for (int fd = first; fd < top; ++fd) ::close(fd);
}

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // argv[0] is the program's path; `env` entries ("NAME=value") are
    // added to the environment.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& cwd, const std::filesystem::path& out,
               const std::filesystem::path& err) {
        const int top = descriptor_top();
        pid_ = ::fork();
        if (pid_ < 0) return false;
        group_ = pid_;
        if (pid_ == 0) {
            ::setpgid(0, 0);
            close_descriptors_from(3, top);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }
    // SIGTERM; the exit status once it has ended (128 + the signal when a
    // signal ended it), or -1 when it had to be killed after `limit`.
    int terminate(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        return wait_exit(limit);
    }
    // The exit status, -1 when it did not end within `limit` (it is then
    // killed).
    int wait_exit(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return -1;
        int status = 0;
        if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void stop() {
        if (pid_ > 0) terminate();
    }
    bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
    pid_t pid() const { return pid_; }
    // The process group it leads (kept after it has been reaped).
    pid_t group() const { return group_; }

  private:
    pid_t pid_ = -1;
    pid_t group_ = -1;
};

// Starts a program that makes a pseudo-terminal for the pager line and
// names it on its standard output ("pagersim: pager on /dev/pts/7"), its
// output in `stem`.out and `stem`.err in `dir`; the line's name, or "" when
// none was named within 10 s.
inline std::string start_line_sender(ChildProcess& sender, const std::vector<std::string>& argv,
                                     const std::filesystem::path& dir, const std::string& stem) {
    const std::filesystem::path out = dir / (stem + ".out");
    // An earlier sender's output must not be taken for this one's.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    if (!sender.start(argv, {}, dir, out, dir / (stem + ".err"))) return "";
    std::string pty;
    eventually(
        [&] {
            std::string text;
            if (FILE* f = std::fopen(out.c_str(), "r")) {
                char buffer[512];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
                std::fclose(f);
            }
            const size_t at = text.find(": pager on ");
            const size_t end = text.find('\n', at);
            if (at == std::string::npos || end == std::string::npos) return false;
            pty = text.substr(at + 11, end - at - 11);
            return true;
        },
        std::chrono::milliseconds(10000));
    return pty;
}

}  // namespace kestra::testsupport
