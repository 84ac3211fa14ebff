/*
 * Opens a serial device in raw mode, sets its line parameters, and moves received bytes into a
 * ring on a separate thread. serial_open fills a SerialPort with the descriptor and the state it
 * found, and serial_close uses that record to undo the changes. Line changes go through
 * serial_set_line, which edits the device's current settings with apply_serial_line.
 * SerialReceiver borrows an open descriptor and a ring; its thread sleeps in poll() until the
 * device has data, the ring's reader makes room, or stop() wakes it through an eventfd. Stop the
 * receiver before the port is closed, since the thread reads from the same descriptor.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestra {

namespace {

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Any size other than 5, 6 or 7 gives 8 bits, so an out-of-range value is not reported as an
// error.
tcflag_t data_bits_flag(int bits) {
    switch (bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

}  // namespace

std::string serial_device_path(int index) {
    if (index != 0 && index != 1) return {};
    const char* name = index == 0 ? "KESTRA_COM1" : "KESTRA_COM2";
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so the default path is used.
    if (value && *value) return value;
    return index == 0 ? "/dev/ttyS0" : "/dev/ttyS1";
}

speed_t serial_speed(int32_t baud) {
    switch (baud) {
        case 110:
            return B110;
        case 150:
            return B150;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return 0;
    }
}

bool serial_open(SerialPort& port, const std::string& path, std::string* error, bool lock) {
    // A port that is still open is restored and released first, so its saved settings are not
    // overwritten by those of the new device.
    serial_close(port);
    if (path.empty()) {
        set_error(error, "no device");
        return false;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier, and it makes later reads return EAGAIN
    // instead of blocking, which SerialReceiver::run() handles.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, path + ": " + std::strerror(errno));
        return false;
    }
    if (lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        set_error(error, path + ": in use by another reader");
        ::close(fd);
        return false;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        set_error(error, path + ": " + std::strerror(errno));
        ::close(fd);
        return false;
    }
    // From here the port owns the descriptor, so later failures go through serial_close; the
    // earlier ones had to close it by hand.
    port.fd = fd;
    port.path = path;
    port.locked = lock;
    // Saved before t is changed below, so closing restores the device's state as found.
    port.saved_termios = t;
    port.have_termios = true;
    int modem = 0;
    port.have_modem = ::ioctl(fd, TIOCMGET, &modem) == 0;
    port.saved_modem = modem;

    ::cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &t);
    if (port.have_modem) {
        int raise = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd, TIOCMBIS, &raise);
    }
    // The error text is built before serial_close, whose own system calls could change errno.
    if (!serial_set_line(port, SerialLine{})) {
        set_error(error, path + ": " + std::strerror(errno));
        serial_close(port);
        return false;
    }
    return true;
}

bool apply_serial_line(termios& t, const SerialLine& line) {
    speed_t speed = serial_speed(line.baud);
    // Checked before anything is written, so a refused speed leaves t untouched.
    if (speed == 0) return false;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // The size is a multi-bit field and must be cleared before a new value is ORed in. Odd parity
    // needs both PARENB and PARODD: 7 bits with 'O' and 2 stop bits gives CS7, PARENB, PARODD and
    // CSTOPB.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= data_bits_flag(line.data_bits);
    if (line.parity == 'E' || line.parity == 'O') t.c_cflag |= PARENB;
    if (line.parity == 'O') t.c_cflag |= PARODD;
    if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
    // Parity errors are not marked in the data: the byte arrives as read.
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | ISTRIP);
    t.c_iflag |= IGNPAR;
    return true;
}

bool serial_set_line(SerialPort& port, const SerialLine& line) {
    if (port.fd < 0) return false;
    termios t{};
    if (::tcgetattr(port.fd, &t) != 0) return false;
    if (!apply_serial_line(t, line)) {
        // No system call failed here, so errno is set by hand for serial_open's message.
        errno = EINVAL;
        return false;
    }
    return ::tcsetattr(port.fd, TCSANOW, &t) == 0;
}

void serial_close(SerialPort& port) {
    if (port.fd < 0) return;
    if (port.have_modem) ::ioctl(port.fd, TIOCMSET, &port.saved_modem);
    if (port.have_termios) ::tcsetattr(port.fd, TCSANOW, &port.saved_termios);
    if (port.locked) ::flock(port.fd, LOCK_UN);
    ::close(port.fd);
    // The reset sets fd to -1, so a second close does nothing.
    port = SerialPort{};
}

bool serial_lost_count(const SerialPort& port, uint64_t& lost) {
    lost = 0;
    if (port.fd < 0) return false;
    serial_icounter_struct counts{};
    if (::ioctl(port.fd, TIOCGICOUNT, &counts) != 0) return false;
    // The driver's counters are signed ints. Going through unsigned keeps one that has wrapped
    // from being sign-extended: -1 counts as 4294967295, and the sum is made in 64 bits.
    lost = static_cast<uint64_t>(static_cast<unsigned>(counts.overrun)) +
           static_cast<unsigned>(counts.buf_overrun);
    return true;
}

SerialReceiver::~SerialReceiver() {
    stop();
}

// Restarts the receiver if it is already running. The fields are set before the thread is created
// because run() reads them without a lock. The ring must outlive the receiver's use of it, and the
// descriptor stays the caller's to close.
bool SerialReceiver::start(int fd, ReceiveRing& ring) {
    stop();
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) return false;
    fd_ = fd;
    ring_ = &ring;
    stopping_.store(false);
    ring.set_room_waker(&SerialReceiver::wake, this);
    thread_ = std::thread([this] { run(); });
    return true;
}

void SerialReceiver::wake(void* self) {
    auto* receiver = static_cast<SerialReceiver*>(self);
    // The eventfd adds up what is written, so a wake sent before the thread reaches poll() is
    // still seen there.
    uint64_t one = 1;
    ssize_t n = ::write(receiver->wake_fd_, &one, sizeof one);
    (void)n;
}

void SerialReceiver::stop() {
    if (thread_.joinable()) {
        // The flag is set before the wake, so the woken loop finds it; the join comes before the
        // fields run() uses are cleared.
        stopping_.store(true);
        wake(this);
        thread_.join();
    }
    if (ring_) ring_->set_room_waker(nullptr, nullptr);
    ring_ = nullptr;
    if (wake_fd_ >= 0) ::close(wake_fd_);
    wake_fd_ = -1;
    fd_ = -1;
}

void SerialReceiver::run() {
    uint8_t chunk[ReceiveRing::kCapacity];
    bool device_ok = true;
    while (!stopping_.load()) {
        // A full ring: the device is not looked at until the reader has
        // made room (it wakes this thread), so the characters wait in the
        // system's buffer instead of being read and dropped.
        const bool room = ring_->room_or_wake_me();
        // Counts passes of the loop that found the ring full, not characters.
        if (!room) full_waits_.fetch_add(1);
        pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        // After a hang-up the device is only looked at again every 200 ms,
        // so a dead line does not make the thread spin.
        const bool watch_device = room && device_ok;
        const int timeout_ms = room && !device_ok ? 200 : -1;
        // With one entry polled, the device's revents stays 0. Room and a working device wait on
        // both without limit; a full ring waits on the wake descriptor alone; room after a hang-up
        // waits on it for 200 ms.
        int r = ::poll(fds, watch_device ? 2 : 1, timeout_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            // Stopping, or room made: the loop's checks tell which.
            uint64_t count = 0;
            // Reading resets the eventfd to zero; otherwise every later poll() would return at
            // once.
            ssize_t n = ::read(wake_fd_, &count, sizeof count);
            (void)n;
            continue;
        }
        if (!room) continue;
        if (!device_ok) {
            // The 200 ms have passed, so the next pass polls the device again.
            device_ok = true;
            continue;
        }
        if (fds[1].revents & POLLIN) {
            // Only this thread puts, so the room cannot shrink before the loop below, and every
            // byte read fits. It is at most 255, the size of chunk.
            const int space = ring_->room();
            ssize_t n = ::read(fd_, chunk, static_cast<size_t>(space));
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) ring_->put(chunk[i]);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // End of file or a real read error; POLLIN is tested before the hang-up bits, so data
            // still waiting is read first.
            device_ok = false;
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            device_ok = false;
        }
    }
}

}  // namespace kestra
