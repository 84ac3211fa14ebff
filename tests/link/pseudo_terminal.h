// Test helpers: a pseudo-terminal standing in for the pager's serial line,
// a private runtime directory, and rxbuffer run as a child process.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kestra::testing {

// The pager's end is the master; the slave is the device the programs open.
// The test keeps the slave open too (without reading it), so the line stays
// up while the programs open and close it.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const char* name = ::ptsname(master_);
        if (!name) return;
        name_ = name;
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (slave_ >= 0 && ::tcgetattr(slave_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave_, TCSANOW, &t);
        }
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return slave_ >= 0; }
    const std::string& name() const { return name_; }
    int slave() const { return slave_; }
    int master() const { return master_; }

    void write(const std::string& data) const {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(master_, data.data() + done, data.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    // Characters sent by the pager and not yet read by anybody.
    int unread() const {
        int n = 0;
        ::ioctl(slave_, FIONREAD, &n);
        return n;
    }
    termios settings() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

// Waits (without a time limit the test depends on) until `done` holds;
// gives up after a generous 20 seconds so a broken build fails rather than
// hangs.
template <typename F>
bool eventually(F done) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A forked child that is killed and reaped at the end of the scope unless
// the test has already waited for it, so a failing assertion leaves no
// process behind.
class ChildGuard {
  public:
    explicit ChildGuard(pid_t pid) : pid_(pid) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The test has reaped it itself.
    void release() { pid_ = -1; }

  private:
    pid_t pid_;
};

// A fresh private directory, removed at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestra-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data())) path_ = buffer.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline std::string rxbuffer_program() {
    return std::string(KESTRA_BINARY_DIR) + "/resident/rxbuffer";
}

// A program run to its end: exit status and standard output.
struct RunResult {
    int status = -1;
    std::string output;
};

inline RunResult run_program(const std::vector<std::string>& args) {
    RunResult result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

// rxbuffer in the foreground as a child; stopped (and reaped) at the end.
class ResidentProcess {
  public:
    // Starts it and waits for "Pager buffer installed."; false when it
    // ended instead (its output is in output()).
    bool start(const std::vector<std::string>& extra = {}) {
        stop();
        output_.clear();
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            std::vector<std::string> args = {rxbuffer_program(), "--foreground"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        while (output_.find("Pager buffer installed.\n") == std::string::npos) {
            char buffer[256];
            ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    ~ResidentProcess() { stop(); }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int wstatus = 0;
            ::waitpid(pid_, &wstatus, 0);
            pid_ = -1;
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    // Waits for it to end by itself; its exit status.
    int wait() {
        int wstatus = 0;
        if (pid_ > 0) ::waitpid(pid_, &wstatus, 0);
        pid_ = -1;
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// Points COM1 and COM2 and the service's directory at test resources.
inline void use_devices(const std::string& com1, const std::string& com2,
                        const std::string& runtime_dir) {
    ::setenv("KESTRA_COM1", com1.c_str(), 1);
    ::setenv("KESTRA_COM2", com2.c_str(), 1);
    ::setenv("KESTRA_RUNTIME_DIR", runtime_dir.c_str(), 1);
}

}  // namespace kestra::testing
