// The rxbuffer program: command line, installation as a background service
// and removal.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kestra {

struct RxbufferCommand {
    int port_index = 0;       // 0 = COM1, 1 = COM2
    uint8_t settings = 0x83;  // 1200 baud, no parity, 8 data bits, 1 stop bit
    bool remove = false;      // OFF
    bool foreground = false;  // --foreground: stay attached (tests, service managers)
};

// Reads the arguments (argv[1] on).  Returns -1 when they are all accepted,
// otherwise the exit status after printing the error to `out`.
int parse_rxbuffer_arguments(int argc, const char* const* argv, RxbufferCommand& command,
                             std::FILE* out);

// The whole program; returns its exit status.
int rxbuffer_main(int argc, const char* const* argv);

}  // namespace kestra
