#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kestra {

namespace {

// Syncs the directory holding `path`, so the rename itself is durable.
void sync_directory_of(const std::string& path) {
    std::string dir = ".";
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

ReplacementFile::~ReplacementFile() {
    abandon();
}

bool ReplacementFile::open(const std::string& target) {
    abandon();
    if (target.empty()) {
        errno = ENOENT;
        return false;
    }
    for (int n = 0; n < 100; ++n) {
        std::string temp = target + ".new" + (n ? std::to_string(n) : std::string());
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        std::FILE* f = ::fdopen(fd, "w+b");
        if (!f) {
            int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = e;
            return false;
        }
        target_ = target;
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
        ::unlink(temp_.c_str());
        temp_.clear();
        errno = e ? e : EIO;
        return false;
    }
    temp_.clear();
    sync_directory_of(target_);
    return true;
}

void ReplacementFile::abandon() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace kestra
