#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/files.h"

namespace kestra {

namespace {

// The file a name stands for: a symbolic link is followed (also when what
// it points to does not exist yet), so the file it points to is the one
// replaced and the link itself stays.
std::string file_behind(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path p(name);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        fs::path link = fs::read_symlink(p, ec);
        if (ec) break;
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    return p.string();
}

// The temporary file a signal removes: a fixed buffer, so that the handler
// touches nothing but it and the flag.
// One per process: the temporary file a signal handler removes when the
// process ends before the file has replaced its target.
struct SignalTemporary {
    char name[4096];
    volatile std::sig_atomic_t set = 0;
};
SignalTemporary g_signal_temp;

void track_for_signals(const std::string& temp) {
    g_signal_temp.set = 0;
    if (temp.empty() || temp.size() >= sizeof g_signal_temp.name) return;
    std::memcpy(g_signal_temp.name, temp.c_str(), temp.size() + 1);
    g_signal_temp.set = 1;
}

void untrack_for_signals(const std::string& temp) {
    if (g_signal_temp.set && temp == g_signal_temp.name) g_signal_temp.set = 0;
}

extern "C" void remove_temporary_and_end(int signal_number) {
    if (g_signal_temp.set) ::unlink(g_signal_temp.name);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Holds SIGINT, SIGTERM and SIGHUP back for a scope; they are delivered
// when it ends.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_;
};

}  // namespace

void remove_temporary_file_on_signals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = remove_temporary_and_end;
        sigemptyset(&act.sa_mask);
        ::sigaction(s, &act, nullptr);
    }
}

void fail_writes_past_file_size_limit() {
#ifdef SIGXFSZ
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

ReplacementFile::~ReplacementFile() {
    abandon();
}

bool ReplacementFile::open(const std::string& target) {
    abandon();
    if (target.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string real = file_behind(target);
    struct stat old;
    bool replacing = ::stat(real.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int n = 0; n < 100; ++n) {
        std::string temp = real + ".new" + (n ? std::to_string(n) : std::string());
        // The end signals wait while the file is made and named for their
        // handler, so no signal can come between the two and leave it behind.
        SignalsHeld held;
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        track_for_signals(temp);
        if (replacing) {
            // The new contents keep the old file's owner (where we may give
            // it) and permissions, as an overwrite in place would.
            [[maybe_unused]] int owned = ::fchown(fd, old.st_uid, old.st_gid);
            [[maybe_unused]] int kept = ::fchmod(fd, old.st_mode & 0777);
        }
        std::FILE* f = ::fdopen(fd, "w+b");
        if (!f) {
            int e = errno;
            ::close(fd);
            remove_file(temp);
            untrack_for_signals(temp);
            errno = e;
            return false;
        }
        target_ = real;
        temp_ = temp;
        file_ = f;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool ReplacementFile::commit() {
    if (!file_) {
        errno = EBADF;
        return false;
    }
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    int e = errno;
    if (ok && ::fsync(fileno(file_)) != 0) {
        ok = false;
        e = errno;
    }
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        e = errno;
    }
    file_ = nullptr;
    if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        untrack_for_signals(temp_);
        remove_file(temp_);
        temp_.clear();
        errno = e ? e : EIO;
        return false;
    }
    untrack_for_signals(temp_);
    temp_.clear();
    sync_folder_of(target_);
    return true;
}

void ReplacementFile::abandon() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        untrack_for_signals(temp_);
        remove_file(temp_);
        temp_.clear();
    }
}

}  // namespace kestra
