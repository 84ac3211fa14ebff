// The pager link: the serial port the pager is wired to, its line settings,
// the resident buffer hand-over and the raw message log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/serial_port.h"
#include "platform/serial_ring.h"

namespace kestra {

// The line settings byte, laid out as the PC BIOS serial initialisation byte:
//   bits 7-5  baud rate code 0-7: 110, 150, 300, 600, 1200, 2400, 4800, 9600
//   bits 4-3  parity: 00 none, 01 odd, 11 even
//   bit  2    stop bits: 0 one, 1 two
//   bits 1-0  data bits: 00 five, 01 six, 10 seven, 11 eight
constexpr uint8_t kDefaultLineSettings = 0x83;  // 1200 baud, no parity, 8 data bits, 1 stop bit

struct PagerLinkSettings {
    int16_t port_index = 0;  // 0 = COM1, 1 = COM2, -1 = no pager port
    uint8_t line_settings = kDefaultLineSettings;
    bool raw_log = false;  // /MSG
};

PagerLinkSettings& pager_link_settings();

void set_port_index(int index);
void set_line_settings(uint8_t settings);
void set_raw_log(bool on);

// The ring the open port's receiver fills.
ReceiveRing& pager_ring();
// The next character of the ring (0-255), or -1 when it is empty; take =
// false only peeks.
int port_read(bool take);

// Baud rate of a line settings byte's code.
int32_t line_settings_baud(uint8_t settings);

// Reads "baud[,parity[,data bits[,stop bits]]]" (for example 9600,E,7,1 or
// 12 or ,,8) into `settings`, leaving fields that are not given unchanged.
// Returns 0 on success; otherwise a positive count of the characters
// consumed up to where reading stopped, and `settings` is left as it was.
int16_t read_port_settings(const char* text, uint8_t& settings);
// The same on the link's own line settings byte.
int16_t read_port_settings(const char* text);
// Reads a port as the tools name it: "COM1" or "COM2" (any case),
// optionally followed by ":" and line settings as above.  Returns 0 with
// `index` set (0 for COM1, 1 for COM2) and `settings` updated; 1 when the
// name is not COM1 or COM2; 2 when the settings after ":" do not read.
// Nothing is changed unless it returns 0.
int read_port_name(const char* text, int& index, uint8_t& settings);

// A tool's --port COMn[:settings]: the device's path into `device` and the
// settings into `settings`.  The message for a value that does not read,
// or empty (nothing changed then).
std::string read_port_option(const char* value, std::string& device, uint8_t& settings);

// termios parameters of a line settings byte.
SerialLine serial_line_from_settings(uint8_t settings);

// --- The port -------------------------------------------------------------
// Port index 0 is COM1 and 1 is COM2, on the devices serial_device_path()
// names.  Opening first asks a resident buffer service on the same device
// to hand the line over (it stops reading until the port is closed or this
// process ends), then opens and locks the device at 1200 baud 8N1 and
// starts the receiver that feeds the ring.  Returns the port's base address
// (3F8h for COM1, 2F8h for COM2), 0 on failure.
uint16_t port_open(int index);
// Applies a line settings byte to the open port.
void port_set_line(uint8_t settings);
// Stops the receiver, puts the device back as found and gives the line back
// to the resident buffer service.
void port_close();
bool port_is_open();
// Characters the line delivered that never reached the ring in this run:
// the device's own losses (its receiver overrun, or the system's buffer
// overflowing on a line without flow control) where its driver counts
// them, and any the ring dropped.  The receiver itself never drops one: it
// leaves them with the device while the ring is full.
uint64_t pager_characters_lost();
// The line the exit step writes to standard error when characters were
// lost, line end included.
std::string pager_losses_text(uint64_t lost, const std::string& device);
// Blocks until a character waits in the ring or `timeout_ms` passes; true
// when one waits.
bool port_wait(int64_t timeout_ms);

// Start-up: opens the pager's port (registering its closing as an exit
// step, applying the line settings and marking the pager active), or asks
// whether to go on without a pager when the port is not supported or does
// not open.  "y" or "Y" goes on with the pager absent; any other answer
// ends the program with status 1.
void open_pager_port();

// The pager poll: 0 when the pager is absent or nothing waits; with
// full = 1 the result of reading and processing one message, with full = 0
// just 1 when a character waits (it stays in the ring).
int16_t poll_pager(int full);

// Start-up: when the resident buffer is present, hands everything waiting
// in it to the start-up framing.
void take_over_resident_buffer();
// Where open_pager_port reads its answer key (default: one character of
// standard input).  nullptr puts the default back.
void set_pager_question_reader(int (*read_key)());

// --- The resident buffer --------------------------------------------------
// True when the service answers "installed" and its identification matches
// over the first 32 characters.
bool resident_buffer_present();
// The next waiting character of the service (0-255), or -1.
int resident_read();
// Drops the connection to the service (the port's hold included).
void resident_disconnect();

// --- The raw message log --------------------------------------------------
// When the log is enabled, appends "<%03d>" with the length and then exactly
// `length` bytes of the message to the log file ("kestra.msg" in the current
// directory), whole in one write or not at all (pager/raw_log.h reads it).
// The first record of the run that cannot be written is told on standard
// error with the file's name and the system's reason (or given to the
// hook); the others are not repeated.
void log_raw_message(const char* text, int length);
void set_raw_log_failure_hook(void (*failed)(const std::string& path, int error));
void set_raw_log_file(const std::string& path);
const std::string& raw_log_file();

}  // namespace kestra
