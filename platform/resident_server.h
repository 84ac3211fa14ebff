// The resident buffer service's event loop: the serial device it collects
// from, the socket the monitor queries it on, and the hand-over of the
// device to a monitor.
//
// One thread, blocked in poll() on the device, the listening socket, the
// connections and a signal descriptor.  A connection that asks for the port
// (with the device path it means to open) makes the service read what is
// waiting, stop reading and let go of the device lock; the service keeps
// its descriptor, so the line stays open and nothing that arrives in
// between is lost.  When that connection gives the port back, closes or
// its process dies, the service takes the lock again as soon as the
// monitor's descriptor is gone, puts its own line settings back (a killed
// monitor could not) and reads on.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace kestra {

// What the service keeps: the buffer behind the query operations.
class ResidentStore {
  public:
    virtual ~ResidentStore() = default;
    virtual void store(const uint8_t* data, size_t length) = 0;
    // Next character 0-255, or -1 when empty.
    virtual int take_next() = 0;
    virtual int16_t position_difference() = 0;
};

// Replies of the take-port request.
enum ResidentTakeReply : uint8_t {
    kTakeRefused = 0,      // another monitor holds the port
    kTakeHandedOver = 1,   // the service has stopped reading
    kTakeOtherDevice = 2,  // the service reads a different device
};

class ResidentServer {
  public:
    ResidentServer() = default;
    ResidentServer(const ResidentServer&) = delete;
    ResidentServer& operator=(const ResidentServer&) = delete;
    ~ResidentServer();

    // Opens and locks the device with the given line.
    bool open_port(const std::string& device, const SerialLine& line, std::string* error);
    bool listen(const std::string& socket_path, std::string* error);
    // Serves until a removal request or a termination signal (SIGTERM,
    // SIGINT, SIGHUP); returns 0 then, or 1 on an unrecoverable error.
    int run(ResidentStore& store);
    // Puts the device back as found, removes the socket.
    void close();

  private:
    struct Connection {
        int fd = -1;
        bool holds_port = false;
        std::string input;
    };

    void read_device(ResidentStore& store);
    void stop_reading(ResidentStore& store);
    void try_resume();
    bool handle_requests(Connection& c, ResidentStore& store);
    uint8_t take_port(const std::string& path, ResidentStore& store);
    void give_back(Connection& c);
    bool same_device(const std::string& path) const;

    SerialPort port_;
    termios configured_{};
    bool reading_ = false;
    bool resume_pending_ = false;
    bool device_hung_up_ = false;
    bool removal_requested_ = false;
    int listen_fd_ = -1;
    std::string socket_path_;
    std::vector<Connection> connections_;
};

// Holds SIGTERM, SIGINT and SIGHUP back until run() takes them, so a
// service asked to end while it is still setting up ends through run(),
// putting the line back, rather than by the signal.  Inherited across fork.
void hold_termination_signals();

// Detaches the process from its terminal and session (fork, setsid,
// standard streams to /dev/null).  Returns in the child with 0; in the
// parent returns the child's pid (> 0); -1 on failure.
int detach_into_background();

}  // namespace kestra
