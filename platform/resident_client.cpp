/*
 * Talks to the resident service over a local socket, one request and one reply at a time. Most
 * queries send a single operation byte and wait for a reply of fixed length; the port request also
 * carries a device path. A failed or late exchange closes the connection, so a delayed reply can
 * never be taken for the answer to a later request. After that, queries fail at once until
 * resident_client_connect() is called again.
 */
#include "platform/resident_client.h"

#include <unistd.h>

#include <cstring>

#include "platform/resident_socket.h"

namespace kestra {

namespace {

constexpr int kReplyTimeoutMs = 3000;

bool ask(ResidentClient& client, uint8_t op, void* reply, size_t length) {
    if (client.fd < 0) return false;
    if (!resident_send_all(client.fd, &op, 1) ||
        !resident_receive_all(client.fd, reply, length, kReplyTimeoutMs)) {
        // A service that stops answering is treated as gone.
        resident_client_close(client);
        return false;
    }
    return true;
}

}  // namespace

bool resident_client_connect(ResidentClient& client) {
    resident_client_close(client);
    std::string dir = resident_runtime_dir();
    if (dir.empty()) return false;
    client.fd = resident_connect_path(resident_socket_path(dir));
    return client.fd >= 0;
}

void resident_client_close(ResidentClient& client) {
    if (client.fd >= 0) ::close(client.fd);
    client = ResidentClient{};
}

bool resident_client_connected(const ResidentClient& client) {
    return client.fd >= 0;
}

bool resident_query_present(ResidentClient& client) {
    uint8_t reply = 0;
    return ask(client, kResidentPresent, &reply, 1) && reply == 0xFF;
}

bool resident_query_identification(ResidentClient& client, std::string& text) {
    char reply[kResidentIdentificationSize] = {};
    if (!ask(client, kResidentIdentification, reply, sizeof reply)) return false;
    // Up to the NUL; a reply without one keeps all its bytes, so that it
    // never equals the 40-character string over the 41 bytes a removal
    // compares.
    text.assign(reply, ::strnlen(reply, sizeof reply));
    return true;
}

bool resident_query_count(ResidentClient& client, int16_t& count) {
    uint8_t reply[2] = {};
    if (!ask(client, kResidentCount, reply, 2)) return false;
    // Low byte first, then read as signed: FE FF becomes 0xFFFE, which is -2.
    count = static_cast<int16_t>(static_cast<uint16_t>(reply[0] | (reply[1] << 8)));
    return true;
}

int resident_query_next(ResidentClient& client) {
    uint8_t reply[2] = {};
    if (!ask(client, kResidentNext, reply, 2)) return -1;
    unsigned value = reply[0] | (reply[1] << 8);
    // A character fits in the low byte, so 41 00 gives 65, while the service's FF FF for an empty
    // buffer exceeds 255 and gives -1.
    return value > 255 ? -1 : static_cast<int>(value);
}

int resident_take_port(ResidentClient& client, const std::string& device) {
    if (client.fd < 0 || device.size() > 4096) return -1;
    std::string request(1, static_cast<char>(kResidentTakePort));
    // The path length goes low byte first: 300 is sent as 2C 01.
    request += static_cast<char>(device.size() & 0xFF);
    request += static_cast<char>(device.size() >> 8);
    request += device;
    uint8_t reply = 0;
    if (!resident_send_all(client.fd, request.data(), request.size()) ||
        !resident_receive_all(client.fd, &reply, 1, kReplyTimeoutMs)) {
        resident_client_close(client);
        return -1;
    }
    // Replies 0 and 2 leave the connection open without the port.
    if (reply == 1) client.holds_port = true;
    return reply;
}

bool resident_give_back_port(ResidentClient& client) {
    uint8_t reply = 0;
    bool ok = ask(client, kResidentGiveBackPort, &reply, 1) && reply == 1;
    client.holds_port = false;
    return ok;
}

bool resident_request_removal(ResidentClient& client) {
    uint8_t reply = 0;
    bool ok = ask(client, kResidentRemove, &reply, 1) && reply == 1;
    // Closed whatever the answer was, so the client has to connect again for further queries.
    resident_client_close(client);
    return ok;
}

}  // namespace kestra
