// The pager line of the process, in one place: the serial port the pager is
// wired to (its settings, its receiver and the ring it fills), the resident
// service's connection, the raw message log, the message being framed on
// the line, the pager's status, and what the line's messages are decoded and
// recorded into (the monitor that took the line, or a tool).  A process has
// one pager port and one receiver thread writing its ring, so the line is
// one per process; the monitors and tools hand it their objects.  A test
// uses a line of its own (use_pager_line), so that it starts from a closed
// port, the default settings and an absent pager.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/link.h"
#include "pager/pager_status.h"
#include "pager/record.h"
#include "platform/resident_client.h"
#include "platform/serial_port.h"
#include "platform/serial_ring.h"

namespace kestra {

int read_stdin_key();

// The open port, its receiver and the connection to the resident service.
struct LinkState {
    SerialPort port;
    SerialReceiver receiver;
    int open_index = -1;
    ResidentClient resident;
    int (*read_key)() = read_stdin_key;
    std::string raw_log_file = "kestra.msg";
    // The losses counted while the port was open: the device's own count
    // (when it keeps one) and the ring's, each from where it stood at
    // opening; what earlier openings of this run lost.
    bool device_counts_losses = false;
    uint64_t device_lost_at_open = 0;
    uint64_t ring_dropped_at_open = 0;
    uint64_t lost_before_close = 0;
    // The first failed write of the raw log is told (or handed to the hook).
    void (*raw_log_failure_hook)(const std::string& path, int error) = nullptr;
    bool raw_log_failure_told = false;
};

// The framing of the line's messages.
struct FramingState {
    FramingSettings settings;
    FramingHooks hooks;
    // The keyboard's mark as the live message being read began.
    std::optional<uint64_t> message_keys;
    // A message the resident buffer ended in the middle of (the monitor took
    // the line over while it came): its start, which the live framing reads
    // before the line's characters, so that the message is read whole.
    std::string carried_start;
    // The live path's buffer, and the start-up path's own.
    char live_buffer[kMessageBufferSize] = {};
    char drain_buffer[kMessageBufferSize] = {};
};

// What the line's messages are decoded with and recorded into, and the
// message last decoded.
struct LineDecoding {
    ProgramDecoding to;
    DecoderState own_state;  // when nothing is registered
    DecodedMessage message;
};

struct LineStatus {
    PagerStatusState state;
    PagerStatusHooks hooks;
};

struct PagerLine {
    PagerLinkSettings settings;
    ReceiveRing ring;
    LinkState link;
    FramingState framing;
    LineDecoding decoding;
    LineStatus status;
};

// The line in use: the process's own, or the one given to use_pager_line
// (nullptr: the process's own again).  The port must be closed when the
// line is changed.
PagerLine& pager_line();
void use_pager_line(PagerLine* line);

}  // namespace kestra
