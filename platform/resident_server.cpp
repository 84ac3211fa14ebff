/*
 * Runs a single-threaded service that drains a serial device into a store and answers byte
 * requests from local connections. The port moves between three states: being read, handed to a
 * connection, and waiting to be resumed, which reading_ and resume_pending_ tell apart. Handing
 * over drops only the device lock and keeps the descriptor, and resuming depends on winning that
 * lock back. A port and a listening socket must be open before run(), whose loop drives everything
 * else; close() then releases them according to the state the port was left in.
 */
#include "platform/resident_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/resident_socket.h"

namespace kestra {

namespace {

// Poll timeouts in milliseconds: the first paces attempts to regain the lock, the second the fresh
// looks at a line that hung up.
constexpr int kResumeRetryMs = 10;
constexpr int kHungUpRetryMs = 200;

}  // namespace

ResidentServer::~ResidentServer() {
    close();
}

bool ResidentServer::open_port(const std::string& device, const SerialLine& line,
                               std::string* error) {
    if (!serial_open(port_, device, error, true)) return false;
    if (!serial_set_line(port_, line)) {
        if (error) *error = device + ": " + std::strerror(errno);
        serial_close(port_);
        return false;
    }
    ::tcgetattr(port_.fd, &configured_);
    reading_ = true;
    return true;
}

bool ResidentServer::listen(const std::string& socket_path, std::string* error) {
    listen_fd_ = resident_listen(socket_path, error);
    if (listen_fd_ < 0) return false;
    socket_path_ = socket_path;
    return true;
}

void ResidentServer::close() {
    for (auto& c : connections_) ::close(c.fd);
    connections_.clear();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(socket_path_.c_str());
    }
    listen_fd_ = -1;
    // An open port with both flags clear is one that was handed over. Once it has been given back,
    // even if the lock is not yet regained, the other branch applies.
    if (port_.fd >= 0 && !reading_ && !resume_pending_) {
        // A monitor holds the line: its settings stay, and its own close
        // puts back what it found.
        ::close(port_.fd);
        port_ = SerialPort{};
    } else {
        serial_close(port_);  // what the service found at start goes back
    }
    reading_ = false;
}

// Reads until nothing is waiting (EAGAIN), which needs a non-blocking descriptor; a blocking one
// would stall the whole loop here. End of file or another error marks the device as hung up, so
// run() stops polling it for a while instead of spinning.
void ResidentServer::read_device(ResidentStore& store) {
    uint8_t chunk[512];
    for (;;) {
        ssize_t n = ::read(port_.fd, chunk, sizeof chunk);
        if (n > 0) {
            store.store(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) device_hung_up_ = true;
        return;
    }
}

void ResidentServer::stop_reading(ResidentStore& store) {
    // This must come before the lock is dropped: afterwards the monitor may read the same line and
    // take these bytes.
    if (reading_) read_device(store);  // everything already waiting is ours
    reading_ = false;
    resume_pending_ = false;
    ::flock(port_.fd, LOCK_UN);
    port_.locked = false;
}

// Makes one attempt without waiting. On failure resume_pending_ stays set and run() tries again
// after its short timeout. The lock comes first, so the line settings are not changed under a
// monitor that still uses the device.
void ResidentServer::try_resume() {
    if (::flock(port_.fd, LOCK_EX | LOCK_NB) != 0) return;  // the monitor still has it
    port_.locked = true;
    ::tcsetattr(port_.fd, TCSANOW, &configured_);
    if (port_.have_modem) {
        int raise = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(port_.fd, TIOCMBIS, &raise);
    }
    resume_pending_ = false;
    reading_ = true;
    device_hung_up_ = false;
}

// Compares devices rather than path strings, so a link or a second node for the same line matches.
// Character devices are compared by device number, anything else by file system and inode.
bool ResidentServer::same_device(const std::string& path) const {
    struct stat mine {};
    struct stat theirs {};
    if (::fstat(port_.fd, &mine) != 0 || ::stat(path.c_str(), &theirs) != 0) return false;
    if (S_ISCHR(mine.st_mode) && S_ISCHR(theirs.st_mode)) return mine.st_rdev == theirs.st_rdev;
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

uint8_t ResidentServer::take_port(const std::string& path, ResidentStore& store) {
    if (!same_device(path)) return kTakeOtherDevice;
    // Checked before anything is stopped, so a refused request leaves reading as it was.
    for (const auto& c : connections_) {
        if (c.holds_port) return kTakeRefused;  // also when the asker holds it already
    }
    stop_reading(store);
    return kTakeHandedOver;
}

// Called both for an explicit request and for each connection run() drops, hence the early return
// for one that never held the port. Reading restarts here if the lock is already free, otherwise
// from the loop.
void ResidentServer::give_back(Connection& c) {
    if (!c.holds_port) return;
    c.holds_port = false;
    resume_pending_ = true;
    try_resume();
}

// Answers every complete request in the connection's input; false when the
// connection is to be closed.
bool ResidentServer::handle_requests(Connection& c, ResidentStore& store) {
    // Bytes of c.input already answered. Several requests may arrive in one read, and they are
    // handled in order before the consumed part is erased.
    size_t used = 0;
    bool keep = true;
    while (used < c.input.size() && keep) {
        uint8_t op = static_cast<uint8_t>(c.input[used]);
        uint8_t reply[kResidentIdentificationSize] = {};
        size_t reply_length = 0;
        size_t request_length = 1;
        switch (op) {
            case kResidentPresent:
                reply[0] = 0xFF;
                reply_length = 1;
                break;
            case kResidentIdentification:
                std::memcpy(reply, kResidentIdentificationText, kResidentIdentificationSize);
                reply_length = kResidentIdentificationSize;
                break;
            case kResidentCount: {
                // The signed difference travels as two's complement, low byte first: -2 becomes
                // 0xFFFE and is sent as FE FF.
                auto d = static_cast<uint16_t>(store.position_difference());
                reply[0] = static_cast<uint8_t>(d & 0xFF);
                reply[1] = static_cast<uint8_t>(d >> 8);
                reply_length = 2;
                break;
            }
            case kResidentNext: {
                int ch = store.take_next();
                // The second byte separates an empty buffer from any character: 'A' is sent as 41
                // 00, character 255 as FF 00, and empty as FF FF.
                uint16_t v = ch < 0 ? 0xFFFF : static_cast<uint16_t>(ch);
                reply[0] = static_cast<uint8_t>(v & 0xFF);
                reply[1] = static_cast<uint8_t>(v >> 8);
                reply_length = 2;
                break;
            }
            case kResidentTakePort: {
                // op, length (2 bytes, little-endian), the device path
                // The rest of a request split across reads comes later.
                if (c.input.size() - used < 3) {
                    // Only answered requests are dropped; the unfinished one stays at the front
                    // and is parsed again from its operation byte when more input arrives.
                    c.input.erase(0, used);
                    return true;
                }
                size_t n = static_cast<uint8_t>(c.input[used + 1]) |
                           (static_cast<size_t>(static_cast<uint8_t>(c.input[used + 2])) << 8);
                // Bounds what one connection can make the service buffer for a path. The client
                // refuses longer paths before sending.
                if (n > 4096) return false;
                if (c.input.size() - used < 3 + n) {
                    c.input.erase(0, used);
                    return true;
                }
                request_length = 3 + n;
                reply[0] = take_port(c.input.substr(used + 3, n), store);
                if (reply[0] == kTakeHandedOver) c.holds_port = true;
                reply_length = 1;
                break;
            }
            case kResidentGiveBackPort:
                give_back(c);
                reply[0] = 1;
                reply_length = 1;
                break;
            case kResidentRemove:
                removal_requested_ = true;
                reply[0] = 1;
                reply_length = 1;
                // Ends the parsing, but the reply below is still sent before run() closes the
                // connection and leaves its loop.
                keep = false;
                break;
            default:
                break;  // unknown requests change nothing and get no answer
        }
        // An unknown byte counts as a request of length 1, so parsing goes on with the byte after
        // it.
        used += request_length;
        if (reply_length && !resident_send_all(c.fd, reply, reply_length)) return false;
    }
    c.input.erase(0, used);
    return keep;
}

namespace {

sigset_t termination_signals() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    return mask;
}

}  // namespace

void hold_termination_signals() {
    sigset_t mask = termination_signals();
    sigprocmask(SIG_BLOCK, &mask, nullptr);
}

int ResidentServer::run(ResidentStore& store) {
    // A signalfd receives only signals that are blocked; otherwise their default action would end
    // the process before the port is put back.
    hold_termination_signals();
    sigset_t mask = termination_signals();
    int signal_fd = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_fd < 0) return 1;
    // Writing to a connection whose client has gone then fails with an error, which closes that
    // connection, instead of ending the service.
    signal(SIGPIPE, SIG_IGN);

    int status = 0;
    std::vector<pollfd> fds;
    while (!removal_requested_) {
        fds.clear();
        fds.push_back({signal_fd, POLLIN, 0});
        fds.push_back({listen_fd_, POLLIN, 0});
        bool watch_device = reading_ && !device_hung_up_;
        // poll() skips a negative descriptor, so the entry stays in place while the device is not
        // watched and the connections always start at index 3.
        fds.push_back({watch_device ? port_.fd : -1, POLLIN, 0});
        for (const auto& c : connections_) fds.push_back({c.fd, POLLIN, 0});
        int timeout = -1;
        if (resume_pending_)
            timeout = kResumeRetryMs;
        else if (reading_ && device_hung_up_)
            timeout = kHungUpRetryMs;

        int r = ::poll(fds.data(), fds.size(), timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            status = 1;
            break;
        }
        if (resume_pending_) try_resume();
        if (r == 0) {
            // Only a quiet timeout clears the flag, so the next round polls the device again; if
            // it is still hung up, the flag is set once more.
            device_hung_up_ = false;  // look at the line again
            continue;
        }
        if (fds[0].revents) break;  // asked to end
        if (watch_device && fds[2].revents) {
            if (fds[2].revents & POLLIN)
                read_device(store);
            else
                device_hung_up_ = true;
        }
        // Connections, from the back so that closing one keeps the indexes.
        for (size_t i = connections_.size(); i-- > 0;) {
            // Entry 3 + i belongs to connection i as the list stood before poll().
            short ev = fds[3 + i].revents;
            if (!ev) continue;
            Connection& c = connections_[i];
            bool keep = false;
            if (ev & POLLIN) {
                char data[512];
                ssize_t n = ::recv(c.fd, data, sizeof data, 0);
                if (n > 0) {
                    c.input.append(data, static_cast<size_t>(n));
                    keep = handle_requests(c, store);
                } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    keep = true;
                }
            }
            if (!keep) {
                // Also covers a monitor that died holding the port, since its closed socket ends
                // up here.
                give_back(c);
                ::close(c.fd);
                connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Accepted last, because a new connection has no entry in fds until the next round.
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (resident_peer_is_own_user(fd))
                    connections_.push_back({fd, false, {}});
                else
                    ::close(fd);
            }
        }
    }
    ::close(signal_fd);
    // A monitor may still hold the line; its own close puts back what it
    // found, and the service's close puts back what the service found.
    for (auto& c : connections_) c.holds_port = false;
    return status;
}

int detach_into_background() {
    pid_t pid = ::fork();
    // The parent returns here with the child's pid, or -1; only the child goes on to detach.
    if (pid != 0) return pid < 0 ? -1 : static_cast<int>(pid);
    ::setsid();
    if (::chdir("/") != 0) {
        // The working directory is only let go of; staying is harmless.
    }
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        // If a standard stream was closed beforehand, open() may itself have returned 0, 1 or 2,
        // and closing that would undo the redirection.
        if (null_fd > 2) ::close(null_fd);
    }
    return 0;
}

}  // namespace kestra
