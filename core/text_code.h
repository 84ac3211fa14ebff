// Conversions between the code page 437 text of the list data file and the
// pager line (notes, place names, comments) and the UTF-8 of today's files
// and feeds.
#pragma once

#include <string>
#include <string_view>

namespace kestra {

// Every byte of 128-255 becomes the UTF-8 of its code page 437 character;
// bytes below 128 are kept as they are (control characters included).
std::string cp437_to_utf8(std::string_view text);

// Every UTF-8 character that code page 437 has becomes its byte; printable
// ASCII and the control characters tab, CR and LF are kept; any other
// character, and every byte that is not well-formed UTF-8, becomes
// `unknown` (nothing when it is '\0').  `replaced`, when given, counts them.
std::string utf8_to_cp437(std::string_view text, char unknown = '?', int* replaced = nullptr);

}  // namespace kestra
