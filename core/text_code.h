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

// A plain character for a Unicode character: the letter without its mark
// for the Latin letters of U+00C0-U+017F, '-' for a dash, straight quotes
// for curly ones, a blank for the narrow and no-break spaces; 0 for none.
char plain_of(char32_t u);

// Replaces, in UTF-8 text, every character that code page 437 lacks (or,
// with `seven_bits`, every character above 127) that has a plain character
// by it ("Tōbetsu" becomes "Tobetsu"; "Zürich" stays, code page 437 has ü).
// Everything else is left as it is for utf8_to_cp437.
std::string fold_marks(std::string_view utf8, bool seven_bits = false);

}  // namespace kestra
