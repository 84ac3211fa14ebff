// Lenient decimal numbers of the tools' text inputs: the leading part of a
// text that forms a number is read, anything else reads as 0.
#pragma once

#include <cstdint>

namespace kestra {

// A decimal floating-point number at the start of [text, end): optional
// sign, digits, optional fraction, optional exponent with "e" or "E"; no
// leading white space.  Returns the end of the number, or `text` (and 0 in
// `out`) when there is none.  Correctly rounded; a value too large for a
// double reads as an infinity, one too small as 0.
const char* parse_decimal(const char* text, const char* end, double& out);

// A decimal integer at the start of [text, end): optional sign and digits,
// limited to the range of int64_t.  Returns the end, or `text` (and 0).
const char* parse_decimal_integer(const char* text, const char* end, int64_t& out);

}  // namespace kestra
