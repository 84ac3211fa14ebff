#include "platform/resident_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kestra {

namespace {

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool make_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A directory that exists (made when missing), is really a directory, is
// this user's, and is closed to everybody else.
bool private_directory(const std::string& dir, bool create, std::string* error) {
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        set_error(error, dir + ": " + std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        set_error(error, dir + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        set_error(error, dir + ": not a directory");
        return false;
    }
    if (st.st_uid != ::getuid()) {
        set_error(error, dir + ": belongs to another user");
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        set_error(error, dir + ": open to other users");
        return false;
    }
    return true;
}

}  // namespace

std::string resident_runtime_dir(std::string* error, bool create) {
    std::string dir;
    if (const char* own = std::getenv("KESTRA_RUNTIME_DIR"); own && *own) {
        dir = own;
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        dir = std::string(xdg) + "/kestra";
    } else {
        dir = "/tmp/kestra-" + std::to_string(::getuid());
    }
    // A relative name is taken from the current directory once, here: the
    // service leaves that directory when it goes into the background.
    if (dir.front() != '/') {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
        if (ec) {
            set_error(error, dir + ": " + ec.message());
            return {};
        }
        dir = absolute.lexically_normal().string();
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    }
    // A folder whose socket name would not fit is refused before it is made.
    sockaddr_un probe;
    if (!make_address(resident_socket_path(dir), probe)) {
        set_error(error, resident_socket_path(dir) + ": socket path too long");
        return {};
    }
    if (!private_directory(dir, create, error)) return {};
    return dir;
}

std::string resident_socket_path(const std::string& dir) {
    return dir + "/rxbuffer.sock";
}
std::string resident_lock_path(const std::string& dir) {
    return dir + "/rxbuffer.lock";
}
std::string resident_pid_path(const std::string& dir) {
    return dir + "/rxbuffer.pid";
}

int resident_listen(const std::string& path, std::string* error) {
    sockaddr_un address{};
    if (!make_address(path, address)) {
        set_error(error, path + ": socket path too long");
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        set_error(error, std::string("socket: ") + std::strerror(errno));
        return -1;
    }
    ::unlink(path.c_str());
    mode_t old_mask = ::umask(077);
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int bind_errno = errno;
    ::umask(old_mask);
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        set_error(error, path + ": " + std::strerror(bound != 0 ? bind_errno : errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

int resident_connect_path(const std::string& path) {
    sockaddr_un address{};
    if (!make_address(path, address)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !resident_peer_is_own_user(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool resident_peer_is_own_user(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    return size == sizeof cred && cred.uid == ::getuid();
}

bool resident_send_all(int fd, const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool resident_receive_all(int fd, void* data, size_t length, int timeout_ms) {
    auto* p = static_cast<uint8_t*>(data);
    while (length > 0) {
        pollfd pfd{fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t n = ::recv(fd, p, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace kestra
