/*
 * Opens regular files read-only and remembers which file was opened, so that a holder can later
 * tell whether a path still leads to it. Both ways of opening, as a stream or as a ReadOnlyFile,
 * pass through one check made on the open descriptor rather than on the name. For a ReadOnlyFile,
 * the data from that check becomes the size and identity that unchanged_at() later compares with a
 * fresh look at the path.
 */
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kestra {

namespace {

// A descriptor open for reading on a regular file, or -1.  Non-blocking
// while it is looked at, so that a FIFO or a device under the name cannot
// hold the caller; they are refused.
int open_regular(const std::string& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // If the flags cannot be read the descriptor is still returned, merely left non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

// Looks at the name only and opens nothing. Links are followed, and a failing stat also gives the
// empty string, so empty does not prove that the file can be opened.
std::string not_a_regular_file(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "Is a directory";
    if (S_ISFIFO(st.st_mode)) return "Is a named pipe (FIFO), not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "Is a device, not a regular file";
    if (S_ISSOCK(st.st_mode)) return "Is a socket, not a regular file";
    return "Is not a regular file";
}

std::FILE* open_regular_file(const std::string& path) {
    struct stat st;
    const int fd = open_regular(path, st);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "r");
    // A failed fdopen leaves the descriptor with us; after success, closing the stream closes it.
    if (!f) ::close(fd);
    return f;
}

ReadOnlyFile::~ReadOnlyFile() {
    close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept {
    *this = std::move(other);
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    // Without this test a self-move would close the file it is meant to keep.
    if (this == &other) return *this;
    close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    device_ = other.device_;
    inode_ = other.inode_;
    changed_s_ = other.changed_s_;
    changed_ns_ = other.changed_ns_;
    return *this;
}

bool ReadOnlyFile::open(const std::string& path) {
    close();
    struct stat st;
    const int fd = open_regular(path, st);
    if (fd < 0) return false;
    fd_ = fd;
    size_ = static_cast<int64_t>(st.st_size);
    device_ = static_cast<uint64_t>(st.st_dev);
    inode_ = static_cast<uint64_t>(st.st_ino);
    changed_s_ = static_cast<int64_t>(st.st_mtim.tv_sec);
    changed_ns_ = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return true;
}

void ReadOnlyFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool ReadOnlyFile::read_at(int64_t offset, void* out, size_t n) const {
    if (fd_ < 0 || offset < 0) return false;
    char* p = static_cast<char*>(out);
    while (n > 0) {
        ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of file before n bytes: the call fails, though the bytes read so far are already in
        // the buffer.
        if (got == 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// Device and inode catch a new file renamed over the path; size and modification time, down to the
// nanosecond field, catch a rewrite in place.
bool ReadOnlyFile::unchanged_at(const std::string& path) const {
    if (fd_ < 0) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return static_cast<uint64_t>(st.st_dev) == device_ &&
           static_cast<uint64_t>(st.st_ino) == inode_ &&
           static_cast<int64_t>(st.st_size) == size_ &&
           static_cast<int64_t>(st.st_mtim.tv_sec) == changed_s_ &&
           static_cast<int64_t>(st.st_mtim.tv_nsec) == changed_ns_;
}

}  // namespace kestra
