/*
 * Runs the program's end of the pager line: it parses port options into one settings byte, opens
 * and closes the device, counts lost characters and writes the raw message log. Opening asks a
 * connected resident service to give up the device, then starts a receiver that feeds the ring,
 * from which port_read and poll_pager are served. The state lives in pager_line(), where
 * open_index marks the port as open. Messages the service gathered earlier are drained by
 * take_over_resident_buffer, over the same connection that holds the port.
 */
#include "pager/link.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/exit_steps.h"
#include "core/fields.h"
#include "pager/framing.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "pager/raw_log.h"
#include "platform/files.h"
#include "platform/resident_client.h"
#include "platform/resident_socket.h"

namespace kestra {

namespace {

PagerLinkSettings& settings() {
    return pager_line().settings;
}
ReceiveRing& ring() {
    return pager_line().ring;
}
LinkState& link() {
    return pager_line().link;
}

// Indexed by port index. port_open returns the entry as its success value, and open_pager_port
// only tests it against 0.
constexpr uint16_t kPortBase[2] = {0x3F8, 0x2F8};

// After a question: "y" or "Y" goes on without the pager.
void answer_or_end() {
    // The question ends without a line break, so it is flushed to be on the screen before the
    // program waits for a key.
    std::fflush(stdout);
    int key = link().read_key();
    if (key == 'y' || key == 'Y') {
        pager_status_state().status = kPagerAbsent;
        return;
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    exit_program(1);
}

// The index is the code stored in the top three bits of the settings byte, so the order of both
// tables must stay as it is and must match.
constexpr int32_t kBaudRates[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
// Each rate may also be given by its first two digits.
constexpr int32_t kShortBaudRates[8] = {11, 15, 30, 60, 12, 24, 48, 96};

// Both 1200 and 12 give code 4; a number in neither table gives -1.
int baud_code(int16_t number) {
    for (int code = 0; code < 8; ++code) {
        if (number == kBaudRates[code] || number == kShortBaudRates[code]) return code;
    }
    return -1;
}

// The port's exit step: closes it and, when the line lost characters in
// this run, says how many (messages may be missing or damaged).
void close_port_and_tell_losses() {
    // Copied before the close, so the notice does not depend on what closing leaves in the port.
    const std::string device = link().port.path;
    port_close();
    // Read after the close on purpose: port_close has by then stopped the receiver and stored the
    // final total.
    if (const uint64_t lost = pager_characters_lost())
        std::fprintf(stderr, "%s", pager_losses_text(lost, device).c_str());
}

}  // namespace

std::string pager_losses_text(uint64_t lost, const std::string& device) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "kestra: %llu character%s from the pager line%s%s%s were lost before the "
                  "program could read them (the device's overrun or a full system buffer); "
                  "messages may be missing\n",
                  static_cast<unsigned long long>(lost), lost == 1 ? "" : "s",
                  device.empty() ? "" : " (", device.c_str(), device.empty() ? "" : ")");
    return text;
}

PagerLinkSettings& pager_link_settings() {
    return settings();
}

ReceiveRing& pager_ring() {
    return ring();
}
int port_read(bool take) {
    return ring().read(take);
}

void set_port_index(int index) {
    // Clamped to what int16_t holds, so a huge index cannot wrap round into a valid one such as 0
    // or 1.
    settings().port_index = static_cast<int16_t>(std::clamp(index, -32767, 32767));
}
void set_line_settings(uint8_t line_settings) {
    settings().line_settings = line_settings;
}
void set_raw_log(bool on) {
    settings().raw_log = on;
}

int32_t line_settings_baud(uint8_t settings) {
    // Shifting a byte right by 5 leaves 0 to 7, so the index is within the table.
    return kBaudRates[settings >> 5];
}

// Reads "baud,parity,data,stop" into a copy of the byte and stores it only on success; fields left
// out keep their old bits. The baud code sits in bits 7-5, parity in 4-3, two stop bits in bit 2,
// and data bits minus 5 in 1-0. "1200,E,7,2" gives 0x80, then 0x98, 0x9A and 0x9E. ",,8" changes
// the data bits alone.
int16_t read_port_settings(const char* text, uint8_t& settings) {
    if (!text) return 1;
    uint8_t s = settings;
    const char* p = text;
    auto error = [&]() -> int16_t {
        // The result is the position where reading stopped: "9600,X" gives 5. It is raised to at
        // least 1, because a fault at position 0 would otherwise look like success.
        return static_cast<int16_t>(std::clamp<std::ptrdiff_t>(p - text, 1, 32767));
    };

    // Baud rate; without a number the rate stays and reading goes on here.
    int16_t number = 0;
    const char* after = p;
    if (read_integer(p, number, &after, 5) > 0) {
        p = after;
        int code = baud_code(number);
        if (code < 0) return error();
        s = static_cast<uint8_t>((s & 0x1F) | (code << 5));
    }
    // The comma operator stores the byte and then returns 0; the text may end after any field.
    if (*p == '\0') return settings = s, 0;
    if (*p != ',') return error();
    ++p;

    // Parity; a comma here is also the separator before the data bits.
    switch (*p) {
        case '\0':
            return settings = s, 0;
        case ',':
            break;
        case 'E':
        case 'e':
            s = static_cast<uint8_t>((s & ~0x18) | 0x18);
            ++p;
            break;
        case 'N':
        case 'n':
            s = static_cast<uint8_t>(s & ~0x18);
            ++p;
            break;
        case 'O':
        case 'o':
            s = static_cast<uint8_t>((s & ~0x18) | 0x08);
            ++p;
            break;
        default:
            return error();
    }
    if (*p == '\0') return settings = s, 0;
    if (*p != ',') return error();
    ++p;

    // Data bits; a comma here is also the separator before the stop bits.
    if (*p == '\0') return settings = s, 0;
    if (*p >= '5' && *p <= '8') {
        s = static_cast<uint8_t>((s & ~0x03) | (*p - '5'));
        ++p;
    } else if (*p != ',') {
        return error();
    }
    if (*p == '\0') return settings = s, 0;
    if (*p != ',') return error();
    ++p;

    // Stop bits, and then the end.
    if (*p == '\0') return settings = s, 0;
    if (*p == '1') {
        s = static_cast<uint8_t>(s & ~0x04);
    } else if (*p == '2') {
        s = static_cast<uint8_t>(s | 0x04);
    } else if (*p != ',') {
        return error();
    }
    ++p;
    if (*p != '\0') return error();
    settings = s;
    return 0;
}

// Returns 1 for a bad name and 2 for bad settings, leaving index and settings untouched in both
// cases. A short text is not read past its NUL, since each test fails there before the next
// character is looked at. "com2:1200" gives index 1.
int read_port_name(const char* text, int& index, uint8_t& settings) {
    if (!text) return 1;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return 1;
    if ((text[3] != '1' && text[3] != '2') || (text[4] != '\0' && text[4] != ':')) return 1;
    uint8_t s = settings;
    if (text[4] == ':' && read_port_settings(text + 5, s) != 0) return 2;
    index = text[3] - '1';
    settings = s;
    return 0;
}

std::string read_port_option(const char* value, std::string& device, uint8_t& settings) {
    int index = 0;
    const int bad = read_port_name(value, index, settings);
    if (bad == 1) return "--port: COM1 or COM2, optionally with :settings";
    // Result 2 is possible only after "COM", a digit and ":" have matched, so value + 5 is the
    // start of the settings text.
    if (bad == 2) return std::string("--port: bad settings \"") + (value + 5) + "\"";
    device = serial_device_path(index);
    return {};
}

int16_t read_port_settings(const char* text) {
    return read_port_settings(text, settings().line_settings);
}

// The reverse of read_port_settings: 0x9E gives 1200 baud, parity E, 7 data bits and 2 stop bits.
SerialLine serial_line_from_settings(uint8_t settings) {
    SerialLine line;
    line.baud = line_settings_baud(settings);
    switch ((settings >> 3) & 3) {
        case 1:
            line.parity = 'O';
            break;
        case 3:
            line.parity = 'E';
            break;
        default:
            line.parity = 'N';  // 10 is not a parity of the byte; read as none
            break;
    }
    line.stop_bits = (settings & 0x04) ? 2 : 1;
    line.data_bits = 5 + (settings & 0x03);
    return line;
}

// Returns 0 on failure. A port that is already open is closed first, even when the new index turns
// out to be unsupported. Each failure after the service gave up the device hands it back, so the
// line is not left without a reader.
uint16_t port_open(int index) {
    if (port_is_open()) port_close();
    if (index != 0 && index != 1) return 0;
    std::string device = serial_device_path(index);

    // A resident service reading this device stops before the device is
    // opened here, so no character is read twice.
    if (!resident_client_connected(link().resident)) resident_client_connect(link().resident);
    // A failed connection is no error: without a service the device is simply opened directly.
    if (resident_client_connected(link().resident)) resident_take_port(link().resident, device);

    if (!serial_open(link().port, device)) {
        if (link().resident.holds_port) resident_give_back_port(link().resident);
        return 0;
    }
    // The ring is emptied and the loss counts are noted before the receiver starts, so that old
    // characters and earlier losses stay out and new losses are counted.
    ring().clear();
    // What the device lost before this program had it is not this run's.
    uint64_t lost_before = 0;
    link().device_counts_losses = serial_lost_count(link().port, lost_before);
    link().device_lost_at_open = lost_before;
    link().ring_dropped_at_open = ring().dropped();
    if (!link().receiver.start(link().port.fd, ring())) {
        serial_close(link().port);
        if (link().resident.holds_port) resident_give_back_port(link().resident);
        return 0;
    }
    // Set last, because port_is_open depends on it and must not report a port whose receiver
    // failed to start.
    link().open_index = index;
    return kPortBase[index];
}

void port_set_line(uint8_t settings) {
    if (!port_is_open()) return;
    serial_set_line(link().port, serial_line_from_settings(settings));
}

void port_close() {
    if (!port_is_open()) return;
    link().receiver.stop();
    // Must come after the receiver has stopped, so the count is final, and before the device
    // closes and open_index is reset, as the device's counter is read through the open port. The
    // result already includes earlier openings: 3 from before and 6 from this one store 9.
    link().lost_before_close = pager_characters_lost();
    serial_close(link().port);
    link().open_index = -1;
    // The service takes the line again once it sees the connection close.
    resident_client_close(link().resident);
}

bool port_is_open() {
    return link().open_index >= 0;
}

// The total over all openings in this run: the stored sum plus, while the port is open, what the
// ring and the device have lost since it was opened.
uint64_t pager_characters_lost() {
    if (!port_is_open()) return link().lost_before_close;
    uint64_t lost = ring().dropped() - link().ring_dropped_at_open;
    uint64_t device = 0;
    // A device count below the one noted at opening is left out, since the unsigned subtraction
    // would wrap: 4 now against 10 then would add an enormous number.
    if (link().device_counts_losses && serial_lost_count(link().port, device) &&
        device >= link().device_lost_at_open)
        lost += device - link().device_lost_at_open;
    return link().lost_before_close + lost;
}

bool port_wait(int64_t timeout_ms) {
    return ring().wait_for_data(timeout_ms);
}

void set_pager_question_reader(int (*read_key)()) {
    link().read_key = read_key ? read_key : read_stdin_key;
}

// Index -1 means that no port is wanted. For an unsupported port or a failed opening the user
// decides: going on sets the status to absent, which makes poll_pager return 0, and any other key
// ends the program.
void open_pager_port() {
    int index = settings().port_index;
    if (index == -1) return;  // no pager port: the status stays absent
    if (index != 0 && index != 1) {
        std::printf("Serial port COM%d is not supported by this program.\n", index + 1);
        std::fputs("Run program without pager? (y/n):", stdout);
        answer_or_end();
        return;
    }
    if (port_open(index) != 0) {
        // Registered as soon as the port is open, so that a later exit closes it and reports the
        // losses.
        register_exit_step("port_close", close_port_and_tell_losses);
        port_set_line(settings().line_settings);
        mark_pager_active();
        return;
    }
    std::printf("Unable to open serial port %d.\n", index + 1);
    std::fputs("Do you want to run program without pager? (y/n):", stdout);
    answer_or_end();
}

// Only peeks to see whether a character waits. With full = 1 it then collects a whole message and
// returns its result, which is 0 for a refused one; with other values it returns 1 and leaves the
// character in the ring.
int16_t poll_pager(int full) {
    if (pager_status() == kPagerAbsent) return 0;
    if (port_read(false) < 0) return 0;
    if (full == 1) return read_pager_message();
    return 1;
}

void take_over_resident_buffer() {
    // The drain reads over this connection, so it has to finish before the connection may be
    // closed below. While the port is held the connection stays open, because closing it lets the
    // service take the line back.
    if (resident_buffer_present()) drain_resident_messages();
    // Without the line to hold, the connection has no more use.
    if (!link().resident.holds_port) resident_client_close(link().resident);
}

bool resident_buffer_present() {
    // Connects only when needed, and leaves the connection open for the reads that follow.
    if (!resident_client_connected(link().resident) && !resident_client_connect(link().resident))
        return false;
    std::string id;
    if (!resident_query_present(link().resident) ||
        !resident_query_identification(link().resident, id))
        return false;
    // The size is tested first, so the comparison cannot read past a short answer.
    return id.size() >= 32 && std::memcmp(id.data(), kResidentIdentificationText, 32) == 0;
}

int resident_read() {
    // Does not connect by itself: without a connection it returns -1, which the drain takes as an
    // empty buffer.
    if (!resident_client_connected(link().resident)) return -1;
    return resident_query_next(link().resident);
}

void resident_disconnect() {
    resident_client_close(link().resident);
}

void set_raw_log_file(const std::string& path) {
    link().raw_log_file = path.empty() ? std::string("kestra.msg") : path;
}
const std::string& raw_log_file() {
    return link().raw_log_file;
}

void log_raw_message(const char* text, int length) {
    if (!settings().raw_log || !text) return;
    if (length < 0) length = 0;
    // The header is built from the length and the text is appended by length, so a NUL within a
    // message does not cut the record short.
    std::string record = raw_log_header(static_cast<size_t>(length));
    record.append(text, static_cast<size_t>(length));
    // One write of the whole record, as the data file's lines: a record is
    // never split by another, and one that cannot be written whole (a full
    // disk) is cut off again, so the records after it still read.
    if (append_record(link().raw_log_file, record)) return;
    // Saved at once, because later library calls may overwrite errno.
    const int error = errno;
    if (link().raw_log_failure_hook) {
        link().raw_log_failure_hook(link().raw_log_file, error);
    } else if (!link().raw_log_failure_told) {
        // Without a hook the warning appears once, not for each message; a registered hook is
        // called on every failure.
        link().raw_log_failure_told = true;
        std::fprintf(stderr, "Warning: cannot write the raw message log '%s': %s\n",
                     link().raw_log_file.c_str(), std::strerror(error));
    }
}

void set_raw_log_failure_hook(void (*failed)(const std::string& path, int error)) {
    link().raw_log_failure_hook = failed;
    // Changing the hook also rearms the single warning.
    link().raw_log_failure_told = false;
}

}  // namespace kestra
