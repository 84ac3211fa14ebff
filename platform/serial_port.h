// A serial device through termios, and the receiver thread that feeds a
// ring from it without ever dropping a character.
//
// COM1 and COM2 are /dev/ttyS0 and /dev/ttyS1 unless the variables
// KESTRA_COM1 and KESTRA_COM2 name other devices (a USB adapter, a
// pseudo-terminal).  Opening takes an exclusive advisory lock (flock) on the
// device, so two readers never share it, and remembers the device's
// settings and modem lines; closing puts all of them back as found.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/serial_ring.h"

namespace kestra {

// Line parameters in plain numbers.
struct SerialLine {
    int32_t baud = 1200;
    char parity = 'N';  // 'N', 'O' or 'E'
    int data_bits = 8;  // 5-8
    int stop_bits = 1;  // 1 or 2
};

// Device path of port index 0 (COM1) or 1 (COM2); empty for any other index.
std::string serial_device_path(int index);

// termios speed constant of a baud rate; 0 when termios has none.
speed_t serial_speed(int32_t baud);

struct SerialPort {
    int fd = -1;
    std::string path;
    bool locked = false;
    bool have_termios = false;
    termios saved_termios{};
    bool have_modem = false;
    int saved_modem = 0;
};

// Opens `path` for reading and writing without becoming its controlling
// terminal, takes the exclusive lock (unless `lock` is false), saves the
// settings and modem lines, and sets raw mode at 1200 baud, 8 data bits, no
// parity, 1 stop bit, receiver on, modem control lines ignored, DTR and RTS
// raised.  False (with `error` set) when the device does not open, is
// locked by another reader or is not a terminal.
bool serial_open(SerialPort& port, const std::string& path, std::string* error = nullptr,
                 bool lock = true);
// Writes line parameters into a termios record (speed, size, parity, stop
// bits); false when termios has no such speed.
bool apply_serial_line(termios& t, const SerialLine& line);
// Applies line parameters to an open port (raw mode otherwise kept).
bool serial_set_line(SerialPort& port, const SerialLine& line);
// Puts back the settings and modem lines as found, releases the lock and
// closes.  Nothing happens when the port is not open.
void serial_close(SerialPort& port);
// Characters the device itself has lost since it was started (its
// receiver's overruns and the system's buffer overflowing), as the driver
// counts them; false when the device keeps no such count (a
// pseudo-terminal, whose writer waits instead).
bool serial_lost_count(const SerialPort& port, uint64_t& lost);

// Reads an open descriptor on its own thread into a ring.  It takes from
// the device only as many characters as the ring has room for; while the
// ring is full it leaves them there (held by the system's buffer and the
// line's flow control) and sleeps until the ring's reader makes room.  It
// blocks in poll() on the descriptor and on a wake descriptor, so it never
// spins; stop() wakes and joins it.
class SerialReceiver {
  public:
    SerialReceiver() = default;
    SerialReceiver(const SerialReceiver&) = delete;
    SerialReceiver& operator=(const SerialReceiver&) = delete;
    ~SerialReceiver();

    bool start(int fd, ReceiveRing& ring);
    void stop();
    bool running() const { return thread_.joinable(); }
    // How many times the ring was found full (the device then held the
    // characters).
    uint64_t full_waits() const { return full_waits_.load(); }

  private:
    void run();
    static void wake(void* self);

    int fd_ = -1;
    int wake_fd_ = -1;
    ReceiveRing* ring_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> full_waits_{0};
    std::thread thread_;
};

}  // namespace kestra
