// Where the resident buffer service listens, and the socket operations both
// sides share.
//
// The service listens on a Unix-domain socket "rxbuffer.sock" in a
// directory that only its user can enter: $KESTRA_RUNTIME_DIR when set,
// else $XDG_RUNTIME_DIR/kestra, else /tmp/kestra-<uid>.  The directory is
// created with mode 0700 and refused when it belongs to another user or is
// open to others; the socket itself has mode 0600, and each side checks the
// other's user id (SO_PEERCRED) before it believes a word.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

// The query operations, one request byte each, and their replies.
enum ResidentOp : uint8_t {
    kResidentPresent = 0x00,         // reply 1 byte: FFh
    kResidentIdentification = 0x01,  // reply 41 bytes: the string and its NUL
    kResidentCount = 0x02,           // reply 2 bytes (little-endian, signed)
    kResidentNext = 0x03,            // reply 2 bytes (little-endian): 0-255 or FFFFh
    kResidentTakePort = 0x10,        // reply 1 byte: 1 = the service stopped reading
    kResidentGiveBackPort = 0x11,    // reply 1 byte: 1 = the service reads again
    kResidentRemove = 0x20,          // reply 1 byte: 1, then the service ends
};

// The resident buffer's identification (40 characters); compared over its
// first 32 characters by the monitor and over all 41 bytes (with the NUL)
// by a removal.
inline constexpr char kResidentIdentificationText[] = "RXBUFFER 1.00 12/15/91 by Valtrenmoorsby";
inline constexpr int kResidentIdentificationSize = 41;

// The service's directory as an absolute path (created when missing and
// `create` is set);
// empty with `error` set when it is missing or not private to this user.
std::string resident_runtime_dir(std::string* error = nullptr, bool create = false);
std::string resident_socket_path(const std::string& dir);
std::string resident_lock_path(const std::string& dir);
std::string resident_pid_path(const std::string& dir);

// Server side: a listening socket at `path` (any old file there removed),
// mode 0600.  -1 with `error` set on failure.
int resident_listen(const std::string& path, std::string* error = nullptr);
// Client side: a connection to the service at `path`, or -1 when nothing
// listens there or the listener is another user.
int resident_connect_path(const std::string& path);
// True when the process at the other end of `fd` runs as this user.
bool resident_peer_is_own_user(int fd);

// Whole writes and reads with a time-out (milliseconds); false on error,
// end of stream or time-out.
bool resident_send_all(int fd, const void* data, size_t length);
bool resident_receive_all(int fd, void* data, size_t length, int timeout_ms);

}  // namespace kestra
