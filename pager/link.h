// The pager link: the serial port the pager is wired to, its line settings,
// the resident buffer hand-over and the raw message log.
#pragma once

#include <cstdint>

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
void reset_pager_link_settings();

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

}  // namespace kestra
