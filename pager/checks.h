// The two check-character schemes of the broadcast.
//
// Event ("E") messages end with one check character: the rotate-right-and-
// add checksum of the BSD "sum" program over the text before it, reduced to
// a printable character.  Centroid, ground-motion and compact station
// messages end with three characters carrying a CRC-16/XMODEM value, six
// bits per character above blank.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestra {

// The event check character (36 "$" ... 126 "~") of a text; "$" for an
// empty text.  Characters 128-255 count as signed 8-bit values.
char e_check_character(std::string_view text);
// True when the last character of `message` is the check character of all
// characters before it.  An empty message fails.
bool verify_e_check(std::string_view message);

// CRC-16/XMODEM (polynomial 1021h, initial value 0, no reflection, no final
// exclusive-or) over the text's bytes taken as 0-255.
uint16_t message_crc16(std::string_view text);
// The three characters that carry a CRC value: 32 + (v >> 12),
// 32 + ((v >> 6) & 63), 32 + (v & 63).
void encode_crc_suffix(uint16_t crc, char out[3]);
// True when the last three characters of `message` encode the CRC of all
// characters before them (only the low four bits of the first one count).
// A message of fewer than three characters fails.
bool verify_crc_suffix(std::string_view message);

}  // namespace kestra
