// The monitor's side of the resident buffer service: presence,
// identification, count and next character, and the hand-over of the port.
//
// While a client holds the port (take_port), the service does not read the
// device; it reads again when the client gives it back, closes the
// connection or dies, since the kernel closes the connection of a dead
// process however it ended.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

struct ResidentClient {
    int fd = -1;
    bool holds_port = false;
};

// Connects to the service of this user; false when none answers.
bool resident_client_connect(ResidentClient& client);
// Closes the connection (which also gives back the port).
void resident_client_close(ResidentClient& client);
bool resident_client_connected(const ResidentClient& client);

// Operation 00h: true when the service answers "installed" (FFh).
bool resident_query_present(ResidentClient& client);
// Operation 01h: the identification string up to its NUL (all 41 bytes
// when the reply has none).
bool resident_query_identification(ResidentClient& client, std::string& text);
// Operation 02h: write position minus read position.
bool resident_query_count(ResidentClient& client, int16_t& count);
// Operation 03h: the next character, or -1 when the buffer is empty or the
// service does not answer.
int resident_query_next(ResidentClient& client);
// The hand-over: asks the service to stop reading `device` and let go of
// it.  Returns 1 when it did, 2 when the service reads another device, 0
// when another monitor holds the line, -1 when the service did not answer.
int resident_take_port(ResidentClient& client, const std::string& device);
bool resident_give_back_port(ResidentClient& client);
// Asks the service to close its port as found and end.
bool resident_request_removal(ResidentClient& client);

}  // namespace kestra
