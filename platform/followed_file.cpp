/*
 * Reads a growing file from a remembered offset and waits for changes to it. FollowedFile keeps
 * the device and inode seen at opening, and replaced() compares them with what the path names now.
 * FileChangeWait uses inotify on Linux, watching both the folder and the file, and elsewhere just
 * sleeps. The two classes share no state: a caller waits, reads what is new, and opens the file
 * again once replaced() says so.
 */
#include "platform/followed_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace kestra {

FollowedFile::~FollowedFile() {
    close();
}

bool FollowedFile::open(const std::string& path) {
    close();
    path_ = path;
    // Non-blocking while it is looked at, so that a FIFO or a device under
    // the name cannot hold the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Set only after the checks have passed, so a refused file leaves is_open() false.
    fd_ = fd;
    offset_ = 0;
    size_ = static_cast<int64_t>(st.st_size);
    device_ = static_cast<uint64_t>(st.st_dev);
    inode_ = static_cast<uint64_t>(st.st_ino);
    error_.clear();
    return true;
}

void FollowedFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    offset_ = 0;
}

long FollowedFile::read_more(char* out, size_t n) {
    if (fd_ < 0) return -1;
    for (;;) {
        // pread takes its position from offset_ and leaves the descriptor's own alone. At the end
        // of the file it returns 0, so a later call picks up whatever was appended since.
        const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset_));
        if (got >= 0) {
            offset_ += got;
            return static_cast<long>(got);
        }
        if (errno == EINTR) continue;
        error_ = std::strerror(errno);
        return -1;
    }
}

bool FollowedFile::replaced() const {
    if (fd_ < 0) return true;
    struct stat by_name;
    if (::stat(path_.c_str(), &by_name) != 0) return true;
    if (static_cast<uint64_t>(by_name.st_dev) != device_ ||
        static_cast<uint64_t>(by_name.st_ino) != inode_) {
        return true;
    }
    // With 500 bytes read, a size of 300 means a rewrite, while a size of exactly 500 only means
    // nothing new.
    return static_cast<int64_t>(by_name.st_size) < offset_;
}

FileChangeWait::~FileChangeWait() {
    stop();
}

#ifdef __linux__

namespace {
constexpr uint32_t kFolderEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE;
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
}  // namespace

bool FileChangeWait::start(const std::string& path) {
    stop();
    path_ = path;
    const size_t slash = path.find_last_of('/');
    // "log" gives ".", "/log" gives "/" and "/a/b/log" gives "/a/b".
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    // The folder tells of the name given to another file; the file itself
    // (through a symbolic link too) of appends to it.
    folder_watch_ = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
    watch_file();
    // One watch is enough to go on: the file may not exist yet, or its folder may not be
    // watchable.
    if (folder_watch_ < 0 && file_watch_ < 0) {
        stop();
        return false;
    }
    return true;
}

void FileChangeWait::watch_file() {
    // Removing a watch queues IN_IGNORED for the old descriptor. As file_watch_ has been given a
    // new value by the time that is read, the event is passed over.
    if (file_watch_ >= 0) ::inotify_rm_watch(fd_, file_watch_);
    file_watch_ = ::inotify_add_watch(fd_, path_.c_str(), kFileEvents);
}

void FileChangeWait::stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    folder_watch_ = -1;
    file_watch_ = -1;
}

bool FileChangeWait::wait(int64_t max_ms) {
    if (fd_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(max_ms < 0 ? 0 : max_ms));
        return false;
    }
    // The file could not be watched earlier, perhaps because it did not exist, so each wait tries
    // again.
    if (file_watch_ < 0) watch_file();
    struct pollfd p {};
    p.fd = fd_;
    p.events = POLLIN;
    const int ready = ::poll(&p, 1, static_cast<int>(max_ms < 0 ? 0 : max_ms));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    bool changed = false;
    bool renamed = false;
    alignas(struct inotify_event) char buffer[8192];
    // Reads until the non-blocking descriptor has nothing left, so that old events do not end the
    // next poll at once.
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buffer + at);
            // Events vary in length: the fixed header is followed by len bytes of name, padding
            // included.
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
            // Events were lost, so a change is assumed. This is tested first because an overflow
            // event carries descriptor -1, which is also the value of an unset file_watch_.
            if (ev->mask & IN_Q_OVERFLOW) {
                changed = true;
            } else if (ev->wd == file_watch_) {
                changed = true;
                if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) renamed = true;
            } else if (ev->wd == folder_watch_ && ev->len > 0 && name_ == ev->name) {
                changed = true;
                if (ev->mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE))
                    renamed = true;
            }
        }
    }
    // The name may name a new file now: watch that one.
    if (renamed) watch_file();
    return changed;
}

#else

// Returning false tells the caller that wait() will only sleep and that it must look for changes
// itself.
bool FileChangeWait::start(const std::string& path) {
    path_ = path;
    return false;
}
void FileChangeWait::watch_file() {}
void FileChangeWait::stop() {}
bool FileChangeWait::wait(int64_t max_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(max_ms < 0 ? 0 : max_ms));
    return false;
}

#endif

}  // namespace kestra
