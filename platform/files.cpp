#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

namespace kestra {

namespace {

FileFaultHook g_fault = nullptr;
void* g_fault_user = nullptr;

// True when the hook makes this step fail (errno set).
bool faulted(FileStep step, const std::string& path) {
    if (!g_fault) return false;
    int err = g_fault(g_fault_user, step, path);
    if (err == 0) return false;
    errno = err;
    return true;
}

bool write_all(int fd, const char* data, size_t size, const std::string& path) {
    while (size > 0) {
        if (faulted(FileStep::kWrite, path)) return false;
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// What the last append left: the file (device and inode), its size after
// the append, its last byte and a time after the write.  A file found just
// so at the next append, and last changed no later than that time, still
// ends with that byte, which then need not be read back.
struct LastAppend {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    char last = '\n';
    struct timespec after = {};
};
LastAppend g_last_append;

bool not_later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

// Whether the file's last byte is known from the last append.
bool last_byte_known(const std::string& path, const struct stat& st) {
    const LastAppend& k = g_last_append;
    return k.size == st.st_size && k.inode == st.st_ino && k.device == st.st_dev &&
           not_later(st.st_mtim, k.after) && k.path == path;
}

std::string folder_of(const std::string& path) {
    std::filesystem::path p(path);
    std::filesystem::path parent = p.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

void set_file_fault_hook(FileFaultHook hook, void* user) {
    g_fault = hook;
    g_fault_user = user;
}

namespace {

// The one append of both: a new file gets `header` first; with
// `start_line`, a file that ends inside a line gets a line feed first.
bool append_once(const std::string& path, std::string_view header, std::string_view data,
                 bool start_line) {
    if (faulted(FileStep::kOpen, path)) return false;
    // The file nearly always exists: it is opened as it is, and created
    // (exclusively, so that a file made meanwhile by another writer is not
    // taken for a new one) only when it is not there.
    bool created = false;
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = true;
        } else if (errno == EEXIST) {
            fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        }
    }
    if (fd < 0) return false;
    off_t old_size = 0;
    // A file cut short or edited by hand may end inside a line; the new
    // text then starts a line of its own instead of being glued onto it.
    bool open_line = false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return false;
    }
    if (!created) old_size = st.st_size;
    if (!created && start_line) {
        char last = '\n';
        if (st.st_size > 0 && last_byte_known(path, st)) {
            last = g_last_append.last;
        } else if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) {
            int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        open_line = last != '\n';
    }
    std::string whole;
    std::string_view out = data;
    if ((created && !header.empty()) || open_line) {
        whole.reserve(header.size() + data.size() + 1);
        if (created) whole.append(header);
        if (open_line) whole.push_back('\n');
        whole.append(data);
        out = whole;
    }
    if (start_line) g_last_append.size = -1;
    bool ok = write_all(fd, out.data(), out.size(), path);
    if (!ok) {
        int e = errno;
        // Never leave part of a line behind: the next append would join it.
        if (created) {
            ::close(fd);
            ::unlink(path.c_str());
        } else {
            if (!faulted(FileStep::kTruncate, path)) {
                [[maybe_unused]] int r = ::ftruncate(fd, old_size);
            }
            ::close(fd);
        }
        errno = e;
        return false;
    }
    if (start_line && !out.empty() && ::clock_gettime(CLOCK_REALTIME, &g_last_append.after) == 0) {
        g_last_append.path = path;
        g_last_append.device = st.st_dev;
        g_last_append.inode = st.st_ino;
        g_last_append.size = old_size + static_cast<off_t>(out.size());
        g_last_append.last = out.back();
    }
    if (faulted(FileStep::kClose, path)) {
        ::close(fd);
        return false;
    }
    return ::close(fd) == 0;
}

}  // namespace

bool append_whole(const std::string& path, std::string_view header, std::string_view data) {
    return append_once(path, header, data, true);
}

bool append_record(const std::string& path, std::string_view data) {
    return append_once(path, {}, data, false);
}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool NewFile::open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failed_ = false;
    written_ = 0;
    buffer_.clear();
    path_ = path;
    if (faulted(FileStep::kOpen, path)) return false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

bool NewFile::flush_buffer() {
    if (failed_ || fd_ < 0) return false;
    if (buffer_.empty()) return true;
    if (!write_all(fd_, buffer_.data(), buffer_.size(), path_)) {
        failed_ = true;
        return false;
    }
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool NewFile::write(std::string_view data) {
    if (failed_ || fd_ < 0) return false;
    buffer_.append(data);
    if (buffer_.size() >= 65536) return flush_buffer();
    return true;
}

bool NewFile::finish() {
    if (fd_ < 0) return false;
    bool ok = flush_buffer();
    if (ok) {
        if (faulted(FileStep::kSync, path_) || ::fsync(fd_) != 0) ok = false;
    }
    int e = errno;
    bool close_fault = faulted(FileStep::kClose, path_);
    if (::close(fd_) != 0 || close_fault) ok = false;
    fd_ = -1;
    if (!ok) {
        failed_ = true;
        errno = e;
    }
    return ok;
}

void NewFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failed_ = true;
    buffer_.clear();
    if (!path_.empty()) remove_file(path_);
}

bool sync_folder_of(const std::string& path) {
    std::string folder = folder_of(path);
    if (faulted(FileStep::kSyncFolder, folder)) return false;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool replace_file(const std::string& from, const std::string& to) {
    if (faulted(FileStep::kRename, to)) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    return sync_folder_of(to);
}

bool remove_file(const std::string& path) {
    if (faulted(FileStep::kRemove, path)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace kestra
