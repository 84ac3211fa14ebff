#include "platform/line_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kestra {

int line_bits_per_character(const SerialLine& line) {
    const int parity = line.parity == 'N' ? 0 : 1;
    return 1 + line.data_bits + parity + (line.stop_bits == 2 ? 2 : 1);
}

namespace {

double pace_of(const SerialLine& line) {
    const int32_t baud = line.baud > 0 ? line.baud : 1200;
    return 1e9 * line_bits_per_character(line) / baud;
}

}  // namespace

LineWriter::~LineWriter() {
    close();
}

bool LineWriter::open_device(const std::string& path, const SerialLine& line, std::string& error) {
    close();
    if (!serial_open(port_, path, &error, false)) return false;
    if (!serial_set_line(port_, line)) {
        error = path + ": cannot set " + std::to_string(line.baud) + " baud";
        serial_close(port_);
        return false;
    }
    fd_ = port_.fd;
    // Writes block until the line takes them.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    character_ns_ = pace_of(line);
    return true;
}

bool LineWriter::open_pty(const SerialLine& line, std::string& name, std::string& error,
                          bool hold_far_end) {
    close();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char* far_name = nullptr;
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        !(far_name = ::ptsname(master))) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0) ::close(master);
        return false;
    }
    name = far_name;
    const int far_end = ::open(far_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (far_end < 0 || ::tcgetattr(far_end, &t) != 0) {
        error = "cannot open " + name + ": " + std::strerror(errno);
        if (far_end >= 0) ::close(far_end);
        ::close(master);
        return false;
    }
    // Raw (no echo, no line editing); the setting stays with the line
    // while this end is open, also when the far end is closed again.
    ::cfmakeraw(&t);
    ::tcsetattr(far_end, TCSANOW, &t);
    // Writes that the line does not take now (a reader that reads nothing)
    // wait in write_paced, where a stop is seen.
    const int flags = ::fcntl(master, F_GETFL);
    if (flags >= 0) ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    fd_ = master;
    pty_ = true;
    far_name_ = name;
    if (hold_far_end)
        pty_far_ = far_end;
    else
        ::close(far_end);
    character_ns_ = pace_of(line);
    return true;
}

bool LineWriter::reader_present() const {
    if (!pty_ || pty_far_ >= 0) return fd_ >= 0;
    // The near end reports a hang-up while no one has the far end open.
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0) return true;
    return (p.revents & POLLHUP) == 0;
}

bool LineWriter::write_paced(std::string_view text, const std::function<bool()>& stop,
                             std::string& error) {
    if (fd_ < 0) {
        error = "the line is not open";
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    size_t sent = 0;
    while (sent < text.size()) {
        if (stop && stop()) return true;
        const double elapsed =
            std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        const size_t due = std::min(text.size(), static_cast<size_t>(elapsed / character_ns_) + 1);
        if (due > sent) {
            const ssize_t n = ::write(fd_, text.data() + sent, due - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The line's buffer is full: wait for room a quarter of a
                // second at a time, asking `stop` in between.
                // (A line without a reader reports that at once: then the
                // wait is a plain pause.)
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, 250) != 0 && !(p.revents & POLLOUT))
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                continue;
            }
            if (n <= 0) {
                error = std::string("write: ") + (n < 0 ? std::strerror(errno) : "nothing written");
                return false;
            }
            sent += static_cast<size_t>(n);
            continue;
        }
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(static_cast<int64_t>(
                                                  static_cast<double>(sent) * character_ns_)));
    }
    return true;
}

bool LineWriter::wait_until_taken(const std::function<bool()>& stop, int64_t patience_ms,
                                  int* left) {
    if (left) *left = 0;
    if (!pty_ || fd_ < 0) return true;
    // What waits for the reader is counted at the far end.
    int far = pty_far_;
    if (far < 0) far = ::open(far_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (far < 0) {
        if (left) *left = -1;
        return false;
    }
    using Clock = std::chrono::steady_clock;
    int last = -1;
    auto progress = Clock::now();
    bool taken = false;
    int empty_looks = 0;
    while (!(stop && stop())) {
        int waiting = 0;
        if (::ioctl(far, FIONREAD, &waiting) != 0) {
            if (left) *left = -1;
            break;
        }
        // Twice empty, a moment apart: the system may still be passing the
        // last characters on to the reader's side the first time.
        if (waiting == 0 && ++empty_looks == 2) {
            taken = true;
            break;
        }
        if (waiting != 0) empty_looks = 0;
        if (left) *left = waiting;
        if (waiting != last) {
            last = waiting;
            progress = Clock::now();
        } else if (patience_ms != kWaitForEver &&
                   Clock::now() - progress > std::chrono::milliseconds(patience_ms)) {
            break;
        }
        // The next look when a reader that keeps the line's pace would have
        // taken what waits: soon for one message, at most 20 ms apart.
        const double pace_ns = std::max(character_ns_, 1e5);
        const int64_t look_ns = std::clamp<int64_t>(
            static_cast<int64_t>(pace_ns * std::max(waiting, 1)), 1000000, 20000000);
        std::this_thread::sleep_for(std::chrono::nanoseconds(look_ns));
    }
    if (far != pty_far_) ::close(far);
    return taken;
}

void LineWriter::close() {
    if (pty_) {
        if (pty_far_ >= 0) ::close(pty_far_);
        if (fd_ >= 0) ::close(fd_);
        pty_far_ = -1;
        fd_ = -1;
        pty_ = false;
        return;
    }
    if (fd_ >= 0) {
        ::tcdrain(fd_);
        serial_close(port_);
        fd_ = -1;
    }
}

}  // namespace kestra
